/*
 * Feeds arbitrary bytes to ParseCompiledMap; the result is dropped, so crashes are the findings.
 */
#include <cstddef>
#include <cstdint>

#include "analysis/map_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbx::MapResourceSet found;
    orbx::ParseCompiledMap(std::as_bytes(std::span(data, size)), found);
    return 0;
}
