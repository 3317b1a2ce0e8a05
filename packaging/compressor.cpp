#include "packaging/compressor.h"

#include <libdeflate.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "common/file.h"
#include "common/system_places.h"
#include "packaging/deflate_pieces.h"

namespace orbx {

namespace fs = std::filesystem;

namespace {

// The pool may always hold this much, however small the files, so both
// threads keep busy on packages of many small files.
constexpr std::uint64_t kMinimumBudget = std::uint64_t{32} << 20;

// Memory one file takes while it is deflated: its bytes and room for the
// worst-case stream.
std::uint64_t WorkingMemory(std::uint64_t size) {
    return size + libdeflate_deflate_compress_bound(nullptr, static_cast<std::size_t>(size));
}

std::size_t PieceCount(std::uint64_t size, std::uint64_t pieceSize) {
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, (size + pieceSize - 1) / pieceSize));
}

// Reads up to length bytes from offset on, or everything from offset on
// when toEnd: the last piece of a file that grew since it was planned is
// still read to the file's end. False with errno's value in systemError.
bool ReadPiece(const fs::path& path, std::uint64_t offset, std::uint64_t length, bool toEnd,
               std::vector<unsigned char>& into, int& systemError) {
    File in = File::OpenForReading(path);
    if (!in.isOpen() || !in.seek(offset)) {
        systemError = in.error();
        return false;
    }
    into.resize(static_cast<std::size_t>(length) + (toEnd ? 1 : 0));
    std::size_t total = 0;
    bool ok = true;
    for (;;) {
        if (total == into.size()) {
            if (!toEnd) break;
            into.resize(into.size() + kReadChunk);
        }
        const auto n = in.read(std::as_writable_bytes(std::span(into)).subspan(total));
        if (!n) {
            systemError = in.error();
            ok = false;
            break;
        }
        total += *n;
        if (total < into.size()) break;  // the end of the file
    }
    into.resize(total);
    return ok;
}

// The hash, CRC-32 and size of a whole file, read as it is now, and its
// bytes when it is small enough to keep for the cache's check. False with
// errno's value in systemError.
constexpr std::uint64_t kKeptForCheck = std::uint64_t{1} << 20;
struct FileDigest {
    Hash128 hash;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::optional<std::vector<unsigned char>> bytes;
};
bool DigestFile(const fs::path& path, std::uint64_t expectedSize, FileDigest& digest, int& systemError) {
    File in = File::OpenForReading(path);
    if (!in.isOpen()) {
        systemError = in.error();
        return false;
    }
    struct StateDeleter {
        void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
    };
    std::unique_ptr<XXH3_state_t, StateDeleter> state;
    // One more byte than expected, so a small file that has not grown is
    // read whole at the first read, and hashed in one go.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(expectedSize + 1, kKeptForCheck)));
    bool ok = true;
    bool first = true;
    while (ok) {
        const auto got = in.read(std::as_writable_bytes(std::span(buffer)));
        if (!got) {
            systemError = in.error();
            ok = false;
            break;
        }
        const std::size_t n = *got;
        digest.crc = libdeflate_crc32(digest.crc, buffer.data(), n);
        digest.size += n;
        if (n < buffer.size() && first) {  // a small file, whole
            buffer.resize(n);
            digest.hash = HashBytes(buffer);
            digest.bytes = std::move(buffer);
            return true;
        }
        if (!state) {
            state.reset(XXH3_createState());
            if (!state || XXH3_128bits_reset(state.get()) != XXH_OK) {
                systemError = ENOMEM;
                return false;
            }
        }
        XXH3_128bits_update(state.get(), buffer.data(), n);
        if (n < buffer.size()) break;  // the end of the file
        if (first && buffer.size() < kKeptForCheck) buffer.resize(static_cast<std::size_t>(kKeptForCheck));
        first = false;
    }
    if (!ok) return false;
    const XXH128_hash_t h = XXH3_128bits_digest(state.get());
    digest.hash = {h.low64, h.high64};
    return true;
}

