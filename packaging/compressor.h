#pragma once
// The threads that deflate an add's files ahead of the writer, with
// libdeflate, small files whole and large ones in pieces, or take their
// streams from the deflate cache; the pieces of the largest go to the
// writer as they are made.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "packaging/deflate_cache.h"
#include "packaging/deflate_identity.h"
#include "packaging/file_job.h"

namespace orbx {

// Deflates the parallel jobs ahead of the writer. Jobs are started in entry
// order, each only once the memory it needs fits the budget; since the job
// the writer waits for is always the oldest one unwritten, it always finds
// room, so memory stays bounded and nothing deadlocks. A started job's
// pieces go to whichever thread is free, so one large file keeps every
// thread busy. A streamed job (one too large to hold) needs room for a few
// pieces per thread only: its pieces are handed out no further ahead of
// the writer than that, and each goes once the writer has it.
//
// With a cache, a started job is first read whole by one thread, which
// hashes it and asks the cache; a stream found there, once it inflates to
// the bytes just read, is the job's, and only the files it lacks are
// deflated. Their streams are lent to the cache's own thread, which
// writes them while the threads deflate on and the writer takes them too.
// Since the files are deflated exactly as without a cache, and the key
// names the engine that runs, the archive is the same.
class Compressor {
public:
    // Starts the threads at once; they deflate the jobs marked parallel,
    // with engine (by default LoadedLibdeflate()). The cache and the
    // engine, when given, must outlive the compressor.
    Compressor(std::vector<FileJob>& jobs, int level, unsigned threads, std::uint64_t pieceSize,
               DeflateCache* cache = nullptr, const DeflateEngine* engine = nullptr);
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Waits until job i is compressed; onBytes gets each newly read count,
    // idle is called while nothing happens. Both run without the lock.
    template <typename OnBytes, typename Idle>
    void waitFor(std::size_t i, OnBytes onBytes, Idle idle) {
        std::unique_lock lock(mutex_);
        FileJob& job = jobs_[i];
        auto lastIdle = std::chrono::steady_clock::now();
        for (;;) {
            if (reportRead(lock, job, onBytes)) continue;
            if (job.done) return;
            pause(lock, lastIdle, idle);
        }
    }

    // The next bytes of streamed job i's stream, up to out.size(), as its
    // pieces are made, in order; 0 once all of it was read, nothing when the
    // job failed. onBytes and idle as for waitFor.
    template <typename OnBytes, typename Idle>
    std::optional<std::size_t> readStreamed(std::size_t i, std::span<unsigned char> out, OnBytes onBytes, Idle idle) {
        std::unique_lock lock(mutex_);
        FileJob& job = jobs_[i];
        auto lastIdle = std::chrono::steady_clock::now();
        std::size_t n = 0;
        for (;;) {
            if (reportRead(lock, job, onBytes)) continue;
            if (job.failed) return std::nullopt;
            const bool started = !job.pieceReady.empty();
            if (started && job.servedPiece == job.pieceReady.size()) return n;
            if (started && job.pieceReady[job.servedPiece]) {
                // A ready piece is the writer's alone until it is freed.
                const std::vector<unsigned char>& piece = job.compressed[job.servedPiece];
                lock.unlock();
                const std::size_t take = std::min(out.size() - n, piece.size() - job.served);
                std::memcpy(out.data() + n, piece.data() + job.served, take);
                n += take;
                job.served += take;
                lock.lock();
                if (job.served == piece.size()) {
                    std::vector<unsigned char>().swap(job.compressed[job.servedPiece]);
                    ++job.servedPiece;
                    job.served = 0;
                    space_.notify_all();
                }
                if (n == out.size()) return n;
                continue;
            }
            if (n > 0) return n;
            pause(lock, lastIdle, idle);
        }
    }

    // The writer is done with job i's stream: its memory goes back (once
    // the cache has written it, when it was lent to the cache).
    void release(std::size_t i);

