#pragma once
// The whole check of an archive's entries as the stub would write them:
// each name through the stub's plan, where each entry's data lies, and its
// data against its CRC-32 and size. orbx verify reports what it finds, and
// the converter refuses an archive with any finding, so that no program is
// made that would not extract in full.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "zip/entry_plan.h"
#include "zip/zip_reader.h"

namespace orbx::zip {

enum class EntryFault {
    Refused,      // the stub would not write the name (the plan's reason)
    Damaged,      // bad data, or data that lies inside an earlier entry's
    Unsupported,  // encrypted, Zip64 or a method the stub cannot extract
};

struct EntryFinding {
    std::size_t entry = 0;
    EntryFault fault = EntryFault::Damaged;
    std::string why;  // names shown as DisplayName shows them
};

class EntryCheckListener {
public:
    virtual ~EntryCheckListener() = default;
    virtual void finding(const EntryFinding& found) = 0;
    // Where the entry's bytes go as they are checked; nullptr only checks.
    virtual ByteSink* sinkFor(std::size_t) { return nullptr; }
    // The entry's data was read through, or its sink stopped the reading.
    virtual void read(std::size_t) {}
    // What reading the entry's data gave, when the listener read it already
    // (several at once); nothing has it read here.
    virtual std::optional<ExtractResult> readAlready(std::size_t) { return std::nullopt; }
};

// For each entry, the earlier entry whose data its own starts inside. No
// writer makes such entries; a hostile archive uses them to make every
// entry expand the same small stretch of bytes. Their data is never read.
std::vector<std::optional<std::size_t>> OverlappedBy(const std::vector<ZipEntry>& entries);

// Findings come in order: the refused names first, then the data of every
// other entry in the archive's order. plan is PlanEntries(entries).
void CheckEntries(ByteSource& file, const std::vector<ZipEntry>& entries, const std::vector<PlannedEntry>& plan,
                  EntryCheckListener& listener);

}  // namespace orbx::zip