// A fixed probe with long and short repeats, text and noise, so that an
// engine that matches or codes differently shows it. The same length gives
// the same bytes.
std::vector<unsigned char> IdentityProbe(std::uint64_t length) {
    std::vector<unsigned char> probe;
    probe.reserve(static_cast<std::size_t>(length));
    std::uint32_t x = 2463534242u;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    const std::string words[] = {"textures/", "sound/", "maps/", "worldspawn", "\"classname\" ", "origin", "\r\n"};
    while (probe.size() < length) {
        const std::uint32_t r = next();
        if (r % 4 == 0) {
            const std::string& w = words[r % 7];
            probe.insert(probe.end(), w.begin(), w.end());
        } else if (r % 4 == 1 && probe.size() > 300) {
            const std::size_t back = 1 + (r >> 8) % 280;
            const std::size_t count = 3 + (r >> 20) % 40;
            for (std::size_t k = 0; k < count; ++k) probe.push_back(probe[probe.size() - back]);
        } else if (r % 4 == 2 && probe.size() > 40000) {
            // Far matches, up to the farthest deflate can reach.
            const std::size_t back = 1 + (r >> 8) % 32768;
            const std::size_t count = 3 + (r >> 24) % 200;
            for (std::size_t k = 0; k < count; ++k) probe.push_back(probe[probe.size() - back]);
        } else {
            for (int k = 0; k < 4; ++k) probe.push_back(static_cast<unsigned char>(next() >> 24));
        }
    }
    probe.resize(static_cast<std::size_t>(length));
    return probe;
}

class LibdeflateDeflater final : public PieceDeflater {
public:
    explicit LibdeflateDeflater(libdeflate_compressor* engine) : engine_(engine) {}
    ~LibdeflateDeflater() override { libdeflate_free_compressor(engine_); }
    LibdeflateDeflater(const LibdeflateDeflater&) = delete;
    LibdeflateDeflater& operator=(const LibdeflateDeflater&) = delete;
    std::size_t bound(std::size_t size) override { return libdeflate_deflate_compress_bound(engine_, size); }
    std::size_t deflate(std::span<const unsigned char> in, std::span<unsigned char> out) override {
        return libdeflate_deflate_compress(engine_, in.data(), in.size(), out.data(), out.size());
    }

private:
    libdeflate_compressor* engine_;
};

// The bytes of that file, hashed: a library installed over the one the
// program was built with changes it, whatever its version says.
std::string LibraryIdentity() {
    std::string identity = std::string("libdeflate (built with ") + LIBDEFLATE_VERSION_STRING + ")";
    const fs::path file = LoadedFileOf(reinterpret_cast<const void*>(&libdeflate_deflate_compress));
    File in = file.empty() ? File() : File::OpenForReading(file);
    const std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
    if (!in.isOpen() || !state || XXH3_128bits_reset(state.get()) != XXH_OK) return identity + " from an unknown file";
    std::vector<std::byte> buffer(std::size_t{1} << 20);
    for (;;) {
        const auto n = in.read(buffer);
        // A file that cannot be read names itself by a key no run repeats.
        if (!n) return identity + " from an unreadable file " + std::to_string(std::random_device()());
        XXH3_128bits_update(state.get(), buffer.data(), *n);
        if (*n < buffer.size()) break;
    }
    const XXH128_hash_t h = XXH3_128bits_digest(state.get());
    char hash[40];
    std::snprintf(hash, sizeof hash, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                  static_cast<unsigned long long>(h.low64));
    return identity + " from a file of hash " + hash;
}

class Libdeflate final : public DeflateEngine {
public:
    std::unique_ptr<PieceDeflater> make(int level) const override {
        libdeflate_compressor* engine = libdeflate_alloc_compressor(level);
        if (!engine) return nullptr;
        return std::make_unique<LibdeflateDeflater>(engine);
    }
    std::string identity() const override {
        static const std::string identity = LibraryIdentity();
        return identity;
    }
};

}  // namespace

const DeflateEngine& LoadedLibdeflate() {
    static const Libdeflate engine;
    return engine;
}

std::uint64_t IdentityProbeLength(std::uint64_t pieceSize, std::uint64_t fileSize) {
    const std::uint64_t largestPiece = std::min(std::max<std::uint64_t>(pieceSize, 1), fileSize);
    std::uint64_t reach = std::uint64_t{64} << 10;
    while (reach < largestPiece && reach < pieceSize) reach *= 16;
    return std::min(reach, pieceSize) + 1;
}

Hash128 DeflateEngine::probe(int level, std::uint64_t length) const {
    std::shared_future<Hash128> made;
    std::optional<std::promise<Hash128>> making;
    {
        std::lock_guard lock(probesMutex_);
        auto [found, added] = probes_.try_emplace({level, length});
        if (added) {
            making.emplace();
            found->second = making->get_future().share();
        }
        made = found->second;
    }
    if (making) {
        const std::vector<unsigned char> input = IdentityProbe(length);
        Hash128 hash;
        if (auto deflater = make(level)) {
            std::vector<unsigned char> output(deflater->bound(input.size()));
            const std::size_t n = deflater->deflate(input, output);
            hash = HashBytes(std::span(output).first(n));
        }
        making->set_value(hash);
    }
    return made.get();
}

