#include "packaging/deflate_cache.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "common/byte_reader.h"
#include "common/file.h"
#include "packaging/cache_fields.h"
#include "packaging/deflate_batch.h"
#include "common/named_files.h"
#include "platform/system_places.h"
#include "platform/user_folders.h"

namespace orbx {

namespace fs = std::filesystem;
using namespace cache_fields;

namespace {

// Streams wait for the writing thread up to this much; a deflating thread
// that would pass it waits instead, so memory stays bounded however slow
// the disk.
constexpr std::uint64_t kQueueLimit = std::uint64_t{8} << 20;

// An entry of a larger file is read, and its inflated bytes compared with
// the file's, this much at a time.
constexpr std::size_t kEntryPiece = std::size_t{1} << 20;

// A file up to this size is checked with one inflation of its whole stream
// (fast: libdeflate's), its stream read in one piece; a larger one a piece
// at a time (light: zlib's).
constexpr std::uint64_t kCheckedWhole = std::uint64_t{8} << 20;

// A temporary file's writer locks it as soon as it has made it. An unlocked
// one older than this belongs to no writer still running.
constexpr std::chrono::seconds kTemporaryGrace{10};

// Files are counted as taking whole blocks of at least this much.
constexpr std::uint64_t kBlock = 4096;

// A batch is written once it holds this much: a few files a pack, and
// little to read again for the index.
constexpr std::uint64_t kBatchTarget = std::uint64_t{4} << 20;


bool IsHexName(std::string_view name, std::string_view suffix) {
    if (name.size() != 32 + suffix.size() || name.substr(32) != suffix) return false;
    return std::all_of(name.begin(), name.begin() + 32,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool IsEntryName(std::string_view name) { return IsHexName(name, deflate_entry::kSuffix); }

bool IsBatchName(std::string_view name) { return IsHexName(name, deflate_batch::kSuffix); }

// What eviction counts and removes: entries and batches alike.
bool IsStoredName(std::string_view name) { return IsEntryName(name) || IsBatchName(name); }

// Another user's file, or one others may change, is not the cache's.
bool IsPrivateRegularFile(const FileFacts& facts) {
    return facts.regular && facts.ownedByUs && (facts.mode & 077) == 0;
}

// What ReplacingFile names its temporary file beside one of the cache's
// files: an entry, the secret or a probe record.
bool IsTemporaryName(std::string_view name) {
    const auto at = name.find(".orbx-");
    if (at == std::string_view::npos) return false;
    const std::string_view file = name.substr(0, at);
    return IsStoredName(file) || file == kDeflateCacheSecretName || IsHexName(file, kProbeRecordSuffix);
}

// The most an entry can hold for a file of this size: a stream a little
// larger than the file, however it was cut into pieces. Anything longer is
// not read at all.
std::uint64_t LargestEntry(std::uint64_t fileSize) {
    return deflate_entry::kHeaderSize + fileSize + fileSize / 8 + (std::uint64_t{64} << 10);
}

std::uint64_t InBlocks(std::uint64_t bytes) { return (bytes + kBlock - 1) / kBlock * kBlock; }

std::string ErrorText(int error) { return error ? std::strerror(error) : "the entry could not be written"; }

// The file's bytes from its start, a given number at a time: from the
// bytes read already, or read again from the file.
class FileBytes {
public:
    FileBytes(const fs::path& path, std::optional<std::span<const unsigned char>> held) : held_(held) {
        if (!held_) file_ = File::OpenForReading(path);
    }
    bool ok() const { return held_ || file_.isOpen(); }
    // The next count bytes, which must be exactly those of expected.
    bool next(std::span<const unsigned char> expected) {
        if (held_) {
            if (held_->size() - at_ < expected.size()) return false;
            const bool same = std::memcmp(held_->data() + at_, expected.data(), expected.size()) == 0;
            at_ += expected.size();
            return same;
        }
        buffer_.resize(expected.size());
        if (!file_.readAt(at_, std::as_writable_bytes(std::span(buffer_)))) return false;
        at_ += expected.size();
        return std::memcmp(buffer_.data(), expected.data(), expected.size()) == 0;
    }
    // Nothing follows what was read.
    bool atEnd() {
        if (held_) return at_ == held_->size();
        std::byte one[1];
        return !file_.readAt(at_, one) && file_.error() == 0;
    }

private:
    std::optional<std::span<const unsigned char>> held_;
    File file_;
    std::uint64_t at_ = 0;
    std::vector<unsigned char> buffer_;
};

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter>& ThisThreadsDecompressor() {
    thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> engine(
        libdeflate_alloc_decompressor());
    return engine;
}

// A small file's stream, inflated in one go: exactly size bytes with the
// CRC-32, nothing after its last block, and the file's bytes.
bool InflatesWholeTo(std::span<const unsigned char> stream, std::uint64_t size, std::uint32_t crc, FileBytes& file) {
    // Where thread_local storage cannot own the engine (see
    // ThreadLocalDestructorsAreSafe), each call has its own.
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> own;
    const auto& engine = ThreadLocalDestructorsAreSafe() ? ThisThreadsDecompressor()
                                                         : (own.reset(libdeflate_alloc_decompressor()), own);
    if (!engine) return false;
    std::vector<unsigned char> out(static_cast<std::size_t>(size));
    std::size_t used = 0;
    std::size_t made = 0;
    if (libdeflate_deflate_decompress_ex(engine.get(), stream.data(), stream.size(), out.data(), out.size(), &used,
                                         &made) != LIBDEFLATE_SUCCESS)
        return false;
    if (used != stream.size() || made != size) return false;
    if (libdeflate_crc32(0, out.data(), out.size()) != crc) return false;
    return file.next(out) && file.atEnd();
}

// A large file's stream, inflated a piece at a time and each piece compared
// with the file's next bytes.
bool InflatesInPiecesTo(const std::vector<std::vector<unsigned char>>& pieces, std::uint64_t size, std::uint32_t crc,
                        FileBytes& file) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    std::vector<unsigned char> out(kEntryPiece);
    std::uint64_t made = 0;
    std::uint32_t madeCrc = 0;
    bool ended = false;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const auto& piece = pieces[k];
        if (ended) return false;  // bytes after the last block
        z.next_in = const_cast<unsigned char*>(piece.data());
        z.avail_in = static_cast<uInt>(piece.size());
        while (z.avail_in > 0 || (!ended && k + 1 == pieces.size())) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            const int result = inflate(&z, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) return false;
            const std::size_t n = out.size() - z.avail_out;
            if (n > size - made) return false;
            if (n > 0) {
                if (!file.next(std::span(out).first(n))) return false;
                madeCrc = static_cast<std::uint32_t>(crc32(madeCrc, out.data(), static_cast<uInt>(n)));
                made += n;
            }
            if (result == Z_STREAM_END) {
                ended = true;
                if (z.avail_in != 0) return false;
                break;
            }
            if (n == 0 && result == Z_BUF_ERROR) break;  // wants the next piece
        }
    }
    return ended && made == size && madeCrc == crc && file.atEnd();
}

// The cache's own threads give way to the packing and to the windows:
// what they do can always wait a little.
void GiveWay() { LowerThisThreadsPriority(); }

// The disk's work for a cache, shared by every process's caches: entries
// whose writer is gone, and caches finishing after their packing. Every
// thread is joined, never left to itself, so a waiter knows the thread is
// done with everything it holds, its thread-local objects too, and the
// process ends only after that.
struct BackgroundWork {
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
    std::vector<std::thread> threads;
    std::vector<std::thread::id> ended;  // threads past their work, still to be joined

