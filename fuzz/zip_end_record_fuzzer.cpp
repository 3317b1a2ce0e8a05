#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zip/zip_records.h"

// The search must stay within the bytes it is given and report an end record
// whose bytes lie inside it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::as_bytes(std::span(data, size));
    orbx::SpanSource file(bytes);
    if (auto found = orbx::zip::FindEndRecord(file)) {
        if (found->position + orbx::zip::kEndRecordSize > size) std::abort();
        orbx::zip::ZipEntry record;
        orbx::zip::ReadDirectoryRecord(bytes.subspan(static_cast<std::size_t>(found->position)), record);
    }
    return 0;
}