Hash128 CompressorIdentity(const DeflateEngine& engine, int level, std::uint64_t pieceSize, std::uint64_t fileSize) {
    const std::uint64_t length = IdentityProbeLength(pieceSize, fileSize);
    const Hash128 sample = engine.probe(level, length);
    char text[160];
    // "joined 1": pieces made continuable with an empty stored block; a
    // change there must change this text.
    std::snprintf(text, sizeof text, "; level %d; pieces of %llu bytes, joined 1; probe of %llu: %016llx%016llx", level,
                  static_cast<unsigned long long>(pieceSize), static_cast<unsigned long long>(length),
                  static_cast<unsigned long long>(sample.high), static_cast<unsigned long long>(sample.low));
    return HashText(engine.identity() + text);
}

Compressor::Compressor(std::vector<FileJob>& jobs, int level, unsigned threads, std::uint64_t pieceSize,
                       DeflateCache* cache, const DeflateEngine* engine)
    : jobs_(jobs),
      level_(level),
      pieceSize_(std::max<std::uint64_t>(pieceSize, 1)),
      cache_(cache),
      engine_(engine ? *engine : LoadedLibdeflate()) {
    std::uint64_t largest = 0;
    bool anyParallel = false;
    for (const auto& job : jobs) {
        if (!job.parallel) continue;
        anyParallel = true;
        largest = std::max(largest, WorkingMemory(job.size));
    }
    if (!anyParallel) return;
    // Streams from the cache are ready long before the writer needs them;
    // holding many of them ahead would only cost memory.
    budget_ = std::max(largest, cache_ ? kMinimumBudget / 2 : kMinimumBudget);
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

Compressor::~Compressor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    space_.notify_all();
    for (auto& worker : workers_) worker.join();
}

void Compressor::release(std::size_t i) {
    std::lock_guard lock(mutex_);
    for (auto& piece : jobs_[i].compressed) {
        reserved_ -= std::min<std::uint64_t>(reserved_, piece.capacity());
        std::vector<unsigned char>().swap(piece);
    }
    space_.notify_all();
}

void Compressor::work() {
    // Made when the thread first deflates: with a warm cache it may never,
    // and at the strongest level an engine takes megabytes.
    std::unique_ptr<PieceDeflater> deflater;
    bool deflaterMade = false;
    for (;;) {
        std::size_t i;
        std::optional<std::size_t> piece;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stopping_) return;
                // The oldest job's pieces first: the writer waits for it.
                if (!ready_.empty()) {
                    i = ready_.front();
                    FileJob& job = jobs_[i];
                    piece = job.piecesGiven++;
                    if (job.piecesGiven == job.compressed.size()) ready_.pop_front();
                    break;
                }
                while (next_ < jobs_.size() && !jobs_[next_].parallel) ++next_;
                if (next_ < jobs_.size()) {
                    if (start(jobs_[next_])) {
                        i = next_++;
                        if (cache_) {
                            ++lookingUp_;
                            break;
                        }
                        ready_.push_back(i);
                        continue;
                    }
                } else if (lookingUp_ == 0) {
                    return;
                }
                space_.wait(lock);
            }
        }
        if (piece) {
            if (!deflaterMade) {
                deflater = engine_.make(level_);
                deflaterMade = true;
            }
            compress(jobs_[i], *piece, deflater.get());
        } else {
            lookUp(i);
        }
    }
}

bool Compressor::start(FileJob& job) {
    const std::uint64_t need = WorkingMemory(job.size);
    if (reserved_ != 0 && reserved_ + need > budget_) return false;
    reserved_ += need;
    job.reservation = need;
    const std::size_t pieces = PieceCount(job.size, pieceSize_);
    job.piecesGiven = 0;
    job.piecesLeft = pieces;
    job.compressed.resize(pieces);
    job.pieceCrcs.resize(pieces);
    job.pieceSizes.resize(pieces);
    return true;
}

