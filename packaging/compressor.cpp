#include "packaging/compressor.h"

#include <libdeflate.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include "common/file.h"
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

}  // namespace

Compressor::Compressor(std::vector<FileJob>& jobs, int level, unsigned threads, std::uint64_t pieceSize,
                       DeflateCache* cache, const DeflateEngine* engine)
    : jobs_(jobs),
      level_(level),
      pieceSize_(std::max<std::uint64_t>(pieceSize, 1)),
      window_(std::size_t{threads} + 2),
      cache_(cache),
      engine_(engine ? *engine : LoadedLibdeflate()) {
    std::uint64_t largest = 0;
    bool anyParallel = false;
    std::vector<std::uint64_t> cachedSizes;
    for (const auto& job : jobs) {
        if (!job.parallel) continue;
        anyParallel = true;
        largest = std::max(largest, job.streamed ? StreamedMemory(job.size) : WorkingMemory(job.size));
        if (!job.streamed) cachedSizes.push_back(job.size);
    }
    if (!anyParallel) return;
    if (cache_ && !cachedSizes.empty()) identities_.emplace(engine_, level_, pieceSize_, cache_, cachedSizes);
    // Streams from the cache are ready long before the writer needs them;
    // holding many of them ahead would only cost memory.
    budget_ = std::max(largest, kMinimumBudget);
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

std::uint64_t Compressor::StreamedMemory(std::uint64_t size) const {
    return std::min<std::uint64_t>(PieceCount(size, pieceSize_), window_) * WorkingMemory(pieceSize_);
}

Compressor::~Compressor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    space_.notify_all();
    for (auto& worker : workers_) worker.join();
    // The cache writes from the jobs' own memory.
    std::unique_lock lock(mutex_);
    lentBack_.wait(lock, [&] { return lending_ == 0; });
}

void Compressor::release(std::size_t i) {
    std::lock_guard lock(mutex_);
    FileJob& job = jobs_[i];
    if (job.lentToCache) {
        job.released = true;
        return;
    }
    freeStream(job);
}

void Compressor::freeStream(FileJob& job) {
    if (job.streamed) {
        reserved_ -= std::min(reserved_, job.reservation);
        job.reservation = 0;
    }
    for (auto& piece : job.compressed) {
        if (!job.streamed) reserved_ -= std::min<std::uint64_t>(reserved_, piece.capacity());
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
                // The oldest job's pieces first: the writer waits for it. A
                // streamed job's pieces wait while the writer is far behind.
                const auto givable = std::find_if(ready_.begin(), ready_.end(), [&](std::size_t k) {
                    const FileJob& job = jobs_[k];
                    return !job.streamed || job.piecesGiven < job.servedPiece + window_;
                });
                if (givable != ready_.end()) {
                    i = *givable;
                    FileJob& job = jobs_[i];
                    piece = job.piecesGiven++;
                    if (job.piecesGiven == job.compressed.size()) ready_.erase(givable);
                    break;
                }
                while (next_ < jobs_.size() && !jobs_[next_].parallel) ++next_;
                if (next_ < jobs_.size()) {
                    if (start(jobs_[next_])) {
                        i = next_++;
                        if (cache_ && !jobs_[i].streamed) {
                            ++lookingUp_;
                            break;
                        }
                        ready_.push_back(i);
                        continue;
                    }
                } else if (lookingUp_ == 0 && ready_.empty()) {
                    return;
                }
                space_.wait(lock);
            }
        }
        if (!piece && lookUp(i)) piece = 0;
        if (piece) {
            if (!deflaterMade) {
                deflater = engine_.make(level_);
                deflaterMade = true;
            }
            compress(jobs_[i], *piece, deflater.get());
        }
    }
}

bool Compressor::start(FileJob& job) {
    const std::uint64_t need = job.streamed ? StreamedMemory(job.size) : WorkingMemory(job.size);
    if (reserved_ != 0 && reserved_ + need > budget_) return false;
    reserved_ += need;
    job.reservation = need;
    const std::size_t pieces = PieceCount(job.size, pieceSize_);
    job.piecesGiven = 0;
    job.piecesLeft = pieces;
    job.compressed.resize(pieces);
    job.pieceCrcs.resize(pieces);
    job.pieceSizes.resize(pieces);
    if (job.streamed) job.pieceReady.assign(pieces, 0);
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
        if (job.streamed) job.pieceReady[piece] = 1;
    } else if (!job.failed) {
        job.failed = true;
        job.systemError = systemError;
    }
    bool lend = false;
    if (--job.piecesLeft == 0) {
        lend = collect(job);
        if (lend) {
            // Counted before the job is done: whoever waits for the job may
            // end the compressor at once.
            job.lentToCache = true;
            ++lending_;
        }
        finish(job);
    }
    progressed_.notify_all();
    if (lend) {
        lock.unlock();
        lendToCache(job);
    }
}

void Compressor::lendToCache(FileJob& job) {
    const DeflateCacheKey& key = *job.storeKey;
    std::function<std::optional<Hash128>()> identity;
    // The cache's thread waits for the probe, never this one.
    if (job.identityLater) identity = [this, size = key.size] { return identities_->awaitFile(size); };
    cache_->lend(key, job.crc, job.compressed, [this, &job] { lent(job); }, std::move(identity));
}

void Compressor::lent(FileJob& job) {
    std::lock_guard lock(mutex_);
    job.lentToCache = false;
    if (job.released) freeStream(job);
    --lending_;
    lentBack_.notify_all();
}

bool Compressor::lookUp(std::size_t i) {
    FileJob& job = jobs_[i];
    FileDigest digest;
    int systemError = 0;
    const bool read = DigestFile(job.path, job.size, digest, systemError);
    DeflateCacheKey key;
    std::optional<DeflateCache::Found> found;
    std::optional<Hash128> identity;
    if (read) {
        // Not known while the engine's probe is still under way: the file is
        // deflated, and kept if the probe is through by then.
        identity = identities_->forFile(digest.size);
        key = {identity.value_or(Hash128{}), digest.hash, digest.size};
        std::optional<std::span<const unsigned char>> held;
        if (digest.bytes) held = std::span<const unsigned char>(*digest.bytes);
        if (identity) found = cache_->find(key, digest.crc, job.path, held);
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
        job.identityLater = !identity;
        job.hashedCrc = digest.crc;
        job.hashedBytes = std::move(digest.bytes);
        // A small file stays with the thread that read it: nobody need be
        // woken for it, the writer least of all, for nothing is done yet.
        if (job.compressed.size() == 1) {
            job.piecesGiven = 1;
            return true;
        }
        ready_.push_back(i);
        space_.notify_all();
        return false;
    }
    space_.notify_all();
    progressed_.notify_all();
    return false;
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
    if (job.streamed) {
        // The writer may be reading a piece: all goes back when it is done.
        if (stopping_) job.failed = true;
        job.done = true;
        space_.notify_all();
        return;
    }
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