    ~BackgroundWork() { Wait(); }

    void Wait() {
        std::vector<std::thread> finished;
        {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return running == 0; });
            finished = std::move(threads);
            threads.clear();
            ended.clear();
        }
        for (auto& thread : finished) thread.join();
    }

    // Joins the threads that have ended since; called with mutex held, so
    // that threads do not pile up in a long run.
    std::vector<std::thread> TakeEnded() {
        std::vector<std::thread> taken;
        for (const auto id : ended) {
            const auto it = std::find_if(threads.begin(), threads.end(),
                                         [&](const std::thread& thread) { return thread.get_id() == id; });
            if (it != threads.end()) {
                taken.push_back(std::move(*it));
                threads.erase(it);
            }
        }
        ended.clear();
        return taken;
    }
};

BackgroundWork& Background() {
    static BackgroundWork work;
    return work;
}

}  // namespace

void NoticeOnStandardError(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", RunningProgramName().c_str(), text.c_str());
}

std::optional<DeflateCacheSecret> ReadDeflateCacheSecret(const fs::path& folder) {
    const auto bytes = ReadPrivateCacheFile(folder / kDeflateCacheSecretName, kDeflateCacheSecretSize);
    if (!bytes || bytes->size() != kDeflateCacheSecretSize) return std::nullopt;
    DeflateCacheSecret secret;
    std::memcpy(secret.bytes.data(), bytes->data(), kDeflateCacheSecretSize);
    return secret;
}

