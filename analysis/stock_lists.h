#pragma once
// The stock lists: names of the skies, sounds and textures that every install
// of the game already has. Plain lists in file order; lookups ignore case and
// compare the whole entry, blanks included.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"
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
};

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

// Writes the three files into folder, one entry a line, CR LF line ends.
// Returns false when a file cannot be written.
bool WriteStockLists(const std::filesystem::path& folder, const StockLists& stock);

}  // namespace orbx