    // Waits until the cache has written every stream lent to it, running
    // idle as waitFor does; the compressor's end waits for that too, but
    // without letting anyone else run.
    template <typename Idle>
    void waitForCache(Idle idle) {
        std::unique_lock lock(mutex_);
        auto lastIdle = std::chrono::steady_clock::now();
        while (lending_ > 0) pause(lock, lastIdle, idle, lentBack_);
    }

private:
    // While the writer waits for a file still being deflated, it lets the
    // caller run this often, so a window stays responsive through large
    // files.
    static constexpr std::chrono::milliseconds kIdleCall{20};

    // Hands the bytes of job read since the last report to onBytes, without
    // the lock; false when there were none.
    template <typename OnBytes>
    bool reportRead(std::unique_lock<std::mutex>& lock, FileJob& job, OnBytes& onBytes) {
        if (job.bytesRead <= job.reported) return false;
        const std::uint64_t delta = job.bytesRead - job.reported;
        job.reported = job.bytesRead;
        lock.unlock();
        onBytes(delta);
        lock.lock();
        return true;
    }
    // Waits a little for progress, or runs idle (without the lock) when it
    // is due. Other jobs finishing wake the wait too, often more than once
    // per kIdleCall: idle goes by the time since it last ran, not by
    // whether the wait timed out.
    template <typename Idle>
    void pause(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point& lastIdle, Idle& idle) {
        pause(lock, lastIdle, idle, progressed_);
    }
    template <typename Idle>
    void pause(std::unique_lock<std::mutex>& lock, std::chrono::steady_clock::time_point& lastIdle, Idle& idle,
               std::condition_variable& woken) {
        const auto sinceIdle = std::chrono::steady_clock::now() - lastIdle;
        if (sinceIdle < kIdleCall) {
            woken.wait_for(lock, kIdleCall - sinceIdle);
            return;
        }
        lock.unlock();
        idle();
        lock.lock();
        lastIdle = std::chrono::steady_clock::now();
    }

    void work();
    // What a streamed job of that size holds at most: its window of pieces.
    std::uint64_t StreamedMemory(std::uint64_t size) const;
    // Reserves a job's memory and readies its pieces; false when it does
    // not fit yet. Called under the lock.
    bool start(FileJob& job);
    // Hashes job i's file and takes its stream from the cache, or hands
    // its pieces to the threads. True when the cache had nothing for a
    // file of one piece: the caller deflates it at once, its piece given
    // to it already.
    bool lookUp(std::size_t i);
    void compress(FileJob& job, std::size_t piece, PieceDeflater* deflater);
    // The last piece is in: the stream's sizes and CRC-32. True when the
    // stream should go to the cache. Called under the lock.
    bool collect(FileJob& job);
    // Lends the finished stream of job to the cache; its memory goes back
    // when both the writer and the cache are done with it.
    void lendToCache(FileJob& job);
    void lent(FileJob& job);
    // Called under the lock.
    void freeStream(FileJob& job);
    // The job is done; the memory held now is the stream's alone. Called
    // under the lock.
    void finish(FileJob& job);

    std::vector<FileJob>& jobs_;
    int level_;
    std::uint64_t pieceSize_;
    // How many pieces of a streamed job may be out ahead of the writer.
    std::size_t window_;
    DeflateCache* cache_;
    const DeflateEngine& engine_;
    std::optional<FileIdentities> identities_;
    std::mutex mutex_;
    std::condition_variable progressed_;
    std::condition_variable space_;
    std::condition_variable lentBack_;
    std::size_t lending_ = 0;  // streams the cache has not given back yet
    std::size_t next_ = 0;
    // Jobs whose pieces are not all given out yet, oldest first.
    std::deque<std::size_t> ready_;
    // Jobs being looked up in the cache, which may yet yield pieces.
    std::size_t lookingUp_ = 0;
    std::uint64_t budget_ = 0;
    std::uint64_t reserved_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace orbx
