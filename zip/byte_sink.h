#pragma once
// Where decoded entry data goes, a piece at a time: the stub's file on disk,
// the converter's check that only counts, or verify's map readers.

#include <cstddef>
#include <span>

namespace orbx::zip {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False stops the extraction (a failed write, or the user cancelled).
    virtual bool write(std::span<const std::byte> chunk) = 0;
};

}  // namespace orbx::zip
