/*
 * Fills the three stock lists from text files or from a game install, and writes them back as text
 * files. Both sources end in StockList::assign, which keeps the entries in the order given and
 * rebuilds the lookup index beside them. Names from an install are first gathered from archives
 * and loose folders into plain vectors, then sorted and stripped of repeats. Names read from
 * archives for a scan go into stock.archives instead, so the written lists do not include them.
 */
#include "analysis/stock_lists.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "common/named_files.h"
#include "common/settings.h"
#include "common/text.h"

namespace orbx {

void StockList::assign(std::vector<std::string> entries) {
    entries_ = std::move(entries);
    index_.clear();
    // The index is filled from entries_, since the parameter has been moved from by now. Clearing
    // it first keeps names of the former list from still being found.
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
        // Tests whether the read succeeded, not whether there was text, so a readable but empty
        // file still replaces the list. A failed file does not stop the remaining ones.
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
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    // A folder that is missing or cannot be opened sets ec at once and yields no files; an error
    // while advancing ends the walk with the files found so far.
    for (; !ec && it != end; it.increment(ec)) {
        // If the type of one entry cannot be read, only that entry is skipped: increment resets ec
        // before the loop tests it again.
        if (!it->is_regular_file(ec)) continue;
        files.push_back(it->path().lexically_relative(folder).generic_string());
    }
    return files;
}

void SortUniqueIgnoringCase(std::vector<std::string>& names) {
    // unique drops only neighbours, so the sort must use the same case-blind order. Of "Dusk" and
    // "dusk" one stays, and which one is not fixed.
    std::sort(names.begin(), names.end(), LessIgnoreCase());
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) { return EqualsIgnoreCase(a, b); }),
                names.end());
}

}  // namespace

std::vector<std::string> MissingStockFolders(const std::filesystem::path& installDir) {
    std::vector<std::string> missing;
    for (const char* folder : kStockFolders) {
        std::error_code ec;
        // With an error code the test returns false instead of throwing, so a folder that cannot
        // be examined counts as missing.
        if (!std::filesystem::is_directory(ResolveUnder(installDir, folder), ec)) missing.push_back(folder);
    }
    return missing;
}

StockLists CollectStockFromInstall(const std::filesystem::path& installDir) {
    NullMessageSink quiet;
    return CollectInstallStock(installDir, {.archives = false, .looseFolders = true}, quiet).lists;
}

InstallStock CollectInstallStock(const std::filesystem::path& installDir, InstallStockSources sources,
                                 MessageSink& messages) {
    InstallStock result;
    std::vector<std::string> skys, sounds, textures;
    if (sources.archives) {
        // A failed archive only sets the flag; the names that were returned are still used.
        const GameArchiveStock archived = ReadGameArchives(installDir, messages, &result.archiveFailed);
        result.archivesRead = archived.archives.size();
        const std::pair<const ArchivedNames*, std::vector<std::string>*> kinds[] = {
            {&archived.skys, &skys}, {&archived.sounds, &sounds}, {&archived.textures, &textures}};
        for (const auto& [names, into] : kinds) into->insert(into->end(), names->names().begin(), names->names().end());
    }
    if (sources.looseFolders) {
        // Counts folders that are present, even empty ones: with one of the three missing, 3 - 1
        // gives 2.
        result.looseFolders = std::size(kStockFolders) - MissingStockFolders(installDir).size();
        // Several faces of one sky yield the same name again and again; the sort below reduces
        // them to one.
        for (const auto& face : FilesBelow(ResolveUnder(installDir, "main/env")))
            if (auto sky = SkyNameOfFace(face)) skys.push_back(*sky);
        for (auto& sound : FilesBelow(ResolveUnder(installDir, "main/sound"))) sounds.push_back(std::move(sound));
        for (auto& texture : FilesBelow(ResolveUnder(installDir, "main/textures")))
            textures.push_back(std::move(texture));
    }
    // Runs after both sources are merged, so a name found in an archive and in a loose folder is
    // listed once.
    SortUniqueIgnoringCase(skys);
    SortUniqueIgnoringCase(sounds);
    SortUniqueIgnoringCase(textures);
    result.lists.skys.assign(std::move(skys));
    result.lists.sounds.assign(std::move(sounds));
    result.lists.textures.assign(std::move(textures));
    return result;
}

std::string InstallStockSummary(const InstallStock& stock) {
    auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    const StockLists& lists = stock.lists;
    return count(lists.skys.entries().size(), "sky", "skies") + ", " +
           count(lists.sounds.entries().size(), "sound", "sounds") + ", " +
           count(lists.textures.entries().size(), "texture", "textures") + " from " +
           count(stock.archivesRead, "game archive", "game archives") + " and " +
           count(stock.looseFolders, "loose folder", "loose folders");
}

bool UseGameArchives(const std::filesystem::path& workingFolder) {
    // Only "0" turns the archives off; a missing key or any other value leaves them on.
    return SettingsFile::InFolder(workingFolder).read(kStockSection, kUseGameArchivesKey, "1") != "0";
}

void ReadArchiveStockForScan(const std::filesystem::path& workingFolder, const std::filesystem::path& installDir,
                             StockLists& stock, MessageSink& messages) {
    // Emptied first, so names from an earlier scan do not linger when the archives are not read
    // this time.
    stock.archives = GameArchiveStock();
    if (!installDir.empty() && UseGameArchives(workingFolder)) stock.archives = ReadGameArchives(installDir, messages);
}

std::optional<std::filesystem::path> ReplaceStockListsKeepingCopies(const std::filesystem::path& folder,
                                                                    const StockLists& stock) {
    // All copies are made before the first list is replaced, so a failed copy returns with every
    // list untouched. A .bak from an earlier run is overwritten.
    for (const char* name : {kSkyStockFile, kSoundStockFile, kTextureStockFile}) {
        const auto list = ResolveUnder(folder, name);
        const auto old = ReadWholeFile(list);
        if (!old) continue;
        auto copy = list;
        copy += ".bak";
        if (!WriteFileAtomically(copy, *old)) return copy;
    }
    // WriteStockLists does not tell which file failed, so the folder is returned in its place.
    // Some lists may already be new by then.
    if (!WriteStockLists(folder, stock)) return folder;
    return std::nullopt;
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
        // Each file is written whole, and the last entry has its line end too: a and b become
        // "a\r\nb\r\n". A failure stops here, leaving the files before it replaced.
        if (!WriteFileAtomically(ResolveUnder(folder, name), text)) return false;
    }
    return true;
}

}  // namespace orbx
