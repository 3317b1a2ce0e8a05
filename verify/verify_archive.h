#pragma once
// Checks a finished package as a player would receive it: every entry's
// data against its CRC-32 and size, every name as the stub would extract
// it, and every map inside against the files it needs. Works on the
// archive's bytes alone, read in pieces (a package of gigabytes takes no
// more memory than a small one); nothing is extracted to disk.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "analysis/install_files.h"
#include "common/byte_source.h"
#include "analysis/stock_lists.h"

namespace orbx::verify {

enum class ProblemKind {
    Damaged,     // the entry's data does not match its CRC-32 or size
    Unsupported, // encrypted, Zip64 or an unknown compression method
    Refused,     // the stub would not write an entry of that name, or leaves it to an earlier entry
    BadMap,      // a map that its reader could not read through
    Missing,     // a file a map needs: not packed, not stock (no install checked)
    NotPacked,   // ... but it is in the install folder
    Nowhere,     // ... and not in the install folder either
};

struct VerifyProblem {
    ProblemKind kind;
    // Names with control characters escaped, as the stub shows them.
    std::string entry;   // the archive entry; for missing files the map
    std::string needed;  // the missing file, as the scan names it (no leading "/")
    std::string detail;  // why, for damaged, refused and unreadable entries
};

struct VerifyReport {
    std::string error;  // the archive as a whole cannot be read; nothing else is set
    bool selfExtracting = false;
    std::size_t entries = 0;
    std::size_t maps = 0;
    std::vector<VerifyProblem> problems;
};

// The largest map that is read into memory: far beyond any real map, and
// it keeps a hostile archive's expanding data from exhausting memory.
inline constexpr std::size_t kMaxMapBytes = 256u << 20;

// file is a whole ".zip", or a self-extracting program read as its stub
// reads it, a piece at a time. install, when given, tells "not packed"
// from "nowhere".
VerifyReport VerifyArchive(ByteSource& file, const StockLists& stock, InstallFileFinder* install);
VerifyReport VerifyArchive(std::span<const std::byte> file, const StockLists& stock, InstallFileFinder* install);

// One line for a problem, without a line end.
std::string ProblemLine(const VerifyProblem& problem);

}  // namespace orbx::verify
