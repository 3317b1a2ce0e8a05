/*
 * Feeds arbitrary bytes to ParseMapSource; the result is dropped, so crashes are the findings.
 */
#include <cstddef>
#include <cstdint>

#include "analysis/map_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbx::MapResourceSet found;
    orbx::ParseMapSource({reinterpret_cast<const char*>(data), size}, found);
    return 0;
}
