#include <cstddef>
#include <cstdint>

#include "packaging/sfx_format.h"

// The walk through a stub's program headers and resource tree must stay
// within the bytes, end on loops of subdirectories, and never allocate by a
// count it reads.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbx::FindStubIconImage(std::as_bytes(std::span(data, size)));
    return 0;
}
