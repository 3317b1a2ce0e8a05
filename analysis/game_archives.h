#pragma once
// What the game's own archives in an install hold: the skies, sounds and
// textures every player already has without any stock list.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/name_list.h"
#include "common/messages.h"

namespace orbx {

// The names one kind of stock content has inside the archives. The game
// finds a file in its archives ignoring letter case, with "\" and "/"
// alike, and so does contains().
class ArchivedNames {
public:
    void add(std::string_view name);
    bool contains(std::string_view name) const;
    std::size_t size() const { return names_.size(); }
    const NameList& names() const { return names_; }

private:
    NameList names_;  // with "/" between folders
};

struct GameArchiveStock {
    ArchivedNames skys;      // sky names, as the stock list of skies holds them
    ArchivedNames sounds;    // below sound/
    ArchivedNames textures;  // below textures/
    std::vector<std::string> archives;  // the file names read, in their order
    std::size_t entries = 0;            // directory entries of all of them
};

// The install's game archives: the files of its main folder whose names end
// in ".pak" (letter case ignored), in name order.
std::vector<std::filesystem::path> FindGameArchives(const std::filesystem::path& installDir);

// Reads every game archive of the install. One that cannot be read is told
// as a warning naming the archive and why, and the others are still read;
// failed is set then.
GameArchiveStock ReadGameArchives(const std::filesystem::path& installDir, MessageSink& messages,
                                  bool* failed = nullptr);

// Sorts a directory name into its kind of stock content: a file below env/
// that is a sky face, one below sound/ or below textures/.
void AddArchivedName(std::string_view name, GameArchiveStock& stock);

// "night/cityrt.tga" -> "night/city": the sky name of a face image, without
// face and extension; nothing for a file that is no face image.
std::optional<std::string> SkyNameOfFace(std::string_view relative);

}  // namespace orbx
