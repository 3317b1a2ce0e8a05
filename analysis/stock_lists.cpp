/*
 * Keeps the stock name lists and moves them between text files, memory and an install's folders.
 * Loading reads each file, splits it into entries and hands them to a list, which indexes them for
 * lookup. Collecting walks the three resource folders, reduces sky images to sky names, then sorts
 * and removes duplicates before filling the same lists. Writing puts the entries back out in list
 * order.
 */
#include "analysis/stock_lists.h"

#include <algorithm>
#include <system_error>

#include "common/named_files.h"
#include "common/text.h"

namespace orbx {

// The index is rebuilt from the new entries here, so lookups and entries() agree; any other way of
// changing entries_ would have to update both.
void StockList::assign(std::vector<std::string> entries) {
    entries_ = std::move(entries);
    index_.clear();
    for (const auto& entry : entries_) index_.add(entry);
}

bool StockList::contains(std::string_view name) const { return index_.contains(name); }

std::vector<std::string> ParseStockList(std::string_view text) { return SplitListLines(WithoutByteOrderMark(text)); }

void LoadStockLists(const std::filesystem::path& workingFolder, StockLists& stock, MessageSink& messages) {
    const std::pair<const char*, StockList*> files[] = {
        {kSkyStockFile, &stock.skys},
        {kSoundStockFile, &stock.sounds},
        {kTextureStockFile, &stock.textures},
    };
    for (const auto& [name, list] : files) {
        const auto path = ResolveUnder(workingFolder, name);
        if (auto text = ReadWholeFile(path)) {
            list->assign(ParseStockList(*text));
        } else {
            messages.showMessage(MessageKind::Warning, std::string("File ") + name + " access error", path.string());
        }
    }
}

namespace {

// Regular files below folder, as relative paths with "/" between folders.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    // A missing folder sets ec and the loop does not run, which gives an empty list.
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        files.push_back(it->path().lexically_relative(folder).generic_string());
    }
    return files;
}

// std::unique drops only neighbours, so the sort must ignore case as the comparison does. Six
// faces of one sky arrive as six equal names and leave as one.
void SortUniqueIgnoringCase(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(), LessIgnoreCase());
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) { return EqualsIgnoreCase(a, b); }),
                names.end());
}

// "night/cityrt.tga" -> "night/city": the sky name without face and extension.
// Only images are faces: a "cleanup.txt" beside the skies would otherwise
// make "clean" stock and hide a custom sky of that name.
std::optional<std::string> SkyNameOfFace(const std::string& relative) {
    std::string stem = relative;
    const auto dot = stem.rfind('.');
    const auto slash = stem.rfind('/');
    // A dot before the last slash belongs to a folder: "night.v2/cityrt" has its dot at 5 and its
    // slash at 8, so it has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    const std::string_view extension = std::string_view(stem).substr(dot);
    if (!EqualsIgnoreCase(extension, ".tga") && !EqualsIgnoreCase(extension, ".pcx") &&
        !EqualsIgnoreCase(extension, ".png") && !EqualsIgnoreCase(extension, ".jpg"))
        return std::nullopt;
    stem.erase(dot);
    for (const char* face : {"bk", "dn", "ft", "lf", "rt", "up"}) {
        // The length test rejects a bare "rt.tga", whose stem is nothing but the suffix and would
        // leave an empty sky name.
        if (stem.size() > 2 && EndsWithIgnoreCase(stem, face)) return stem.substr(0, stem.size() - 2);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> MissingStockFolders(const std::filesystem::path& installDir) {
    std::vector<std::string> missing;
    for (const char* folder : kStockFolders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(ResolveUnder(installDir, folder), ec)) missing.push_back(folder);
    }
    return missing;
}

// Sounds and textures keep their extensions and subfolders; skies are cut to the name shared by
// their faces, the form in which a map's sky is looked up.
StockLists CollectStockFromInstall(const std::filesystem::path& installDir) {
    std::vector<std::string> skys;
    for (const auto& face : FilesBelow(ResolveUnder(installDir, "main/env")))
        if (auto sky = SkyNameOfFace(face)) skys.push_back(*sky);
    auto sounds = FilesBelow(ResolveUnder(installDir, "main/sound"));
    auto textures = FilesBelow(ResolveUnder(installDir, "main/textures"));
    SortUniqueIgnoringCase(skys);
    SortUniqueIgnoringCase(sounds);
    SortUniqueIgnoringCase(textures);
    StockLists stock;
    stock.skys.assign(std::move(skys));
    stock.sounds.assign(std::move(sounds));
    stock.textures.assign(std::move(textures));
    return stock;
}

bool WriteStockLists(const std::filesystem::path& folder, const StockLists& stock) {
    const std::pair<const char*, const StockList*> files[] = {
        {kSkyStockFile, &stock.skys},
        {kSoundStockFile, &stock.sounds},
        {kTextureStockFile, &stock.textures},
    };
    for (const auto& [name, list] : files) {
        std::string text;
        for (const auto& entry : list->entries()) {
            text += entry;
            text += "\r\n";
        }
        // The first failure ends the loop, so files earlier in the order may already be replaced
        // when false is returned.
        if (!WriteFileAtomically(ResolveUnder(folder, name), text)) return false;
    }
    return true;
}

}  // namespace orbx