void Compressor::compress(FileJob& job, std::size_t piece, PieceDeflater* deflater) {
    const bool last = piece + 1 == job.compressed.size();
    std::vector<unsigned char> input;
    std::vector<unsigned char> output;
    int systemError = 0;
    // The last piece is read to the file's end, whatever that is now; its
    // buffer starts at what the plan expects.
    const std::uint64_t offset = piece * pieceSize_;
    const std::uint64_t expected = last ? (job.size > offset ? job.size - offset : 0) : pieceSize_;
    bool ok = deflater != nullptr;
    if (ok && job.hashedBytes && job.compressed.size() == 1) {
        // A small file the cache lacked: its bytes as they were hashed, read
        // to their end as the one piece would be.
        input = std::move(*job.hashedBytes);
    } else if (ok) {
        ok = ReadPiece(job.path, offset, expected, last, input, systemError);
    }
    job.hashedBytes.reset();
    std::uint32_t crc = 0;
    if (ok) {
        crc = libdeflate_crc32(0, input.data(), input.size());
        output.resize(deflater->bound(input.size()));
        const std::size_t packed = deflater->deflate(input, output);
        ok = packed > 0;
        output.resize(packed);
        if (ok && !last) ok = MakeContinuable(output);
        // Only the stream waits for the writer; its spare room goes back.
        output.shrink_to_fit();
    }
    const std::uint64_t readSize = input.size();
    std::vector<unsigned char>().swap(input);

    std::unique_lock lock(mutex_);
    if (ok) {
        job.compressed[piece] = std::move(output);
        job.pieceCrcs[piece] = crc;
        job.pieceSizes[piece] = readSize;
        job.bytesRead += readSize;
    } else if (!job.failed) {
        job.failed = true;
        job.systemError = systemError;
    }
    if (--job.piecesLeft == 0) {
        if (collect(job)) {
            // Nobody else touches a job's pieces until it is done.
            lock.unlock();
            cache_->store(*job.storeKey, job.crc, job.compressed);
            lock.lock();
        }
        finish(job);
    }
    progressed_.notify_all();
}

void Compressor::lookUp(std::size_t i) {
    FileJob& job = jobs_[i];
    FileDigest digest;
    int systemError = 0;
    const bool read = DigestFile(job.path, job.size, digest, systemError);
    DeflateCacheKey key;
    std::optional<DeflateCache::Found> found;
    if (read) {
        key = {CompressorIdentity(engine_, level_, pieceSize_, digest.size), digest.hash, digest.size};
        std::optional<std::span<const unsigned char>> held;
        if (digest.bytes) held = std::span<const unsigned char>(*digest.bytes);
        found = cache_->find(key, digest.crc, job.path, held);
    }

    std::lock_guard lock(mutex_);
    --lookingUp_;
    if (!read) {
        job.failed = true;
        job.systemError = systemError;
        finish(job);
    } else if (found) {
        job.fromCache = true;
        job.compressed = std::move(found->pieces);
        job.crc = found->crc;
        job.readSize = found->size;
        job.compressedSize = 0;
        for (const auto& piece : job.compressed) job.compressedSize += piece.size();
        job.bytesRead = found->size;
        finish(job);
    } else {
        job.storeKey = key;
        job.hashedCrc = digest.crc;
        job.hashedBytes = std::move(digest.bytes);
        ready_.push_back(i);
    }
    space_.notify_all();
    progressed_.notify_all();
}

bool Compressor::collect(FileJob& job) {
    if (job.failed || stopping_) return false;
    job.crc = job.pieceCrcs[0];
    job.readSize = job.pieceSizes[0];
    for (std::size_t k = 1; k < job.pieceCrcs.size(); ++k) {
        job.crc = JoinedCrc32(job.crc, job.pieceCrcs[k], job.pieceSizes[k]);
        job.readSize += job.pieceSizes[k];
    }
    for (const auto& piece : job.compressed) job.compressedSize += piece.size();
    // A file that changed while it was read may have been cut into pieces
    // by its old size; its stream is packed, not kept.
    return job.storeKey && job.readSize == job.storeKey->size && job.readSize == job.size && job.crc == job.hashedCrc;
}

void Compressor::finish(FileJob& job) {
    reserved_ -= std::min<std::uint64_t>(reserved_, job.reservation);
    if (!job.failed && !stopping_) {
        for (const auto& piece : job.compressed) reserved_ += piece.capacity();
        job.bytesRead = job.readSize;
    } else {
        job.failed = true;
        std::vector<std::vector<unsigned char>>().swap(job.compressed);
    }
    job.done = true;
    space_.notify_all();
}

}  // namespace orbx
