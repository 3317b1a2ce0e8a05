#pragma once
// What makes the deflate streams, and the identity of everything that
// shapes a file's stream, which the deflate cache's keys carry.
//
// An identity holds what the engine makes, at the file's level, of a probe
// at least as long as the file's largest piece; for the longest probe that
// is a second's work at level 12. For libdeflate, named by the hash of its
// file as loaded, the answer follows from that name, so it is remembered
// across runs beside the cache's entries: one record per engine, level and
// probe length, written as entries are, tagged with the cache's secret and
// private like them. A record also holds what the engine makes of a short
// probe at that level (its fingerprint), which each process works out
// once, in about a millisecond, and compares. A record that is not the
// user's private file, not tagged by this cache, names another engine,
// level or length, or carries another fingerprint, is not used: its probe
// is worked out again, beside the packing, and the record written anew.
//
// What cannot be checked without the whole probe is a record that this
// cache tagged itself with a wrong answer; only code holding the secret,
// which is the user's alone, could make one.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "packaging/deflate_cache.h"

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
    // Whether what it makes follows from identity() alone, so that the
    // answers of its probes may be remembered across runs. Such an engine
    // lives until the process ends: a probe may still run for it then.
    virtual bool rememberable() const { return false; }

    // The hash of what this engine makes of the probe of that length at
    // that level (zero when it cannot). Each is made once, by whichever
    // thread first asks; the others wait for it.
    Hash128 probe(int level, std::uint64_t length) const;
    // That hash when it was made already in this process; none before, and
    // none while it is being made.
    std::optional<Hash128> probeIfMade(int level, std::uint64_t length) const;

private:
    mutable std::mutex probesMutex_;
    mutable std::map<std::pair<int, std::uint64_t>, std::shared_future<Hash128>> probes_;
};

// libdeflate, identified by the bytes of the file it was loaded from.
const DeflateEngine& LoadedLibdeflate();

// The length of the probe for a file of fileSize bytes: at least as long as
// its largest piece and past it, so that an engine that deflates some
// lengths differently from the one that made an entry never meets that
// entry. Files up to 64 KiB, up to 1 MiB and so on (sixteen times more
// each) share one.
std::uint64_t IdentityProbeLength(std::uint64_t pieceSize, std::uint64_t fileSize);
// The short probe a record's fingerprint is made of.
inline constexpr std::uint64_t kFingerprintLength = 4096 + 1;

// Everything that shapes the stream made for a file whose probe length is
// probeLength: the engine's identity, the level, the piece size and how
// pieces are joined, and the probe's answer.
Hash128 IdentityFromProbe(const DeflateEngine& engine, int level, std::uint64_t pieceSize,
                          std::uint64_t probeLength, const Hash128& answer);
// The same for a file of fileSize bytes, with the probe made (or taken from
// this process's earlier probes) now.
Hash128 CompressorIdentity(const DeflateEngine& engine, int level, std::uint64_t pieceSize, std::uint64_t fileSize);

// A remembered probe, as stored: 88 bytes, little-endian.
struct ProbeRecord {
    Hash128 engine;  // HashText of the engine's identity()
    int level = 0;
    std::uint64_t length = 0;
    Hash128 fingerprint;  // the hash of what the engine makes of the short probe at that level
    Hash128 answer;       // the hash of what it makes of the probe of that length
    friend bool operator==(const ProbeRecord&, const ProbeRecord&) = default;
};
namespace probe_record {
inline constexpr std::string_view kMagic{"ORBXPRB1", 8};
inline constexpr std::size_t kEngineAt = 8;        // 16
inline constexpr std::size_t kLevelAt = 24;        // 4, then 4 reserved: zero
inline constexpr std::size_t kLengthAt = 32;       // 8
inline constexpr std::size_t kFingerprintAt = 40;  // 16
inline constexpr std::size_t kAnswerAt = 56;       // 16
inline constexpr std::size_t kTagAt = 72;          // 16: the tag of bytes 0 to 71
inline constexpr std::size_t kSize = 88;
}  // namespace probe_record

std::string EncodeProbeRecord(const ProbeRecord& record, const DeflateCacheSecret& secret);
// The record's fields when it is whole and secret gives its tag.
std::optional<ProbeRecord> DecodeProbeRecord(std::string_view bytes, const DeflateCacheSecret& secret);
// The file that holds the record of that engine, level and length.
std::string ProbeRecordName(const Hash128& engine, int level, std::uint64_t length);
// The answer remembered in folder for expected's engine, level and length,
// when its record passes every check and carries expected's fingerprint.
std::optional<Hash128> RememberedProbe(const std::filesystem::path& folder, const DeflateCacheSecret& secret,
                                       const ProbeRecord& expected);
// Writes the record into folder, as entries are written; false when that
// failed (a miss for the next run, nothing more).
bool RememberProbe(const std::filesystem::path& folder, const DeflateCacheSecret& secret, const ProbeRecord& record);

// The identities of one add's files. Made with the add, it checks at once,
// on a thread of its own, what the cache remembers for the probe lengths
// the files need, and starts the probes it lacks beside the packing; they
// go on after the add when they must, and their records are written when
// they end.
class FileIdentities {
public:
    // fileSizes: those of the files that may meet the cache. Without a
    // cache nothing is probed at all.
    FileIdentities(const DeflateEngine& engine, int level, std::uint64_t pieceSize, const DeflateCache* cache,
                   const std::vector<std::uint64_t>& fileSizes);
    ~FileIdentities();
    FileIdentities(const FileIdentities&) = delete;
    FileIdentities& operator=(const FileIdentities&) = delete;

    // The identity of a file of that size. For an engine that can be
    // remembered it waits for the check of the records, never for a probe:
    // none while the file's probe is still being worked out. Any other
    // engine's probe is made now, if this process has not made it yet.
    std::optional<Hash128> forFile(std::uint64_t size);
    // The same, waiting for the probe when it is not through yet.
    Hash128 awaitFile(std::uint64_t size) const;

private:
    void check(std::vector<std::uint64_t> lengths);

    const DeflateEngine& engine_;
    int level_;
    std::uint64_t pieceSize_;
    bool used_ = false;
    std::filesystem::path folder_;
    std::optional<DeflateCacheSecret> secret_;
    std::mutex mutex_;
    std::condition_variable checkedChanged_;
    bool checked_ = false;
    std::map<std::uint64_t, Hash128> remembered_;  // probe length -> answer
    std::thread checker_;
};

}  // namespace orbx
