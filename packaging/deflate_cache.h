#pragma once
// A folder of deflated streams, keyed by what made them and by what they
// hold, so packing never deflates the same bytes the same way twice.
//
// An entry is one file named after its key, written beside its place and
// renamed into it, so a reader (this process or another) sees a whole entry
// or none. Nothing read from the folder is trusted: an entry serves a file
// only when its header names the same compressor and the same content, its
// stream is unchanged, the stream's CRC-32 is the file's, and the stream
// inflates to exactly the file's size with the file's CRC-32 and hash. An
// entry that fails any of this is ignored, and the stream deflated in its
// place replaces it. The least recently used entries go first when the
// folder outgrows its limit; a use refreshes the entry's modification time.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orbx {

// A 128-bit hash (XXH3-128).
struct Hash128 {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    friend bool operator==(const Hash128&, const Hash128&) = default;
};

Hash128 HashBytes(std::span<const unsigned char> bytes);
Hash128 HashText(std::string_view text);

// What an entry is found by: the compressor's identity (a hash of
// everything that shapes its output) and the hash and size of the bytes.
struct DeflateCacheKey {
    Hash128 compressor;
    Hash128 content;
    std::uint64_t size = 0;
    friend bool operator==(const DeflateCacheKey&, const DeflateCacheKey&) = default;
};

// An entry as stored: an 80-byte header, then the raw deflate stream.
// Little-endian throughout.
namespace deflate_entry {
inline constexpr std::string_view kMagic{"ORBXDFL1", 8};
inline constexpr std::size_t kMagicAt = 0;
inline constexpr std::size_t kCompressorAt = 8;   // 16 bytes
inline constexpr std::size_t kContentAt = 24;     // 16 bytes
inline constexpr std::size_t kSizeAt = 40;        // 8: the file's size
inline constexpr std::size_t kStreamSizeAt = 48;  // 8
inline constexpr std::size_t kCrcAt = 56;         // 4: the file's CRC-32
inline constexpr std::size_t kReservedAt = 60;    // 4: zero
inline constexpr std::size_t kStreamHashAt = 64;  // 8: XXH3-64 of the stream
inline constexpr std::size_t kHeaderHashAt = 72;  // 8: XXH3-64 of bytes 0 to 71
inline constexpr std::size_t kHeaderSize = 80;
inline constexpr std::string_view kSuffix{".deflate"};
}  // namespace deflate_entry

struct DeflateCacheEntry {
    DeflateCacheKey key;
    std::uint32_t crc = 0;
    std::string_view stream;  // inside the bytes decoded
};

// The entry's bytes for a stream given in pieces that join into one.
std::string EncodeDeflateCacheEntry(const DeflateCacheKey& key, std::uint32_t crc,
                                    const std::vector<std::vector<unsigned char>>& pieces);
// The header's fields, when it is whole and unchanged and the stream is as
// long as it says and unchanged. Nothing is checked against a file.
std::optional<DeflateCacheEntry> DecodeDeflateCacheEntry(std::string_view bytes);
// The name of the key's entry in the folder.
std::string DeflateCacheEntryName(const DeflateCacheKey& key);

// A line on standard error, after the program's name.
void NoticeOnStandardError(const std::string& text);

inline constexpr std::uint64_t kDefaultDeflateCacheLimit = std::uint64_t{1} << 30;

// $XDG_CACHE_HOME/orbanex, or ~/.cache/orbanex when that variable is unset,
// empty or not an absolute path; nothing without a home folder either.
std::optional<std::filesystem::path> DefaultDeflateCacheFolder();

class DeflateCache {
public:
    using Notice = std::function<void(const std::string&)>;

    // Makes the folder when it is missing (readable by its owner alone). A
    // folder that cannot be made or written is told once through notice
    // (by default a line on standard error); packing then goes on without
    // what it could not store.
    DeflateCache(std::filesystem::path folder, std::uint64_t sizeLimit = kDefaultDeflateCacheLimit,
                 Notice notice = {});
    // Writes what is still queued, then evicts down to the limit.
    ~DeflateCache();
    DeflateCache(const DeflateCache&) = delete;
    DeflateCache& operator=(const DeflateCache&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::uint64_t sizeLimit() const { return sizeLimit_; }

    // The stream of the key's entry when it passes every check against the
    // file (its CRC-32 given here, its size and hash in the key); its use is
    // recorded. Safe from any thread.
    std::optional<std::vector<unsigned char>> find(const DeflateCacheKey& key, std::uint32_t crc);

    // Queues the stream for writing on the cache's own thread. Waits while
    // more than a few megabytes wait to be written. Safe from any thread.
    void store(const DeflateCacheKey& key, std::uint32_t crc, const std::vector<std::vector<unsigned char>>& pieces);

    // Waits until everything queued is written (or given up).
    void flush();

    // Removes the least recently used entries until the rest fit the limit,
    // and temporary files that a process stopped in mid-write left behind.
    void trim();

    // What the cache did so far.
    struct Stats {
        std::uint64_t filesFound = 0;
        std::uint64_t bytesFound = 0;  // the files' own bytes, not the streams'
        std::uint64_t filesStored = 0;
        std::uint64_t bytesStored = 0;
    };
    Stats stats() const;
    // True once a write failed (and was told).
    bool unwritable() const { return unwritable_; }

private:
    struct Pending {
        std::filesystem::path path;
        std::string bytes;
        std::uint64_t fileSize = 0;
    };

    void writeQueued();
    void giveUpWriting(const std::string& why);

    std::filesystem::path folder_;
    std::uint64_t sizeLimit_;
    Notice notice_;
    bool usable_ = false;  // the folder is there
    std::atomic<bool> unwritable_{false};
    std::atomic<bool> told_{false};

    mutable std::mutex mutex_;
    std::condition_variable queueChanged_;
    std::deque<Pending> queue_;
    std::uint64_t queuedBytes_ = 0;
    bool writing_ = false;  // an entry is between the queue and the disk
    bool stopping_ = false;
    std::thread writer_;
    Stats stats_;
};

}  // namespace orbx
