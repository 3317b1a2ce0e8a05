#pragma once
// Raw deflate data (RFC 1951), decoded for the stub without a general
// compression library: the stub ships in every package, and decoding is all
// it needs. Every length and distance is checked against what was given and
// what was produced, so damaged or hostile data ends in a status, never in a
// read or write outside the buffers.

#include <cstddef>
#include <cstdint>
#include <span>

#include "zip/byte_sink.h"

namespace orbx::zip {

// The compressed bytes, a piece at a time; an empty piece when there are no
// more. A piece stays valid until the next call.
class InflateInput {
public:
    virtual ~InflateInput() = default;
    virtual std::span<const std::byte> next() = 0;
};

enum class InflateStatus {
    Done,       // the last block ended
    Truncated,  // the input ended first
    Corrupt,    // not valid deflate data
    TooLong,    // more than limit bytes would come out
    Stopped,    // the sink said stop
};

// Decodes into out, which sees the bytes in order, in pieces of at most
// 32 KiB. Nothing beyond limit bytes is ever handed to out.
InflateStatus Inflate(InflateInput& in, std::uint64_t limit, ByteSink& out);

// The CRC-32 of the zip format, continued from crc (0 to start).
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::byte> bytes);

}  // namespace orbx::zip
