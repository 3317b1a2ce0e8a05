/*
 * Turns names into the forms an add works with and sets an owner's starting settings. AddRun
 * passes each root folder through RootDirWithSeparator and relative names through
 * ArchiveEntryName, where an empty result counts the name as refused. Failures meet in
 * ZipRun::fail, which both records and shows them.
 */
#include "packaging/zip_component.h"

#include "platform/path_bytes.h"
#include "platform/system_places.h"
#include "packaging/zip_errors.h"

namespace orbx {

namespace fs = std::filesystem;

const std::vector<std::string>& DefaultStoreSuffixes() {
    // Written without the dot, which HasStoreSuffix checks for itself.
    static const std::vector<std::string> suffixes = {"gif", "png", "z",   "zip", "zoo", "arc", "lzh", "arj", "taz",
                                                      "tgz", "lha", "rar", "ace", "cab", "gz",  "gzip", "jar"};
    return suffixes;
}

std::optional<std::string> ArchiveEntryName(std::string_view relative) {
    std::vector<std::string> parts;
    std::string current;
    // Ends one part, at each separator and once after the loop: "a/./b//../c" keeps a, drops ".",
    // and lets ".." remove b, giving "a/c".
    auto flush = [&]() -> bool {
        if (current.empty() || current == ".") {
            current.clear();
            return true;
        }
        if (current == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else {
            parts.push_back(current);
        }
        current.clear();
        return true;
    };
    for (char c : relative) {
        if (c == '/' || c == '\\') {
            if (!flush()) return std::nullopt;
        } else {
            current += c;
        }
    }
    if (!flush() || parts.empty()) return std::nullopt;
    // A drive ("C:") makes the name absolute on the platform it came from.
    const std::string& first = parts.front();
    // Setting bit 0x20 folds ASCII capitals to lower case, so "C:" and "c:" both match. Testing
    // the first part kept also catches "./C:/x".
    if (first.size() == 2 && first[1] == ':' && ((first[0] | 0x20) >= 'a' && (first[0] | 0x20) <= 'z'))
        return std::nullopt;
    std::string name;
    for (const auto& part : parts) {
        if (!name.empty()) name += '/';
        name += part;
    }
    return name;
}

ZipPreferences::ZipPreferences() {
    add.storeSuffixes = DefaultStoreSuffixes();
    conversion.programFolder = RunningProgramFile().parent_path();
    // Needs programFolder, so it must be set after it.
    conversion.dataFolder = InstalledDataFolder(conversion.programFolder);
}

void KeepStubPath(ZipPreferences& zip, const std::optional<std::string>& stubPath) {
    if (stubPath) zip.conversion.sfx.path = *stubPath;
}

std::string RootDirWithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += kShownSeparator;
    return folder;
}

void ZipRun::fail(ZipFailure& into, int number, const fs::path& archive, const std::string& additional) const {
    into.number = number;
    // Replaces any earlier failure, and is kept even when no message sink is set.
    into.text = ZipFailureText(number) + additional;
    tell(into.text, archive);
}

}  // namespace orbx
