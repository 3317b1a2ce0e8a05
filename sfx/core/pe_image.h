#pragma once
// Where a Windows program file's own bytes end, found from its headers, so
// the stub knows where the data appended behind it begins.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/byte_source.h"

namespace orbx::sfx {

struct ImageLengthResult {
    std::optional<std::uint64_t> length;
    std::string error;
};

// The end of the furthest of: the headers, every section's raw data, the
// certificate table and a COFF symbol table with its string table. 32-bit
// and 64-bit images alike.
ImageLengthResult ImageLength(ByteSource& file);
ImageLengthResult ImageLength(std::span<const std::byte> file);

}  // namespace orbx::sfx
