/*
 * Collects the skies, sounds and textures held in an install's archives. The archives are found
 * and put in order, the directory of each is read, and its names are sorted by their leading
 * folder into the sets of one GameArchiveStock. Backslashes become "/" both when a name is stored
 * and when it is looked up, so the two sides agree.
 */
#include "analysis/game_archives.h"

#include <algorithm>
#include <system_error>

#include "analysis/pak_archive.h"
#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "common/text.h"

namespace orbx {

namespace {

std::string WithForwardSlashes(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// The rest of name after folder and a separator, ignoring case; nothing
// when name does not lie below folder.
std::optional<std::string_view> Below(std::string_view name, std::string_view folder) {
    // The length test asks for at least one character after the separator, so "env/" gives
    // nothing, and it keeps the index into name in range. The result is a view into name, which
    // must outlive it.
    if (name.size() <= folder.size() + 1 || !EqualsIgnoreCase(name.substr(0, folder.size()), folder) ||
        name[folder.size()] != '/')
        return std::nullopt;
    return name.substr(folder.size() + 1);
}

}  // namespace

void ArchivedNames::add(std::string_view name) { names_.add(WithForwardSlashes(name)); }

bool ArchivedNames::contains(std::string_view name) const {
    if (names_.empty()) return false;
    // Stored names already hold "/", so only a name with a backslash needs the copy.
    if (name.find('\\') == std::string_view::npos) return names_.contains(name);
    return names_.contains(WithForwardSlashes(name));
}

std::optional<std::string> SkyNameOfFace(std::string_view relative) {
    const auto dot = relative.rfind('.');
    const auto slash = relative.rfind('/');
    // A dot before the last slash belongs to a folder, so "night.old/cityrt" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    // Only images are faces: a "cleanup.txt" beside the skies would otherwise
    // make "clean" stock and hide a custom sky of that name.
    const std::string_view extension = relative.substr(dot);
    if (!EqualsIgnoreCase(extension, ".tga") && !EqualsIgnoreCase(extension, ".pcx") &&
        !EqualsIgnoreCase(extension, ".png") && !EqualsIgnoreCase(extension, ".jpg"))
        return std::nullopt;
    const std::string_view stem = relative.substr(0, dot);
    for (const char* face : {"bk", "dn", "ft", "lf", "rt", "up"}) {
        // A stem of just "rt" is passed over, since cutting off the face would leave an empty
        // name.
        if (stem.size() > 2 && EndsWithIgnoreCase(stem, face)) return std::string(stem.substr(0, stem.size() - 2));
    }
    return std::nullopt;
}

void AddArchivedName(std::string_view stored, GameArchiveStock& stock) {
    const std::string name = WithForwardSlashes(stored);
    if (const auto face = Below(name, "env")) {
        // A file below env/ that is no face is dropped here and is not tried as another kind.
        if (const auto sky = SkyNameOfFace(*face)) stock.skys.add(*sky);
    } else if (const auto sound = Below(name, "sound")) {
        stock.sounds.add(*sound);
    } else if (const auto texture = Below(name, "textures")) {
        stock.textures.add(*texture);
    }
}

std::vector<std::filesystem::path> FindGameArchives(const std::filesystem::path& installDir) {
    std::vector<std::filesystem::path> archives;
    if (installDir.empty()) return archives;
    const auto main = ResolveUnder(installDir, "main");
    std::error_code ec;
    // With the error code, a missing folder throws nothing and leaves the list empty.
    std::filesystem::directory_iterator it(main, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) continue;
        const std::string name = FileNameBytes(it->path());
        if (name.size() > 4 && EndsWithIgnoreCase(name, ".pak")) archives.push_back(it->path());
    }
    // Directory order is unspecified, so sorting makes the order of reading steady.
    std::sort(archives.begin(), archives.end(), [](const auto& a, const auto& b) {
        return CompareIgnoreCase(FileNameBytes(a), FileNameBytes(b)) < 0;
    });
    return archives;
}

GameArchiveStock ReadGameArchives(const std::filesystem::path& installDir, MessageSink& messages, bool* failed) {
    GameArchiveStock stock;
    if (failed) *failed = false;
    for (const auto& archive : FindGameArchives(installDir)) {
        const PakDirectory directory = ReadPakFile(archive);
        if (!directory.error.empty()) {
            messages.showMessage(MessageKind::Warning,
                                 "The game archive was not read, so what it holds counts as custom: " +
                                     directory.error + ".",
                                 BytesOfPath(archive));
            if (failed) *failed = true;
            continue;
        }
        stock.archives.push_back(FileNameBytes(archive));
        // This counts every name, also those that AddArchivedName puts in no set.
        stock.entries += directory.names.size();
        for (const auto& name : directory.names) AddArchivedName(name, stock);
    }
    return stock;
}

}  // namespace orbx
