#pragma once
// The threads that deflate an add's files ahead of the writer, with
// libdeflate, small files whole and large ones in pieces, or take their
// streams from the deflate cache.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "packaging/deflate_cache.h"
#include "packaging/file_job.h"

namespace orbx {

// One thread's deflater at one level.
class PieceDeflater {
public:
    virtual ~PieceDeflater() = default;
    // The most a raw deflate stream of size bytes can take.
    virtual std::size_t bound(std::size_t size) = 0;
    // The raw deflate stream of in, in out; its size, or 0 when it failed.
    virtual std::size_t deflate(std::span<const unsigned char> in, std::span<unsigned char> out) = 0;
};

// What makes the streams: libdeflate as the program loaded it, or what a
// test stands in for it.
class DeflateEngine {
public:
    virtual ~DeflateEngine() = default;
    // Null when the engine cannot be had.
    virtual std::unique_ptr<PieceDeflater> make(int level) const = 0;
    // Names the code that runs: for a library, its file as loaded.
    virtual std::string identity() const = 0;

    // The hash of what this engine makes of the probe of that length at
    // that level (zero when it cannot). Each is made once, by whichever
    // thread first asks; the others wait for it.
    Hash128 probe(int level, std::uint64_t length) const;

private:
    mutable std::mutex probesMutex_;
    mutable std::map<std::pair<int, std::uint64_t>, std::shared_future<Hash128>> probes_;
};

// libdeflate, identified by the bytes of the file it was loaded from.
const DeflateEngine& LoadedLibdeflate();

// Everything that shapes the stream made for a file of fileSize bytes: the
// engine's identity, the level, the piece size and how pieces are joined,
// and what the engine makes at that level of a probe at least as long as
// the file's largest piece and past it, so that an engine that deflates
// some lengths differently from the one that made an entry never meets
// that entry. Probes are made once per process and length; files up to
// 64 KiB, up to 1 MiB and so on (sixteen times more each) share one.
Hash128 CompressorIdentity(const DeflateEngine& engine, int level, std::uint64_t pieceSize, std::uint64_t fileSize);
// The length of that probe.
std::uint64_t IdentityProbeLength(std::uint64_t pieceSize, std::uint64_t fileSize);

// Deflates the parallel jobs ahead of the writer. Jobs are started in entry
// order, each only once the memory it needs fits the budget; since the job
// the writer waits for is always the oldest one unwritten, it always finds
// room, so memory stays bounded and nothing deadlocks. A started job's
// pieces go to whichever thread is free, so one large file keeps every
// thread busy.
//
// With a cache, a started job is first read whole by one thread, which
// hashes it and asks the cache; a stream found there, once it inflates to
// the bytes just read, is the job's, and only the files it lacks are
// deflated (and then stored). Since the files are deflated exactly as
// without a cache, and the key names the engine that runs, the archive is
// the same.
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
        // Other jobs finishing wake this wait too, often more than once
        // per kIdleCall: idle goes by the time since it last ran, not by
        // whether the wait timed out.
        auto lastIdle = std::chrono::steady_clock::now();
        for (;;) {
            if (job.bytesRead > job.reported) {
                const std::uint64_t delta = job.bytesRead - job.reported;
                job.reported = job.bytesRead;
                lock.unlock();
                onBytes(delta);
                lock.lock();
                continue;
            }
            if (job.done) return;
            const auto sinceIdle = std::chrono::steady_clock::now() - lastIdle;
            if (sinceIdle < kIdleCall) {
                progressed_.wait_for(lock, kIdleCall - sinceIdle);
                continue;
            }
            lock.unlock();
            idle();
            lock.lock();
            lastIdle = std::chrono::steady_clock::now();
        }
    }

    // The writer is done with job i's stream: its memory goes back.
    void release(std::size_t i);

private:
    // While the writer waits for a file still being deflated, it lets the
    // caller run this often, so a window stays responsive through large
    // files.
    static constexpr std::chrono::milliseconds kIdleCall{20};

    void work();
    // Reserves a job's memory and readies its pieces; false when it does
    // not fit yet. Called under the lock.
    bool start(FileJob& job);
    // Hashes job i's file and takes its stream from the cache, or hands
    // its pieces to the threads.
    void lookUp(std::size_t i);
    void compress(FileJob& job, std::size_t piece, PieceDeflater* deflater);
    // The last piece is in: the stream's sizes and CRC-32. True when the
    // stream should go to the cache. Called under the lock.
    bool collect(FileJob& job);
    // The job is done; the memory held now is the stream's alone. Called
    // under the lock.
    void finish(FileJob& job);

    std::vector<FileJob>& jobs_;
    int level_;
    std::uint64_t pieceSize_;
    DeflateCache* cache_;
    const DeflateEngine& engine_;
    std::mutex mutex_;
    std::condition_variable progressed_;
    std::condition_variable space_;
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
