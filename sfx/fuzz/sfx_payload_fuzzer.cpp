// Feeds arbitrary bytes to everything the stub reads from its own file: the
// program-length search, the header, the archive's directory, every entry's
// name check and decompression.

#include <cstddef>
#include <cstdint>
#include <span>

#include "sfx/core/entry_name.h"
#include "sfx/core/payload.h"
#include "sfx/core/pe_image.h"
#include "sfx/core/sfx_header.h"
#include "sfx/core/zip_reader.h"

namespace {

// Keeps a small input from inflating for long; a real stub writes to disk.
class BoundedSink : public orbx::sfx::ByteSink {
public:
    bool Write(std::span<const std::byte> chunk) override {
        written_ += chunk.size();
        return written_ <= (1u << 20);
    }

private:
    std::size_t written_ = 0;
};

void Extract(std::span<const std::byte> file, const orbx::sfx::ZipArchive& archive) {
    for (const orbx::sfx::ZipEntry& entry : archive.entries) {
        orbx::sfx::CheckEntryName(entry.name);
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
