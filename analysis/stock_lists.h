#pragma once
// The stock lists: names of the skies, sounds and textures that every install
// of the game already has. Plain lists in file order; lookups ignore case and
// compare the whole entry, blanks included.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/messages.h"

namespace orbx {

class StockList {
public:
    void assign(std::vector<std::string> entries);
    const std::vector<std::string>& entries() const { return entries_; }
    bool contains(std::string_view name) const;

private:
    std::vector<std::string> entries_;
    std::unordered_set<std::string> folded_;  // lower-cased, for lookups
};

struct StockLists {
    StockList skys;
    StockList sounds;
    StockList textures;
};

inline constexpr const char* kSkyStockFile = "skys.txt";
inline constexpr const char* kSoundStockFile = "sounds.txt";
inline constexpr const char* kTextureStockFile = "textures.txt";

// Splits a stock list file's text into entries (line ends CR LF, LF or CR;
// a zero byte ends the text; no trimming).
std::vector<std::string> ParseStockList(std::string_view text);

// Fills the three lists from the working folder; a file that cannot be read
// gives its warning ("File skys.txt access error") and leaves its list as it was.
void LoadStockLists(const std::filesystem::path& workingFolder, StockLists& stock, MessageSink& messages);

// The stock lists of a clean install: sky names under main/env (without face
// suffix and extension), sound files under main/sound and textures under
// main/textures (relative paths, "/" between folders), each sorted.
StockLists CollectStockFromInstall(const std::filesystem::path& installDir);

// Writes the three files into folder, one entry a line, CR LF line ends.
// Returns false when a file cannot be written.
bool WriteStockLists(const std::filesystem::path& folder, const StockLists& stock);

}  // namespace orbx