std::optional<std::string> ReadPrivateCacheFile(const fs::path& path, std::size_t limit) {
    File in = File::OpenForReadingNoLink(path);
    if (!in.isOpen()) return std::nullopt;
    const auto facts = in.facts();
    if (!facts || !IsPrivateRegularFile(*facts) || facts->size > limit) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(facts->size), '\0');
    if (!in.readAt(0, std::as_writable_bytes(std::span(bytes)))) return std::nullopt;
    return bytes;
}

int WriteCacheFile(const fs::path& folder, const std::string& name, std::span<const std::string_view> parts) {
    // A new file of a name nobody else has, renamed over the name: whatever
    // is there (a link too) is replaced, never written through.
    ReplacingFile out(folder / name);
    if (!out.isOpen()) return errno ? errno : EIO;
    // Locked from its first moment, so that no trim takes it for the
    // leftover of a writer that is gone. It was made 0600 (or less, by the
    // umask), readable by the user alone.
    out.file().tryLock();
    for (const auto part : parts) {
        if (!out.file().write(part)) {
            const int error = out.file().error();
            out.discard();
            return error ? error : EIO;
        }
    }
    if (!out.commit(false)) return errno ? errno : EIO;
    return 0;
}

namespace {

// A fresh secret for folder, put in place unless another process was
// first, whose secret is then taken; nothing when none can be had.
std::optional<DeflateCacheSecret> MakeDeflateCacheSecret(const fs::path& folder, int& error) {
    DeflateCacheSecret secret;
    std::random_device random;
    for (std::size_t i = 0; i < secret.bytes.size(); i += 4) {
        const std::uint32_t r = random();
        for (std::size_t k = 0; k < 4 && i + k < secret.bytes.size(); ++k)
            secret.bytes[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    const fs::path target = folder / kDeflateCacheSecretName;
    ReplacingFile out(target);
    if (!out.isOpen()) {
        error = errno ? errno : EIO;
        return std::nullopt;
    }
    if (!out.file().write({reinterpret_cast<const char*>(secret.bytes.data()), secret.bytes.size()}) ||
        !out.file().close()) {
        error = out.file().error() ? out.file().error() : EIO;
        return std::nullopt;
    }
    // Linked in beside the new file, which never replaces one there: two
    // processes that make a secret at once end up with the same one.
    std::error_code ec;
    fs::create_hard_link(out.temporaryPath(), target, ec);
    if (!ec) return secret;
    if (ec == std::errc::file_exists) {
        // Another process's secret, or something that is none: that is
        // replaced.
        if (const auto theirs = ReadDeflateCacheSecret(folder)) return theirs;
    }
    if (!out.commit(false)) {
        error = errno ? errno : EIO;
        return std::nullopt;
    }
    return secret;
}

}  // namespace

std::optional<fs::path> DefaultDeflateCacheFolder(std::string* whyNone) { return ProgramCacheFolder(whyNone); }

namespace {

struct KeyHash {
    std::size_t operator()(const DeflateCacheKey& key) const noexcept {
        return static_cast<std::size_t>(key.content.low ^ key.compressor.low ^ key.size);
    }
};

// Batches kept open after their index was read; any more are opened again
// for each hit, so that a cache of many batches never runs out of handles.
constexpr std::size_t kBatchesKeptOpen = 64;

// The file at path, opened once without following a link, when it is a
// regular file of the user's own that nobody else may read or write; its
// facts in facts.
File OpenPrivateCacheFile(const fs::path& path, FileFacts& facts) {
    File in = File::OpenForReadingNoLink(path);
    if (!in.isOpen()) return in;
    const auto read = in.facts();
    if (!read || !IsPrivateRegularFile(*read)) return File();
    facts = *read;
    return in;
}

// The records of the batch open as in, of size bytes, when its trailer and
// index pass every check.
std::optional<std::vector<DeflateBatchRecord>> ReadBatchIndex(File& in, std::uint64_t size,
                                                              const DeflateCacheSecret& secret) {
    using namespace deflate_batch;
    if (size < kTrailerSize || size > kLargest) return std::nullopt;
    std::string trailerBytes(kTrailerSize, '\0');
    if (!in.readAt(size - kTrailerSize, std::as_writable_bytes(std::span(trailerBytes)))) return std::nullopt;
    const auto trailer = DecodeDeflateBatchTrailer(trailerBytes, size);
    if (!trailer) return std::nullopt;
    std::string tail(static_cast<std::size_t>(size - trailer->indexAt), '\0');
    if (!in.readAt(trailer->indexAt, std::as_writable_bytes(std::span(tail)))) return std::nullopt;
    return DecodeDeflateBatchIndex(tail, *trailer, secret);
}

}  // namespace

struct DeflateCache::Listing {
    struct Batch {
        std::string name;
        std::uint64_t onDisk = 0;
        File file;            // closed when more than kBatchesKeptOpen were open
        std::mutex reading;   // one read at a time on its handle
        bool used = false;    // under reading
    };
    struct Place {
        Batch* batch = nullptr;
        std::uint32_t crc = 0;
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };
    std::unordered_set<std::string> entries;
    std::vector<std::unique_ptr<Batch>> batches;
    std::unordered_map<DeflateCacheKey, Place, KeyHash> gathered;
};

DeflateCache::Listing& DeflateCache::listing() {
    std::call_once(listed_, [&] { listing_ = listFolder(); });
    return *listing_;
}

std::unique_ptr<DeflateCache::Listing> DeflateCache::listFolder() const {
    auto listed = std::make_unique<Listing>();
    std::size_t open = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (IsEntryName(name)) {
            listed->entries.insert(std::move(name));
            continue;
        }
        if (!IsBatchName(name)) continue;
        FileFacts facts;
        File in = OpenPrivateCacheFile(it->path(), facts);
        if (!in.isOpen()) continue;
        const auto records = ReadBatchIndex(in, facts.size, *secret_);
        if (!records) continue;
        auto batch = std::make_unique<Listing::Batch>();
        batch->name = std::move(name);
        batch->onDisk = facts.onDisk;
        if (open < kBatchesKeptOpen) {
            batch->file = std::move(in);
            ++open;
        }
        for (const auto& record : *records)
            listed->gathered.try_emplace(record.key,
                                         Listing::Place{batch.get(), record.crc, record.offset, record.length});
        listed->batches.push_back(std::move(batch));
    }
    return listed;
}

DeflateCache::DeflateCache(fs::path folder, std::uint64_t sizeLimit, Notice notice)
    : folder_(std::move(folder)),
      sizeLimit_(sizeLimit),
      notice_(notice ? std::move(notice) : NoticeOnStandardError),
      // One writer for every four processors, at most four.
      mostWriters_(std::clamp<std::size_t>(UsableProcessorCount() / 4, 1, 4)),
      batchTarget_(std::min(kBatchTarget, sizeLimit / 16)),
      batch_(std::make_unique<DeflateBatchWriter>(static_cast<std::size_t>(batchTarget_))) {
    std::error_code ec;
    if (!FactsOf(folder_, true)) {
        const fs::path parent = folder_.parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        // Made for the user alone, whatever the umask lets through.
        if (!ec && fs::create_directory(folder_, ec)) fs::permissions(folder_, fs::perms::owner_all, ec);
    }
    const auto facts = FactsOf(folder_, true);
    if (ec || !facts || !facts->folder) {
        giveUpWriting(ec ? ec.message() : facts ? "not a folder" : ErrorText(errno));
        return;
    }
    // Others who may write here could plant entries or links for us to
    // meet; it is not used at all.
    std::string whyNot;
    if (!facts->ownedByUs && !facts->ownedBySuperuser) {
        whyNot = "it belongs to another user";
    } else if ((facts->mode & 022) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", facts->mode & 0777);
        whyNot = std::string("others than its owner may write to it (mode ") + mode + ")";
    }
    if (!whyNot.empty()) {
        unwritable_ = true;
        told_ = true;
        notice_("the deflate cache in " + folder_.string() + " is not used: " + whyNot + "; files are deflated as usual");
        return;
    }
    secret_ = ReadDeflateCacheSecret(folder_);
    int error = 0;
    if (!secret_) secret_ = MakeDeflateCacheSecret(folder_, error);
    // Without a secret no entry could be told for the cache's own.
    if (!secret_) {
        giveUpWriting(ErrorText(error));
        return;
    }
    usable_ = true;
}

DeflateCache::~DeflateCache() { finish(); }

std::optional<DeflateCache::Found> DeflateCache::find(const DeflateCacheKey& key, std::uint32_t crc,
                                                      const fs::path& file,
                                                      std::optional<std::span<const unsigned char>> held) {
    if (!usable_) return std::nullopt;
    if (auto found = findGathered(key, crc, file, held)) return found;
    // A name the folder did not hold at the first lookup is a miss without
    // a call: an entry written since is only missed once.
    const std::string name = DeflateCacheEntryName(key);
    if (!listing().entries.contains(name)) return std::nullopt;
    return findEntry(key, crc, name, file, held);
}

std::optional<DeflateCache::Found> DeflateCache::findGathered(const DeflateCacheKey& key, std::uint32_t crc,
                                                              const fs::path& file,
                                                              std::optional<std::span<const unsigned char>> held) {
    const Listing& listed = listing();
    const auto place = listed.gathered.find(key);
    if (place == listed.gathered.end() || place->second.crc != crc) return std::nullopt;
    const Listing::Place& at = place->second;
    if (at.length > LargestEntry(key.size)) return std::nullopt;
    Listing::Batch& batch = *at.batch;
    // Reopened when it was not kept open, under the same rules.
    const auto inBatch = [&](auto&& use) {
        std::lock_guard reading(batch.reading);
        if (batch.file.isOpen()) return use(batch.file);
        FileFacts facts;
        File again = OpenPrivateCacheFile(folder_ / batch.name, facts);
        return again.isOpen() && use(again);
    };
    std::vector<unsigned char> bytes(static_cast<std::size_t>(at.length));
    if (!inBatch([&](File& in) { return in.readAt(at.offset, std::as_writable_bytes(std::span(bytes))); }))
        return std::nullopt;
    // Checked as an entry file is: its header, its tag, then its inflation.
    const auto entry =
        DecodeDeflateCacheEntry({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, *secret_);
    if (!entry || entry->key != key || entry->crc != crc || entry->stream.empty()) return std::nullopt;
    bytes.erase(bytes.begin(), bytes.begin() + deflate_entry::kHeaderSize);
    FileBytes fileBytes(file, held);
    if (!fileBytes.ok() || !InflatesWholeTo(bytes, key.size, crc, fileBytes)) return std::nullopt;

    // Used now: the batch moves to the back of the eviction order, once.
    inBatch([&](File& in) {
        if (batch.used) return true;
        batch.used = true;
        in.touch();
        return true;
    });
    noteUsed(batch.name, batch.onDisk);
    Found found;
    found.pieces.push_back(std::move(bytes));
    return served(std::move(found), key, crc);
}

DeflateCache::Found DeflateCache::served(Found found, const DeflateCacheKey& key, std::uint32_t crc) {
    {
        std::lock_guard lock(mutex_);
        ++stats_.filesFound;
        stats_.bytesFound += key.size;
    }
    found.crc = crc;
    found.size = key.size;
    return found;
}

std::optional<DeflateCache::Found> DeflateCache::findEntry(const DeflateCacheKey& key, std::uint32_t crc,
                                                           const std::string& name, const fs::path& file,
                                                           std::optional<std::span<const unsigned char>> held) {
    // Opened once, never through a link; everything below is of this file.
    File entry = File::OpenForReadingNoLink(folder_ / name);
    if (!entry.isOpen()) return std::nullopt;
    const auto facts = entry.facts();
    if (!facts || !IsPrivateRegularFile(*facts)) return std::nullopt;
    if (facts->size < deflate_entry::kHeaderSize || facts->size > LargestEntry(key.size)) return std::nullopt;

    std::string headerBytes(deflate_entry::kHeaderSize, '\0');
    if (!entry.readAt(0, std::as_writable_bytes(std::span(headerBytes)))) return std::nullopt;
    const auto header = DecodeDeflateCacheHeader(headerBytes);
    if (!header || header->key != key || header->crc != crc) return std::nullopt;
    if (header->streamSize != facts->size - deflate_entry::kHeaderSize) return std::nullopt;

    Found found;
    // Only a stream this cache wrote, exactly as it wrote it.
    DeflateCacheTag tag(*secret_);
    tag.add(std::string_view(headerBytes).substr(0, deflate_entry::kTagAt));
    for (std::uint64_t at = deflate_entry::kHeaderSize; at < facts->size;) {
        const std::uint64_t most = key.size <= kCheckedWhole ? facts->size : kEntryPiece;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(most, facts->size - at));
        std::vector<unsigned char> piece(n);
        if (!entry.readAt(at, std::as_writable_bytes(std::span(piece)))) return std::nullopt;
        tag.add(piece);
        found.pieces.push_back(std::move(piece));
        at += n;
    }
    if (tag.digest() != header->tag) return std::nullopt;
    if (found.pieces.empty()) return std::nullopt;  // no stream is empty

    // The bytes themselves, not only their hash: a hash is no proof.
    FileBytes bytes(file, held);
    if (!bytes.ok()) return std::nullopt;
    const bool same = found.pieces.size() == 1 && key.size <= kCheckedWhole
                          ? InflatesWholeTo(found.pieces.front(), key.size, crc, bytes)
                          : InflatesInPiecesTo(found.pieces, key.size, crc, bytes);
    if (!same) return std::nullopt;

    // Used now: the entry moves to the back of the eviction order. A cache
    // that cannot be written still serves.
    entry.touch();
    noteUsed(name, facts->onDisk);
    return served(std::move(found), key, crc);
}

void DeflateCache::store(const DeflateCacheKey& key, std::uint32_t crc, std::vector<std::vector<unsigned char>> pieces) {
    Pending pending;
    pending.key = key;
    pending.crc = crc;
    pending.owned = std::move(pieces);
    for (const auto& piece : pending.owned) pending.queued += piece.size();
    enqueue(std::move(pending));
}

void DeflateCache::lend(const DeflateCacheKey& key, std::uint32_t crc,
                        const std::vector<std::vector<unsigned char>>& pieces, std::function<void()> done,
                        std::function<std::optional<Hash128>()> compressor) {
    // Gathered here and now when nothing is to be waited for: a small
    // file's stream is copied faster than a writer could be woken for it.
    if (key.size <= kGatheredUpTo && !compressor) {
        std::optional<Pending> sealed;
        if (usable_ && !unwritable_) sealed = gather(key, crc, pieces);
        if (done) done();
        if (sealed) enqueue(std::move(*sealed));
        return;
    }
    Pending pending;
    pending.key = key;
    pending.crc = crc;
    pending.lent = &pieces;
    pending.gather = key.size <= kGatheredUpTo;
    pending.done = std::move(done);
    pending.compressor = std::move(compressor);
    enqueue(std::move(pending));
}

void DeflateCache::enqueue(Pending pending) {
    auto giveBack = [&] {
        if (pending.done) pending.done();
    };
    if (!usable_ || unwritable_) return giveBack();
    std::uint64_t streamSize = 0;
    for (const auto& piece : pending.pieces()) streamSize += piece.size();
    // An entry larger than the whole cache would only be evicted again.
    if (InBlocks(deflate_entry::kHeaderSize + streamSize) > sizeLimit_) return giveBack();

    std::unique_lock lock(mutex_);
    queueChanged_.wait(lock, [&] {
        return pending.queued == 0 || queuedBytes_ == 0 || queuedBytes_ + pending.queued <= kQueueLimit;
    });
    if (unwritable_ || stopping_) {
        lock.unlock();
        return giveBack();
    }
    queuedBytes_ += pending.queued;
    queue_.push_back(std::move(pending));
    // One more writer for each entry waiting, up to the most there may be.
    if (writers_.size() < queue_.size() && writers_.size() < mostWriters_)
        writers_.emplace_back([this] { writeQueued(); });
    queueChanged_.notify_all();
}

void DeflateCache::writeQueued() {
    // At the packing's own priority: the packing lends its streams to these
    // threads and gets their memory back only once they are written.
    std::unique_lock lock(mutex_);
    for (;;) {
        queueChanged_.wait(lock, [&] { return !queue_.empty() || stopping_; });
        if (queue_.empty()) return;
        Pending pending = std::move(queue_.front());
        queue_.pop_front();
        ++writing_;
        lock.unlock();

        std::optional<Hash128> compressor = pending.key.compressor;
        if (pending.compressor) compressor = pending.compressor();
        if (!unwritable_ && !pending.batch.empty()) {
            writeBatch(pending);
        } else if (!unwritable_ && compressor) {
            // The header is made here too, so whoever handed the stream over
            // goes on at once.
            pending.key.compressor = *compressor;
            if (pending.gather) {
                // Written by this writer: queued, it might wait for itself.
                if (const auto sealed = gather(pending.key, pending.crc, pending.pieces())) writeBatch(*sealed);
            } else {
                const auto& pieces = pending.pieces();
                const std::string header = EncodeDeflateCacheHeader(pending.key, pending.crc, pieces, *secret_);
                std::vector<std::string_view> parts{header};
                for (const auto& piece : pieces)
                    parts.emplace_back(reinterpret_cast<const char*>(piece.data()), piece.size());
                writeEntry(DeflateCacheEntryName(pending.key), parts, 1, pending.key.size);
            }
        }
        if (pending.done) pending.done();
        std::vector<std::vector<unsigned char>>().swap(pending.owned);
        std::string().swap(pending.batch);

        lock.lock();
        --writing_;
        queuedBytes_ -= pending.queued;
        queueChanged_.notify_all();
    }
}

std::optional<DeflateCache::Pending> DeflateCache::gather(const DeflateCacheKey& key, std::uint32_t crc,
                                                          const std::vector<std::vector<unsigned char>>& pieces) {
    // Made before the lock: the other threads gather meanwhile.
    const std::string entry = EncodeDeflateCacheEntry(key, crc, pieces, *secret_);
    std::lock_guard lock(batchMutex_);
    batch_->add(key, crc, entry);
    if (batch_->size() < batchTarget_) return std::nullopt;
    return sealedBatch();
}

DeflateCache::Pending DeflateCache::sealedBatch() {
    Pending sealed;
    sealed.batchFiles = batch_->count();
    sealed.batchBytes = batch_->filesSize();
    sealed.batch = batch_->seal(*secret_);
    sealed.queued = sealed.batch.size();
    return sealed;
}

void DeflateCache::sealBatch() {
    Pending sealed;
    {
        std::lock_guard lock(batchMutex_);
        if (!batch_ || batch_->empty()) return;
        sealed = sealedBatch();
    }
    if (!unwritable_) writeBatch(sealed);
}

void DeflateCache::writeBatch(const Pending& sealed) {
    // Named after its tag: two batches of one name hold the same streams.
    const std::string& bytes = sealed.batch;
    const std::string name = HexName(bytes.substr(bytes.size() - 16), deflate_batch::kSuffix);
    const std::string_view parts[] = {bytes};
    writeEntry(name, parts, sealed.batchFiles, sealed.batchBytes);
}

bool DeflateCache::writeEntry(const std::string& name, std::span<const std::string_view> parts,
                              std::uint64_t files, std::uint64_t filesSize) {
    std::uint64_t bytes = 0;
    for (const auto part : parts) bytes += part.size();
    const std::uint64_t room = InBlocks(bytes);

    const auto indexed = [&] {
        std::lock_guard lock(indexMutex_);
        return indexed_;
    };
    if (!indexed()) {
        std::lock_guard scanning(firstScanMutex_);
        if (!indexed()) scan();
    }
    std::vector<std::string> leaving;
    bool fits = false;
    {
        std::lock_guard lock(indexMutex_);
        leaving = makeRoom(room, fits);
        if (fits) reserved_ += room;
    }
    removeEntries(leaving);
    // Other writers' files fill the bound: this one waits for a later pack.
    if (!fits) return true;

    const int error = WriteCacheFile(folder_, name, parts);
    const bool renamed = error == 0;
    // A folder at the entry's name: that entry is skipped, the cache goes on.
    const bool inTheWay = error == EISDIR || error == ENOTEMPTY || error == EEXIST;
    // Whole blocks, as the file systems we know count a file.
    const std::uint64_t onDisk = room;

    {
        std::lock_guard lock(indexMutex_);
        reserved_ -= std::min(reserved_, room);
        if (renamed) {
            const auto old = index_.find(name);
            if (old != index_.end()) {
                entriesHeld_ -= std::min(entriesHeld_, old->second.onDisk);
                byUse_.erase({old->second.used, name});
                index_.erase(old);
            }
            const auto now = fs::file_time_type::clock::now();
            index_[name] = {now, onDisk};
            byUse_.insert({now, name});
            entriesHeld_ += onDisk;
        }
    }
    if (renamed) {
        std::lock_guard lock(mutex_);
        stats_.filesStored += files;
        stats_.bytesStored += filesSize;
        return true;
    }
    if (inTheWay) return true;
    giveUpWriting(ErrorText(error));
    return false;
}

void DeflateCache::giveUpWriting(const std::string& why) {
    unwritable_ = true;
    if (told_.exchange(true)) return;
    notice_("cannot write the deflate cache in " + folder_.string() + " (" + why +
            "); files it does not hold are deflated as usual");
}

void DeflateCache::flush() {
    {
        std::unique_lock lock(mutex_);
        queueChanged_.wait(lock, [&] { return queue_.empty() && writing_ == 0; });
    }
    sealBatch();
}

void DeflateCache::finish() {
    flush();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    for (auto& writer : writers_) writer.join();
    writers_.clear();
    // Even when nothing was stored: a bound lowered since the last pack
    // takes effect now.
    if (usable_) trim();
}

void DeflateCache::scan() {
    std::map<std::string, Indexed> index;
    std::uint64_t entries = 0, others = 0;
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsStoredName(name)) {
            const auto facts = FactsOf(it->path(), false);
            if (!facts || !facts->regular) continue;
            index[name] = {facts->modified, facts->onDisk};
            entries += facts->onDisk;
        } else if (name == kDeflateCacheSecretName || IsHexName(name, kProbeRecordSuffix)) {
            // The cache's other files count against its bound too.
            if (const auto facts = FactsOf(it->path(), false); facts && facts->regular) others += facts->onDisk;
        } else if (IsTemporaryName(name)) {
            File temporary = File::OpenForReadingNoLink(it->path());
            if (!temporary.isOpen()) continue;
            const auto facts = temporary.facts();
            if (!facts || !facts->regular) continue;
            // A writer holds its file's lock until the file is renamed or
            // removed; a file nobody holds is what a killed pack left.
            if (now - facts->modified > kTemporaryGrace && temporary.tryLock()) {
                std::error_code removeError;
                fs::remove(it->path(), removeError);
                continue;
            }
            others += facts->onDisk;
        }
    }
    std::lock_guard lock(indexMutex_);
    index_ = std::move(index);
    byUse_.clear();
    for (const auto& [name, indexed] : index_) byUse_.insert({indexed.used, name});
    entriesHeld_ = entries;
    othersHeld_ = others;
    indexed_ = true;
}

