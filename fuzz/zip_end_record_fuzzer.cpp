#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/zip_records.h"

// The search must stay within the tail it is given and report an end record
// whose bytes lie inside it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto tail = std::as_bytes(std::span(data, size));
    if (auto found = orbx::FindEndRecord(tail, size)) {
        if (found->position + orbx::kEndRecordSize > size) std::abort();
        orbx::ReadDirectoryRecord(tail.subspan(static_cast<std::size_t>(found->position)));
    }
    return 0;
}
