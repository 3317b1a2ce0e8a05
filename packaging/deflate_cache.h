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
// file only when it is a regular file of the user's own that nobody else
// may read or write, its header names the same compressor and the same
// content, its tag shows that this cache wrote that very stream, and the
// stream inflates to exactly the bytes just read from the file. An entry
// that fails any of this is ignored, and the stream deflated in its place
// replaces it.
//
// The tag is a hash of the header and the stream keyed with the cache's own
// secret, a random key kept beside the entries (cache.key) and made anew
// when it is missing or not the user's private file. A stream made by any
// other deflater, however well it inflates, would give an archive other
// than a pack without the cache; without the key nobody can make an entry
// the cache takes for its own. (The tag is XXH3 keyed with that secret, no
// cryptographic signature: it tells the cache's own streams from anyone
// else's, and whoever can read the key is the user.)
//
// The streams of small files a pack lends it are gathered into batch files
// instead (see deflate_batch.h), and the folder's names are looked at once,
// at the first lookup, so that a miss costs no call to the file system.
//
// Entries are not flushed one by one: a lost entry after a crash is only a
// miss. The folder keeps to its bound while it is written, counting what
// its files take on disk; the least recently used entries go first, and a
// use refreshes the entry's modification time.

#include <array>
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

#include "packaging/deflate_entry.h"

namespace orbx {

class DeflateBatchWriter;

// The file beside the entries that holds it.
inline constexpr std::string_view kDeflateCacheSecretName{"cache.key"};
// What the cache remembers of its compressors (see deflate_identity.h) is
// kept beside the entries too, in files named 32 hexadecimal digits and
// this suffix.
inline constexpr std::string_view kProbeRecordSuffix{".probe"};

// The secret kept in folder, when it is a regular file of the user's own,
// private to them, of the right size; nothing otherwise.
std::optional<DeflateCacheSecret> ReadDeflateCacheSecret(const std::filesystem::path& folder);

// The bytes of a file in the cache folder, opened without following a
// link, when it is a regular file of the user's own that nobody else may
// read or write and it holds at most limit bytes.
std::optional<std::string> ReadPrivateCacheFile(const std::filesystem::path& path, std::size_t limit);
// Writes a file of the cache folder as the entries are written: a new file
// private to the user beside its name, renamed over whatever is there. 0,
// or errno's value when it failed.
int WriteCacheFile(const std::filesystem::path& folder, const std::string& name,
                   std::span<const std::string_view> parts);

// Runs work on a thread of its own that the process waits for before it
// ends (see WaitForDeflateCacheWork), and that gives way to the packing
// and the windows unless told not to. work must need nothing that may go
// before it.
void RunInBackground(std::function<void()> work, bool giveWay = true);

// A line on standard error, after the program's name.
void NoticeOnStandardError(const std::string& text);

inline constexpr std::uint64_t kDefaultDeflateCacheLimit = std::uint64_t{1} << 30;

// Files up to this size have their streams gathered into batches: at the
// strongest level a file this small deflates in a few milliseconds, and a
// file of its own would add a share of that in calls to the file system.
inline constexpr std::uint64_t kGatheredUpTo = std::uint64_t{128} << 10;

// $XDG_CACHE_HOME/orbanex, or ~/.cache/orbanex when that variable is unset,
// empty or not an absolute path; nothing without an absolute home folder
// either, and then whyNone (when given) says what is missing.
std::optional<std::filesystem::path> DefaultDeflateCacheFolder(std::string* whyNone = nullptr);

class DeflateCache {
public:
    using Notice = std::function<void(const std::string&)>;

    // Makes the folder when it is missing (mode 700), and its secret. A
    // folder that cannot be made or written, or that others may write to,
    // is told once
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

    // Writes the stream's entry on the cache's own threads, which the caller
    // waits for while more than a few megabytes wait to be written. Safe
    // from any thread.
    void store(const DeflateCacheKey& key, std::uint32_t crc, std::vector<std::vector<unsigned char>> pieces);
    // The same for a stream the caller keeps: the cache's thread writes it
    // from pieces, never copied, and calls done when it is through with
    // them (at once when nothing is to be written). The stream of a file of
    // at most kGatheredUpTo bytes is copied into the batch being filled
    // instead, which is written once it is large enough, and at flush(). Nobody waits: the
    // caller bounds what it lends. When compressor is given, the key's
    // compressor part is what it returns, asked on the cache's thread
    // (which may wait for it there); nothing keeps the stream out.
    void lend(const DeflateCacheKey& key, std::uint32_t crc, const std::vector<std::vector<unsigned char>>& pieces,
              std::function<void()> done, std::function<std::optional<Hash128>()> compressor = {});

