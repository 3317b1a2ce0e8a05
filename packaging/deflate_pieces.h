#pragma once
// A large file is deflated in pieces, each on its own and possibly on its
// own thread, and the pieces' streams are joined into the one deflate
// stream of the entry. Every piece but the last is made continuable: its
// last block loses the "last block" mark, and an empty stored block brings
// it to a byte boundary, so the next piece's stream can follow it as it is.
// Inflating the joined stream gives the pieces' bytes in order.

#include <cstdint>
#include <vector>

namespace orbx {

// Turns a complete raw deflate stream into one that another stream may
// follow. False, with the stream unchanged, when it is not a complete
// deflate stream.
bool MakeContinuable(std::vector<unsigned char>& stream);

// The CRC-32 of two pieces joined, from each piece's CRC-32 and the second
// piece's length.
std::uint32_t JoinedCrc32(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

}  // namespace orbx
