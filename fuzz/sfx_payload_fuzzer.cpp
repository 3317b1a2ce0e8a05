// Feeds arbitrary bytes to everything the stub reads from its own file: the
// program-length search, the header, the archive's directory, the plan of
// which entries are written, every entry's decompression.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "zip/entry_name.h"
#include "zip/entry_plan.h"
#include "zip/payload.h"
#include "zip/pe_image.h"
#include "zip/sfx_header.h"
#include "zip/zip_reader.h"

namespace {

// Keeps a small input from inflating for long; a real stub writes to disk.
class BoundedSink : public orbx::zip::ByteSink {
public:
    bool write(std::span<const std::byte> chunk) override {
        written_ += chunk.size();
        return written_ <= (1u << 20);
    }

private:
    std::size_t written_ = 0;
};

void Extract(std::span<const std::byte> file, const orbx::zip::ZipArchive& archive) {
    // The plan refuses at least what the name check refuses, and a name it
    // keeps is a path below the folder.
    const std::vector<orbx::zip::PlannedEntry> plan = orbx::zip::PlanEntries(archive.entries);
    for (std::size_t i = 0; i < archive.entries.size(); ++i) {
        const orbx::zip::ZipEntry& entry = archive.entries[i];
        const bool refused = orbx::zip::CheckEntryName(entry.name).verdict == orbx::zip::NameVerdict::Refused;
        if (refused && plan[i].name.verdict != orbx::zip::NameVerdict::Refused) std::abort();
        if (plan[i].name.verdict == orbx::zip::NameVerdict::Refused) {
            (void)orbx::zip::RefusalText(archive.entries, plan[i]);
            if (plan[i].clash != orbx::zip::Clash::None && plan[i].earlier >= i) std::abort();
        }
        BoundedSink sink;
        orbx::zip::ExtractEntry(file, entry, sink);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    orbx::zip::ImageLength(file);
    orbx::zip::ParseSfxHeader(file, 0);
    if (orbx::zip::PayloadResult payload = orbx::zip::ReadPayload(file); payload.payload)
        Extract(file, payload.payload->archive);
    // Most inputs are no program at all; read them as a bare archive too.
    if (orbx::zip::ArchiveResult archive = orbx::zip::ReadZipArchive(file, 0); archive.archive)
        Extract(file, *archive.archive);
    return 0;
}
