#pragma once
// The game's own archives, in the PACK format: a 12-byte header ("PACK",
// the directory's offset and length), then a directory of 64-byte entries,
// each a 56-byte name padded with zero bytes, the file's offset and its
// length; all numbers little-endian. Only the directory is read: the names
// are all that tells what an install already has. The names are taken as
// the bytes they are and never opened, so one that climbs out ("../") or
// starts at the root is only a name.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "common/byte_source.h"

namespace orbx {

inline constexpr std::size_t kPakHeaderSize = 12;
inline constexpr std::size_t kPakEntrySize = 64;
inline constexpr std::size_t kPakNameSize = 56;

struct PakDirectory {
    std::vector<std::string> names;  // in directory order, without their zero bytes
    std::string error;               // why the archive was refused; empty when it was read
};

// Reads the directory of the archive held by source. Every offset and
// length is checked against the source's size before it is used; an
// archive with any entry out of bounds, or a name without its zero byte, is
// refused as a whole, with the reason.
PakDirectory ReadPakDirectory(ByteSource& source);

// The same for a file; one that is no regular file or cannot be read is
// refused with the system's reason.
PakDirectory ReadPakFile(const std::filesystem::path& path);

}  // namespace orbx
