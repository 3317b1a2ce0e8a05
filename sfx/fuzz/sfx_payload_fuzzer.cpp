// Feeds arbitrary bytes to everything the stub reads from its own file: the
// program-length search, the header, the archive's directory, the plan of
// which entries are written, every entry's decompression.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "sfx/core/entry_name.h"
#include "sfx/core/entry_plan.h"
#include "sfx/core/payload.h"
#include "sfx/core/pe_image.h"
#include "sfx/core/sfx_header.h"
#include "sfx/core/zip_reader.h"

namespace {

// Keeps a small input from inflating for long; a real stub writes to disk.
class BoundedSink : public orbx::sfx::ByteSink {
public:
    bool write(std::span<const std::byte> chunk) override {
        written_ += chunk.size();
        return written_ <= (1u << 20);
    }

private:
    std::size_t written_ = 0;
};

void Extract(std::span<const std::byte> file, const orbx::sfx::ZipArchive& archive) {
    // The plan refuses at least what the name check refuses, and a name it
    // keeps is a path below the folder.
    const std::vector<orbx::sfx::PlannedEntry> plan = orbx::sfx::PlanEntries(archive.entries);
    for (std::size_t i = 0; i < archive.entries.size(); ++i) {
        const orbx::sfx::ZipEntry& entry = archive.entries[i];
        const bool refused = orbx::sfx::CheckEntryName(entry.name).verdict == orbx::sfx::NameVerdict::Refused;
        if (refused && plan[i].name.verdict != orbx::sfx::NameVerdict::Refused) std::abort();
        if (plan[i].name.verdict == orbx::sfx::NameVerdict::Refused) {
            (void)orbx::sfx::RefusalText(archive.entries, plan[i]);
            if (plan[i].clash != orbx::sfx::Clash::None && plan[i].earlier >= i) std::abort();
        }
        BoundedSink sink;
        orbx::sfx::ExtractEntry(file, entry, sink);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    orbx::sfx::ImageLength(file);
    orbx::sfx::ParseSfxHeader(file, 0);
    if (orbx::sfx::PayloadResult payload = orbx::sfx::ReadPayload(file); payload.payload)
        Extract(file, payload.payload->archive);
    // Most inputs are no program at all; read them as a bare archive too.
    if (orbx::sfx::ArchiveResult archive = orbx::sfx::ReadZipArchive(file, 0); archive.archive)
        Extract(file, *archive.archive);
    return 0;
}