std::vector<std::string> DeflateCache::makeRoom(std::uint64_t bytes, bool& fits) {
    std::vector<std::string> leaving;
    fits = othersHeld_ + reserved_ + bytes <= sizeLimit_;
    if (!fits && bytes > 0) return leaving;
    auto evict = [&](std::set<std::pair<fs::file_time_type, std::string>>::iterator entry) {
        const auto indexed = index_.find(entry->second);
        if (indexed != index_.end()) {
            entriesHeld_ -= std::min(entriesHeld_, indexed->second.onDisk);
            index_.erase(indexed);
        }
        leaving.push_back(entry->second);
        return byUse_.erase(entry);
    };
    // An entry larger than all the room there is would go in the end
    // whenever it was last used; it goes first, so that it does not take
    // the older ones that fit with it.
    const std::uint64_t room = fits ? sizeLimit_ - othersHeld_ - reserved_ - bytes : 0;
    const auto over = [&] { return !fits || entriesHeld_ > room; };
    for (auto entry = byUse_.begin(); entry != byUse_.end() && over();) {
        const auto indexed = index_.find(entry->second);
        entry = indexed != index_.end() && indexed->second.onDisk > room ? evict(entry) : std::next(entry);
    }
    while (over() && !byUse_.empty()) evict(byUse_.begin());
    return leaving;
}

