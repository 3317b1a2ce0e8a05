#pragma once
// A folder of deflated streams, keyed by what made them and by what they
// hold, so packing never deflates the same bytes the same way twice.
//
// The folder is the user's alone (mode 700); one that others may write to
// is not used. Even so nothing read from it is trusted, and nothing in it
// is a way to anywhere else. An entry is one file named after its key,
// written to a new file beside its place and renamed into it, which
// replaces whatever was at the name (a link included) and never writes
// through it; a reader (this process or another) sees a whole entry or
// none. An entry is opened once, without following a link, and serves a
// file only when its header names the same compressor and the same
// content, its stream is unchanged, and the stream inflates to exactly the
// bytes just read from the file. An entry that fails any of this is
// ignored, and the stream deflated in its place replaces it.
//
// Entries are not flushed one by one: a lost entry after a crash is only a
// miss. The folder keeps to its bound while it is written, counting what
// its files take on disk; the least recently used entries go first, and a
// use refreshes the entry's modification time.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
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

struct DeflateCacheHeader {
    DeflateCacheKey key;
    std::uint32_t crc = 0;
    std::uint64_t streamSize = 0;
    std::uint64_t streamHash = 0;
};

struct DeflateCacheEntry {
    DeflateCacheKey key;
    std::uint32_t crc = 0;
    std::string_view stream;  // inside the bytes decoded
};

// The header for a stream given in pieces that join into one.
std::string EncodeDeflateCacheHeader(const DeflateCacheKey& key, std::uint32_t crc,
                                     const std::vector<std::vector<unsigned char>>& pieces);
// The header's fields, when its first kHeaderSize bytes are whole and
// unchanged. Nothing is checked against a stream or a file.
std::optional<DeflateCacheHeader> DecodeDeflateCacheHeader(std::string_view bytes);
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
// empty or not an absolute path; nothing without an absolute home folder
// either, and then whyNone (when given) says what is missing.
std::optional<std::filesystem::path> DefaultDeflateCacheFolder(std::string* whyNone = nullptr);

class DeflateCache {
public:
    using Notice = std::function<void(const std::string&)>;

    // Makes the folder when it is missing (mode 700). A folder that cannot
    // be made or written, or that others may write to, is told once
    // through notice (by default a line on standard error); packing then
    // goes on without what it could not store.
    DeflateCache(std::filesystem::path folder, std::uint64_t sizeLimit = kDefaultDeflateCacheLimit,
                 Notice notice = {});
    // finish(), on the calling thread.
    ~DeflateCache();
    DeflateCache(const DeflateCache&) = delete;
    DeflateCache& operator=(const DeflateCache&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::uint64_t sizeLimit() const { return sizeLimit_; }

    // A stream the cache held for a file, in pieces that join into it.
    struct Found {
        std::vector<std::vector<unsigned char>> pieces;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
    };
    // The stream of the key's entry when it passes every check and
    // inflates to exactly the bytes of file as they are read now (or to
    // held, when given: the file's bytes, read already). crc is the file's
    // CRC-32, its size and hash are in the key. The entry is read and
    // checked a piece at a time, so nothing but the stream is ever held
    // whole. Its use is recorded. Safe from any thread.
    std::optional<Found> find(const DeflateCacheKey& key, std::uint32_t crc, const std::filesystem::path& file,
                              std::optional<std::span<const unsigned char>> held = std::nullopt);

    // Writes the stream's entry: small ones are queued for the cache's own
    // thread (which waits while more than a few megabytes wait to be
    // written), large ones written at once on the calling thread, so none
    // is ever copied whole. Safe from any thread.
    void store(const DeflateCacheKey& key, std::uint32_t crc, const std::vector<std::vector<unsigned char>>& pieces);

    // Waits until everything queued is written (or given up).
    void flush();

    // Writes what is queued, then trim().
    void finish();

    // Looks at the folder afresh and removes the least recently used
    // entries until the rest fit the bound, and the temporary files of
    // writers that are gone.
    void trim();

    // What the cache did so far.
    struct Stats {
        std::uint64_t filesFound = 0;
        std::uint64_t bytesFound = 0;  // the files' own bytes, not the streams'
        std::uint64_t filesStored = 0;
        std::uint64_t bytesStored = 0;
    };
    Stats stats() const;
    // True once a write failed (and was told), or the folder is not used.
    bool unwritable() const { return unwritable_; }

private:
    struct Pending {
        std::string name;
        std::string bytes;  // the whole entry
        std::uint64_t fileSize = 0;
    };
    struct Indexed {
        std::filesystem::file_time_type used;
        std::uint64_t onDisk = 0;
    };

    void writeQueued();
    // Writes one entry from its parts; false only when writing gave up.
    bool writeEntry(const std::string& name, std::span<const std::string_view> parts, std::uint64_t fileSize);
    void giveUpWriting(const std::string& why);
    // Reads the folder into the index; removes the temporary files of
    // writers that are gone.
    void scan();
    // Makes room for bytes more: the entries that go, already out of the
    // index, for the caller to remove; nothing at all when even the removal
    // of every entry would not make room, which fits is then false. With
    // bytes 0 it trims as far as it can. Called under indexMutex_.
    std::vector<std::string> makeRoom(std::uint64_t bytes, bool& fits);
    void noteUsed(const std::string& name, std::uint64_t onDisk);
    void removeEntries(const std::vector<std::string>& names);

    std::filesystem::path folder_;
    std::uint64_t sizeLimit_;
    Notice notice_;
    bool usable_ = false;  // the folder is there and ours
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

    // What the folder holds, as far as this cache knows: every entry with
    // its last use and its size on disk, oldest use first for eviction.
    std::mutex indexMutex_;
    bool indexed_ = false;
    std::map<std::string, Indexed> index_;
    std::set<std::pair<std::filesystem::file_time_type, std::string>> byUse_;
    std::uint64_t entriesHeld_ = 0;  // what the entries in the index take
    std::uint64_t othersHeld_ = 0;   // other writers' temporary files
    std::uint64_t reserved_ = 0;     // room taken by this cache's writes under way
};

// Lets a cache finish (write what is queued, keep to its bound) on a thread
// of its own, so that whoever packed need not wait for it.
void FinishInBackground(std::unique_ptr<DeflateCache> cache);
// Waits until every cache handed to FinishInBackground has finished. A
// process that ends waits for them too.
void WaitForDeflateCacheWork();

}  // namespace orbx
