#include "packaging/compressor.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>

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
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        systemError = errno;
        return false;
    }
    if (::fseeko(in, static_cast<off_t>(offset), SEEK_SET) != 0) {
        systemError = errno;
        std::fclose(in);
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
        const std::size_t n = std::fread(into.data() + total, 1, into.size() - total, in);
        total += n;
        if (n == 0) {
            if (std::ferror(in)) {
                systemError = errno;
                ok = false;
            }
            break;
        }
    }
    std::fclose(in);
    into.resize(total);
    return ok;
}

}  // namespace

Compressor::Compressor(std::vector<FileJob>& jobs, int level, unsigned threads, std::uint64_t pieceSize)
    : jobs_(jobs), level_(level), pieceSize_(std::max<std::uint64_t>(pieceSize, 1)) {
    std::uint64_t largest = 0;
    bool anyParallel = false;
    for (const auto& job : jobs) {
        if (!job.parallel) continue;
        anyParallel = true;
        largest = std::max(largest, WorkingMemory(job.size));
    }
    if (!anyParallel) return;
    budget_ = std::max(largest, kMinimumBudget);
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
    libdeflate_compressor* engine = libdeflate_alloc_compressor(level_);
    for (;;) {
        std::size_t i;
        std::size_t piece;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                while (next_ < jobs_.size() && !jobs_[next_].parallel) ++next_;
                if (stopping_ || next_ >= jobs_.size()) {
                    libdeflate_free_compressor(engine);
                    return;
                }
                if (nextPiece_ > 0 || start(jobs_[next_])) break;
                space_.wait(lock);
            }
            i = next_;
            piece = nextPiece_++;
            if (nextPiece_ == jobs_[i].compressed.size()) {
                ++next_;
                nextPiece_ = 0;
            }
        }
        compress(jobs_[i], piece, engine);
    }
}

bool Compressor::start(FileJob& job) {
    const std::uint64_t need = WorkingMemory(job.size);
    if (reserved_ != 0 && reserved_ + need > budget_) return false;
    reserved_ += need;
    job.reservation = need;
    const std::size_t pieces = PieceCount(job.size, pieceSize_);
    job.piecesLeft = pieces;
    job.compressed.resize(pieces);
    job.pieceCrcs.resize(pieces);
    job.pieceSizes.resize(pieces);
    return true;
}

void Compressor::compress(FileJob& job, std::size_t piece, libdeflate_compressor* engine) {
    const bool last = piece + 1 == job.compressed.size();
    std::vector<unsigned char> input;
    std::vector<unsigned char> output;
    int systemError = 0;
    // The last piece is read to the file's end, whatever that is now; its
    // buffer starts at what the plan expects.
    const std::uint64_t offset = piece * pieceSize_;
    const std::uint64_t expected = last ? (job.size > offset ? job.size - offset : 0) : pieceSize_;
    bool ok = engine != nullptr && ReadPiece(job.path, offset, expected, last, input, systemError);
    std::uint32_t crc = 0;
    if (ok) {
        crc = libdeflate_crc32(0, input.data(), input.size());
        output.resize(libdeflate_deflate_compress_bound(engine, input.size()));
        const std::size_t packed =
            libdeflate_deflate_compress(engine, input.data(), input.size(), output.data(), output.size());
        ok = packed > 0;
        output.resize(packed);
        if (ok && !last) ok = MakeContinuable(output);
        // Only the stream waits for the writer; its spare room goes back.
        output.shrink_to_fit();
    }
    const std::uint64_t readSize = input.size();
    std::vector<unsigned char>().swap(input);

    std::lock_guard lock(mutex_);
    if (ok) {
        job.compressed[piece] = std::move(output);
        job.pieceCrcs[piece] = crc;
        job.pieceSizes[piece] = readSize;
        job.bytesRead += readSize;
    } else if (!job.failed) {
        job.failed = true;
        job.systemError = systemError;
    }
    if (--job.piecesLeft == 0) finish(job);
    progressed_.notify_all();
}

void Compressor::finish(FileJob& job) {
    reserved_ -= std::min<std::uint64_t>(reserved_, job.reservation);
    if (!job.failed && !stopping_) {
        job.crc = job.pieceCrcs[0];
        job.readSize = job.pieceSizes[0];
        for (std::size_t k = 1; k < job.pieceCrcs.size(); ++k) {
            job.crc = JoinedCrc32(job.crc, job.pieceCrcs[k], job.pieceSizes[k]);
            job.readSize += job.pieceSizes[k];
        }
        for (const auto& piece : job.compressed) {
            job.compressedSize += piece.size();
            reserved_ += piece.capacity();
        }
        job.bytesRead = job.readSize;
    } else {
        job.failed = true;
        std::vector<std::vector<unsigned char>>().swap(job.compressed);
    }
    job.done = true;
    space_.notify_all();
}

}  // namespace orbx