    // The secret this cache tags with; none when the folder is not used.
    const std::optional<DeflateCacheSecret>& secret() const { return secret_; }

    // Waits until everything queued is written (or given up), and writes
    // the batch being filled.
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
        DeflateCacheKey key;
        std::uint32_t crc = 0;
        std::vector<std::vector<unsigned char>> owned;
        // The stream when lent; owned otherwise.
        const std::vector<std::vector<unsigned char>>* lent = nullptr;
        std::function<void()> done;
        std::function<std::optional<Hash128>()> compressor;
        std::uint64_t queued = 0;  // what it counts against the queue's limit
        bool gather = false;       // into the batch being filled
        // A sealed batch, for files files of batchBytes bytes in all.
        std::string batch;
        std::uint64_t batchFiles = 0;
        std::uint64_t batchBytes = 0;
        const std::vector<std::vector<unsigned char>>& pieces() const { return lent ? *lent : owned; }
    };
    struct Indexed {
        std::filesystem::file_time_type used;
        std::uint64_t onDisk = 0;
    };

    void enqueue(Pending pending);
    void writeQueued();
    // Writes one entry or batch from its parts, for files files of
    // filesSize bytes in all; false only when writing gave up.
    bool writeEntry(const std::string& name, std::span<const std::string_view> parts, std::uint64_t files,
                    std::uint64_t filesSize);
    // Adds the stream to the batch being filled; the batch, sealed, once it
    // is large enough.
    std::optional<Pending> gather(const DeflateCacheKey& key, std::uint32_t crc,
                                  const std::vector<std::vector<unsigned char>>& pieces);
    // The batch being filled, sealed; called under batchMutex_.
    Pending sealedBatch();
    // Writes the batch being filled, if it holds anything.
    void sealBatch();
    void writeBatch(const Pending& sealed);
    // What the folder held at the first lookup: its entries' names and its
    // batches' records. Made once, by whichever lookup comes first.
    struct Listing;
    Listing& listing();
    std::unique_ptr<Listing> listFolder() const;
    std::optional<Found> findEntry(const DeflateCacheKey& key, std::uint32_t crc, const std::string& name,
                                   const std::filesystem::path& file,
                                   std::optional<std::span<const unsigned char>> held);
    std::optional<Found> findGathered(const DeflateCacheKey& key, std::uint32_t crc, const std::filesystem::path& file,
                                      std::optional<std::span<const unsigned char>> held);
    // Counts a hit.
    Found served(Found found, const DeflateCacheKey& key, std::uint32_t crc);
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
    std::optional<DeflateCacheSecret> secret_;
    std::atomic<bool> unwritable_{false};
    std::atomic<bool> told_{false};

    mutable std::mutex mutex_;
    std::condition_variable queueChanged_;
    std::deque<Pending> queue_;
    std::uint64_t queuedBytes_ = 0;
    int writing_ = 0;  // entries between the queue and the disk
    bool stopping_ = false;
    // Several, on a machine with many processors: an entry is a few calls
    // that each wait on the file system, and the deflating threads may
    // finish small files faster than one thread writes them.
    std::vector<std::thread> writers_;
    std::size_t mostWriters_ = 1;
    Stats stats_;

    // What the folder holds, as far as this cache knows: every entry with
    // its last use and its size on disk, oldest use first for eviction.
    std::mutex indexMutex_;
    bool indexed_ = false;
    // One first scan while the writers wait: a second writer's scan would
    // count the first one's half-written entry as another process's file,
    // on top of the room it has reserved, and leave an entry out for nothing.
    std::mutex firstScanMutex_;
    std::map<std::string, Indexed> index_;
    std::set<std::pair<std::filesystem::file_time_type, std::string>> byUse_;
    std::uint64_t entriesHeld_ = 0;  // what the entries in the index take
    std::uint64_t othersHeld_ = 0;   // other writers' temporary files
    std::uint64_t reserved_ = 0;     // room taken by this cache's writes under way

    std::once_flag listed_;
    std::unique_ptr<Listing> listing_;

    // The batch being filled; a batch of at most a sixteenth of the bound
    // (and kBatchTarget), so that eviction still drops little at a time.
    std::uint64_t batchTarget_ = 0;
    std::mutex batchMutex_;
    std::unique_ptr<DeflateBatchWriter> batch_;
};

// Lets a cache finish (write what is queued, keep to its bound) on a thread
// of its own, so that whoever packed need not wait for it.
void FinishInBackground(std::unique_ptr<DeflateCache> cache);
// Waits until every cache handed to FinishInBackground has finished. A
// process that ends waits for them too.
void WaitForDeflateCacheWork();

}  // namespace orbx
