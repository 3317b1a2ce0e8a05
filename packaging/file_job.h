#pragma once
// One file of an add, as the writer and the compressing threads share it.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "packaging/deflate_cache.h"

#include "common/file.h"

namespace orbx {

// Files are read this much at a time, and progress is reported in pieces
// of this size.
inline constexpr std::size_t kReadChunk = 64 * 1024;

struct FileJob {
    std::string specName;
    std::string entryName;
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::time_t mtime = 0;
    bool store = false;
    bool parallel = false;
    // Too large to hold: its pieces go to the writer as they are made, and
    // the cache never sees it.
    bool streamed = false;

    // Written by a worker under the compressor's lock.
    std::uint64_t bytesRead = 0;
    std::uint64_t reservation = 0;
    std::size_t piecesGiven = 0;
    std::size_t piecesLeft = 0;
    bool fromCache = false;
    // Set when the cache was asked and had nothing: the stream about to be
    // made goes in under this key, and only when the file read in pieces
    // is still the file that was hashed. Its compressor part is still to
    // be had when identityLater: the engine's probe was not through yet.
    std::optional<DeflateCacheKey> storeKey;
    bool identityLater = false;
    // The cache is writing the stream; the writer may be done with it too.
    bool lentToCache = false;
    bool released = false;
    std::uint32_t hashedCrc = 0;
    // A small file's bytes as they were hashed, deflated from here rather
    // than read once more.
    std::optional<std::vector<unsigned char>> hashedBytes;
    bool done = false;
    bool failed = false;
    int systemError = 0;
    // The deflate stream in the pieces it was made in, each piece's CRC-32
    // and how many bytes of the file it holds.
    std::vector<std::vector<unsigned char>> compressed;
    std::vector<std::uint32_t> pieceCrcs;
    std::vector<std::uint64_t> pieceSizes;
    std::vector<char> pieceReady;  // of a streamed job: which pieces are made
    std::uint64_t compressedSize = 0;
    std::uint64_t readSize = 0;  // what was read is what is stored
    std::uint32_t crc = 0;

    // The calling thread's own.
    std::uint64_t reported = 0;
    bool begun = false;
    std::size_t served = 0;
    std::size_t servedPiece = 0;  // of a streamed job, changed under the compressor's lock
    bool streamEnded = false;     // a streamed job's stream was read to its end
    File file;
    zip_error_t error{};
};

}  // namespace orbx
