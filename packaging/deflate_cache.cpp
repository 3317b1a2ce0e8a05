#include "packaging/deflate_cache.h"

#include <libdeflate.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "common/byte_reader.h"
#include "common/named_files.h"
#include "common/system_places.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

// Streams wait for the writing thread up to this much; a deflating thread
// that would pass it waits instead, so memory stays bounded however slow
// the disk.
constexpr std::uint64_t kQueueLimit = std::uint64_t{8} << 20;

// A temporary file this old belongs to no writer still running.
constexpr std::chrono::hours kStaleTemporary{1};

void PutU64(std::string& s, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutHash(std::string& s, std::size_t at, const Hash128& h) {
    PutU64(s, at, h.low);
    PutU64(s, at + 8, h.high);
}
std::uint64_t ReadU64(ByteReader& in) {
    const std::uint64_t low = in.u32();
    return low | std::uint64_t{in.u32()} << 32;
}
Hash128 ReadHash(ByteReader& in) {
    Hash128 h;
    h.low = ReadU64(in);
    h.high = ReadU64(in);
    return h;
}

std::uint64_t Hash64(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

bool IsEntryName(std::string_view name) {
    const std::string_view suffix = deflate_entry::kSuffix;
    if (name.size() != 32 + suffix.size() || name.substr(32) != suffix) return false;
    return std::all_of(name.begin(), name.begin() + 32,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// What WriteFileAtomically names its temporary file beside an entry.
bool IsTemporaryName(std::string_view name) {
    const auto at = name.find(std::string(deflate_entry::kSuffix) + ".orbx-");
    return at != std::string_view::npos && IsEntryName(name.substr(0, at + deflate_entry::kSuffix.size()));
}

// The most an entry can hold for a file of this size: a stream a little
// larger than the file, however it was cut into pieces. Anything longer is
// not read at all.
std::uint64_t LargestEntry(std::uint64_t fileSize) {
    return deflate_entry::kHeaderSize + fileSize + fileSize / 8 + (std::uint64_t{64} << 10);
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The stream inflates to exactly the key's bytes: nothing after its last
// block, the file's size, CRC-32 and hash.
bool InflatesTo(std::string_view stream, const DeflateCacheKey& key, std::uint32_t crc) {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> engine(libdeflate_alloc_decompressor());
    if (!engine || key.size > SIZE_MAX) return false;
    const auto size = static_cast<std::size_t>(key.size);
    std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[std::max<std::size_t>(size, 1)]);
    if (!out) return false;
    std::size_t used = 0;
    std::size_t made = 0;
    if (libdeflate_deflate_decompress_ex(engine.get(), stream.data(), stream.size(), out.get(), size, &used, &made) !=
        LIBDEFLATE_SUCCESS)
        return false;
    if (used != stream.size() || made != size) return false;
    if (libdeflate_crc32(0, out.get(), size) != crc) return false;
    return HashBytes({out.get(), size}) == key.content;
}

}  // namespace

void NoticeOnStandardError(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", RunningProgramName().c_str(), text.c_str());
}

Hash128 HashBytes(std::span<const unsigned char> bytes) {
    const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
    return {h.low64, h.high64};
}

Hash128 HashText(std::string_view text) {
    return HashBytes({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
}

std::string EncodeDeflateCacheEntry(const DeflateCacheKey& key, std::uint32_t crc,
                                    const std::vector<std::vector<unsigned char>>& pieces) {
    using namespace deflate_entry;
    std::uint64_t streamSize = 0;
    for (const auto& piece : pieces) streamSize += piece.size();
    std::string bytes(kHeaderSize, '\0');
    bytes.reserve(kHeaderSize + static_cast<std::size_t>(streamSize));
    for (const auto& piece : pieces) bytes.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    bytes.replace(kMagicAt, kMagic.size(), kMagic);
    PutHash(bytes, kCompressorAt, key.compressor);
    PutHash(bytes, kContentAt, key.content);
    PutU64(bytes, kSizeAt, key.size);
    PutU64(bytes, kStreamSizeAt, streamSize);
    PutU32(bytes, kCrcAt, crc);
    PutU64(bytes, kStreamHashAt, Hash64(std::string_view(bytes).substr(kHeaderSize)));
    PutU64(bytes, kHeaderHashAt, Hash64(std::string_view(bytes).substr(0, kHeaderHashAt)));
    return bytes;
}

std::optional<DeflateCacheEntry> DecodeDeflateCacheEntry(std::string_view bytes) {
    using namespace deflate_entry;
    ByteReader in(bytes.data(), bytes.size());
    const std::string_view magic = in.text(kMagic.size());
    DeflateCacheEntry entry;
    entry.key.compressor = ReadHash(in);
    entry.key.content = ReadHash(in);
    entry.key.size = ReadU64(in);
    const std::uint64_t streamSize = ReadU64(in);
    entry.crc = in.u32();
    const std::uint32_t reserved = in.u32();
    const std::uint64_t streamHash = ReadU64(in);
    const std::uint64_t headerHash = ReadU64(in);
    if (!in.ok() || magic != kMagic || reserved != 0) return std::nullopt;
    if (headerHash != Hash64(bytes.substr(0, kHeaderHashAt))) return std::nullopt;
    if (streamSize != in.remaining()) return std::nullopt;
    entry.stream = bytes.substr(kHeaderSize);
    if (streamHash != Hash64(entry.stream)) return std::nullopt;
    return entry;
}

std::string DeflateCacheEntryName(const DeflateCacheKey& key) {
    std::string id(40, '\0');
    PutHash(id, 0, key.compressor);
    PutHash(id, 16, key.content);
    PutU64(id, 32, key.size);
    const Hash128 h = HashText(id);
    char name[33];
    std::snprintf(name, sizeof name, "%016llx%016llx", static_cast<unsigned long long>(h.high),
                  static_cast<unsigned long long>(h.low));
    return std::string(name) + std::string(deflate_entry::kSuffix);
}

std::optional<fs::path> DefaultDeflateCacheFolder() {
#ifdef _WIN32
    // Local, not roaming: a cache has no place in a profile that travels.
    if (const auto local = EnvironmentValue("LOCALAPPDATA")) return fs::path(*local) / "Orbanex" / "cache";
    return std::nullopt;
#endif
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    if (cacheHome && *cacheHome && fs::path(cacheHome).is_absolute()) return fs::path(cacheHome) / "orbanex";
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".cache" / "orbanex";
    return std::nullopt;
}

DeflateCache::DeflateCache(fs::path folder, std::uint64_t sizeLimit, Notice notice)
    : folder_(std::move(folder)), sizeLimit_(sizeLimit), notice_(notice ? std::move(notice) : NoticeOnStandardError) {
    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) {
        const fs::path parent = folder_.parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
        if (!ec && fs::create_directory(folder_, ec)) fs::permissions(folder_, fs::perms::owner_all, ec);
        if (ec || !fs::is_directory(folder_)) {
            giveUpWriting(ec ? ec.message() : "not a folder");
            return;
        }
    }
    usable_ = true;
}

DeflateCache::~DeflateCache() {
    flush();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    if (writer_.joinable()) writer_.join();
    if (stats_.filesStored > 0) trim();
}

std::optional<std::vector<unsigned char>> DeflateCache::find(const DeflateCacheKey& key, std::uint32_t crc) {
    if (!usable_) return std::nullopt;
    const fs::path path = folder_ / DeflateCacheEntryName(key);
    std::error_code ec;
    // A link could lead anywhere; entries are plain files.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::nullopt;
    const std::uintmax_t length = fs::file_size(path, ec);
    if (ec || length < deflate_entry::kHeaderSize || length > LargestEntry(key.size)) return std::nullopt;
    const std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes) return std::nullopt;
    const std::optional<DeflateCacheEntry> entry = DecodeDeflateCacheEntry(*bytes);
    if (!entry || entry->key != key || entry->crc != crc) return std::nullopt;
    if (!InflatesTo(entry->stream, key, crc)) return std::nullopt;

    // Used now: the entry moves to the back of the eviction order. A cache
    // that cannot be written still serves.
    fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
    {
        std::lock_guard lock(mutex_);
        ++stats_.filesFound;
        stats_.bytesFound += key.size;
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(entry->stream.data());
    return std::vector<unsigned char>(begin, begin + entry->stream.size());
}

void DeflateCache::store(const DeflateCacheKey& key, std::uint32_t crc,
                         const std::vector<std::vector<unsigned char>>& pieces) {
    if (!usable_ || unwritable_) return;
    std::uint64_t streamSize = 0;
    for (const auto& piece : pieces) streamSize += piece.size();
    // An entry larger than the whole cache would only be evicted again.
    if (deflate_entry::kHeaderSize + streamSize > sizeLimit_) return;
    Pending pending{folder_ / DeflateCacheEntryName(key), EncodeDeflateCacheEntry(key, crc, pieces), key.size};

    std::unique_lock lock(mutex_);
    queueChanged_.wait(lock, [&] { return queue_.empty() || queuedBytes_ + pending.bytes.size() <= kQueueLimit; });
    if (unwritable_) return;
    queuedBytes_ += pending.bytes.size();
    queue_.push_back(std::move(pending));
    if (!writer_.joinable()) writer_ = std::thread([this] { writeQueued(); });
    queueChanged_.notify_all();
}

void DeflateCache::writeQueued() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queueChanged_.wait(lock, [&] { return !queue_.empty() || stopping_; });
        if (queue_.empty()) return;
        Pending pending = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        lock.unlock();

        bool written = false;
        if (!unwritable_) {
            errno = 0;
            written = WriteFileAtomically(pending.path, pending.bytes);
            if (!written) giveUpWriting(errno ? std::strerror(errno) : "the entry could not be written");
        }

        lock.lock();
        writing_ = false;
        queuedBytes_ -= pending.bytes.size();
        if (written) {
            ++stats_.filesStored;
            stats_.bytesStored += pending.fileSize;
        }
        queueChanged_.notify_all();
    }
}

void DeflateCache::giveUpWriting(const std::string& why) {
    unwritable_ = true;
    if (told_.exchange(true)) return;
    notice_("cannot write the deflate cache in " + folder_.string() + " (" + why +
            "); files it does not hold are deflated as usual");
}

void DeflateCache::flush() {
    std::unique_lock lock(mutex_);
    queueChanged_.wait(lock, [&] { return queue_.empty() && !writing_; });
}

void DeflateCache::trim() {
    if (!usable_) return;
    struct Found {
        fs::file_time_type used;
        std::uint64_t size;
        fs::path path;
    };
    std::vector<Found> entries;
    std::uint64_t total = 0;
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        if (!it->is_regular_file(statError) || it->is_symlink(statError)) continue;
        const auto used = it->last_write_time(statError);
        if (statError) continue;
        if (IsTemporaryName(name)) {
            if (now - used > kStaleTemporary) fs::remove(it->path(), statError);
            continue;
        }
        if (!IsEntryName(name)) continue;
        const std::uint64_t size = it->file_size(statError);
        if (statError) continue;
        entries.push_back({used, size, it->path()});
        total += size;
    }
    if (total <= sizeLimit_) return;
    std::sort(entries.begin(), entries.end(), [](const Found& a, const Found& b) { return a.used < b.used; });
    for (const auto& entry : entries) {
        if (total <= sizeLimit_) break;
        std::error_code removeError;
        // Another process may have evicted it first; it is gone either way.
        fs::remove(entry.path, removeError);
        total -= entry.size;
    }
}

DeflateCache::Stats DeflateCache::stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
}

}  // namespace orbx