void DeflateCache::removeEntries(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        std::error_code ec;
        // Another process may have evicted it first; it is gone either way.
        // A link at the name is removed itself, never what it leads to.
        fs::remove(folder_ / name, ec);
    }
}

void DeflateCache::noteUsed(const std::string& name, std::uint64_t onDisk) {
    std::lock_guard lock(indexMutex_);
    if (!indexed_) return;  // the scan will see the new time
    const auto now = fs::file_time_type::clock::now();
    const auto indexed = index_.find(name);
    if (indexed != index_.end()) {
        byUse_.erase({indexed->second.used, name});
        entriesHeld_ -= std::min(entriesHeld_, indexed->second.onDisk);
    }
    index_[name] = {now, onDisk};
    byUse_.insert({now, name});
    entriesHeld_ += onDisk;
}

void DeflateCache::trim() {
    if (!usable_) return;
    scan();
    std::vector<std::string> leaving;
    {
        std::lock_guard lock(indexMutex_);
        bool fits = false;
        leaving = makeRoom(0, fits);
    }
    removeEntries(leaving);
}

DeflateCache::Stats DeflateCache::stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

void RunInBackground(std::function<void()> work, bool giveWay) {
    BackgroundWork& background = Background();
    std::vector<std::thread> ended;
    {
        // Held while the thread is made and filed, so that it cannot say it
        // has ended before it is filed.
        std::lock_guard lock(background.mutex);
        ++background.running;
        std::thread thread([work = std::move(work), &background, giveWay]() mutable {
            if (giveWay) GiveWay();
            work();
            // What it held goes before anyone is told.
            work = nullptr;
            std::lock_guard lock(background.mutex);
            --background.running;
            background.ended.push_back(std::this_thread::get_id());
            background.done.notify_all();
        });
        background.threads.push_back(std::move(thread));
        ended = background.TakeEnded();
    }
    for (auto& thread : ended) thread.join();
}

void FinishInBackground(std::unique_ptr<DeflateCache> cache) {
    if (!cache) return;
    // A function must be copyable: the cache travels in a shared pointer.
    RunInBackground([cache = std::shared_ptr<DeflateCache>(std::move(cache))]() mutable { cache.reset(); });
}

void WaitForDeflateCacheWork() { Background().Wait(); }

}  // namespace orbx
