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

#include "sfx/core/entry_name.h"
#include "sfx/core/zip_reader.h"

namespace orbx::sfx {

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

// One plan per entry, in the archive's order.
std::vector<PlannedEntry> PlanEntries(const std::vector<ZipEntry>& entries);

// Why an entry is refused, with a clashing entry's name shown as
// DisplayName shows it.
std::string RefusalText(const std::vector<ZipEntry>& entries, const PlannedEntry& planned);

}  // namespace orbx::sfx
