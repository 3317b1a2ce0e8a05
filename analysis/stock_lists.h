#pragma once
// The stock lists: names of the skies, sounds and textures that every install
// of the game already has. Plain lists in file order; lookups ignore case and
// compare the whole entry, blanks included.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"
#include "analysis/game_archives.h"
#include "analysis/name_list.h"

namespace orbx {

class StockList {
public:
    void assign(std::vector<std::string> entries);
    const std::vector<std::string>& entries() const { return entries_; }
    bool contains(std::string_view name) const;

private:
    std::vector<std::string> entries_;
    // For lookups that copy nothing, however long the name looked up.
    NameList index_;
};

struct StockLists {
    StockList skys;
    StockList sounds;
    StockList textures;
    // What the install's game archives hold, when they were read for the
    // scan at hand; stock as well as what the lists name.
    GameArchiveStock archives;

    bool isStockSky(std::string_view sky) const { return skys.contains(sky) || archives.skys.contains(sky); }
    bool isStockSound(std::string_view file) const { return sounds.contains(file) || archives.sounds.contains(file); }
    bool isStockTexture(std::string_view file) const {
        return textures.contains(file) || archives.textures.contains(file);
    }
    std::size_t listEntries() const {
        return skys.entries().size() + sounds.entries().size() + textures.entries().size();
    }
};

// The settings switch that turns the game archives' stock off, leaving the
// three lists alone: [Stock] UseGameArchives=0 in orbx.ini.
inline constexpr const char* kStockSection = "Stock";
inline constexpr const char* kUseGameArchivesKey = "UseGameArchives";
bool UseGameArchives(const std::filesystem::path& workingFolder);

// Reads the install's game archives into stock.archives for one scan, when
// the working folder's settings want them; otherwise empties them.
void ReadArchiveStockForScan(const std::filesystem::path& workingFolder, const std::filesystem::path& installDir,
                             StockLists& stock, MessageSink& messages);

inline constexpr const char* kSkyStockFile = "skys.txt";
inline constexpr const char* kSoundStockFile = "sounds.txt";
inline constexpr const char* kTextureStockFile = "textures.txt";

// Splits a stock list file's text into entries (after a leading byte-order
// mark; line ends CR LF, LF or CR; a zero byte ends the text; no trimming).
std::vector<std::string> ParseStockList(std::string_view text);

// Fills the three lists from the working folder; a file that cannot be read
// gives its warning ("File skys.txt access error") and leaves its list as it was.
void LoadStockLists(const std::filesystem::path& workingFolder, StockLists& stock, MessageSink& messages);

// The three folders of an install the stock lists are taken from.
inline constexpr const char* kStockFolders[] = {"main/env", "main/sound", "main/textures"};

// Those of kStockFolders that the install lacks (letter case ignored).
std::vector<std::string> MissingStockFolders(const std::filesystem::path& installDir);

// The stock lists of a clean install: sky names under main/env (image files
// whose name ends in a face suffix, without suffix and extension), sound
// files under main/sound and textures under main/textures (relative paths,
// "/" between folders), each sorted.
StockLists CollectStockFromInstall(const std::filesystem::path& installDir);

// Where lists made from an install come from: the game archives, the loose
// folders (only right for an install without custom content), or both.
struct InstallStockSources {
    bool archives = true;
    bool looseFolders = true;
};

struct InstallStock {
    StockLists lists;              // the entries to write; archives left empty
    std::size_t archivesRead = 0;  // game archives whose names were taken
    std::size_t looseFolders = 0;  // of kStockFolders, those that were there and read
    bool archiveFailed = false;    // an archive could not be read (told through messages)
};

// The stock lists of an install from the chosen sources, each list sorted,
// without repeats.
InstallStock CollectInstallStock(const std::filesystem::path& installDir, InstallStockSources sources,
                                 MessageSink& messages);

// "12 skies, 40 sounds, 300 textures from 2 game archives and 3 loose folders"
std::string InstallStockSummary(const InstallStock& stock);

// Writes the three files into folder, one entry a line, CR LF line ends.
// Returns false when a file cannot be written.
bool WriteStockLists(const std::filesystem::path& folder, const StockLists& stock);

// The same, keeping each list that is there as "<name>.bak" first. Returns
// the file that could not be written, or nothing; a list is replaced only
// once its copy is written, so a failure loses no list.
std::optional<std::filesystem::path> ReplaceStockListsKeepingCopies(const std::filesystem::path& folder,
                                                                    const StockLists& stock);

}  // namespace orbx
