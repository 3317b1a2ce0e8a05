#pragma once
// Which entries of an archive the stub writes, decided for the archive as a
// whole before anything is written. Windows takes "x.txt", "./x.txt",
// "X.TXT" and "d\x.txt"/"d/x.txt" for one file, and a file and a folder
// cannot share a name; an archive that holds such names means two things at
// once, and other zip readers keep different copies. The first entry keeps
// the name, as it would when extracted first; each later one is refused and
// named, so the package ends in a failure instead of quietly dropping data.

#include <cstddef>
#include <string>
#include <vector>

#include "zip/entry_name.h"
#include "zip/zip_reader.h"

namespace orbx::zip {

enum class Clash {
    None,
    SameFile,     // a file of an earlier entry has this name
    FolderTaken,  // the name is a folder that an earlier entry makes or needs
    FileInTheWay, // a folder on this entry's path is a file of an earlier entry
};

struct PlannedEntry {
    // The name check's verdict; Refused too when the entry clashes, with
    // the reason in words that the earlier entry's name completes.
    CheckedName name;
    Clash clash = Clash::None;
    std::size_t earlier = 0;  // the entry it clashes with
};

// Windows' longest path, in UTF-16 units, and what the stub adds to a path
// to write it: the prefix of an extended path ("\\?\UNC\" at most, for a
// shared folder) and the temporary file it writes beside the entry's name.
inline constexpr std::size_t kLongestPath = 32767;
inline constexpr std::size_t kWritingRoom = 8 + 17;
// The shortest folder a user can choose to extract into ("C:\"): what the
// checks before a program is run, which know no folder yet, count with.
inline constexpr std::size_t kShortestFolder = 3;
inline constexpr const char* kPathTooLong =
    "with the folder, the path is longer than the 32,767 characters Windows allows";

// One plan per entry, in the archive's order, for extracting into a folder
// whose full path is folderUnits UTF-16 units long.
std::vector<PlannedEntry> PlanEntries(const std::vector<ZipEntry>& entries, std::size_t folderUnits = kShortestFolder);

// Why an entry is refused, with a clashing entry's name shown as
// DisplayName shows it.
std::string RefusalText(const std::vector<ZipEntry>& entries, const PlannedEntry& planned);

}  // namespace orbx::zip
