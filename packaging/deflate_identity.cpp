/*
 * Names what a deflate engine produces by compressing a generated probe and hashing the output,
 * then hashing that with the engine's identity, the level and the piece size. Each engine holds
 * its answers in a map of shared futures, so one thread computes while others wait or poll. For a
 * rememberable engine, answers also go to and come from tagged records in the cache folder.
 * FileIdentities starts a thread that reads those records, publishes what it found under a mutex,
 * and hands the lacking probes to a background task; forFile waits for that publication before it
 * answers.
 */
#include "packaging/deflate_identity.h"

#include <libdeflate.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

#include "common/byte_reader.h"
#include "common/file.h"
#include "packaging/cache_fields.h"
#include "platform/system_places.h"

namespace orbx {

namespace fs = std::filesystem;
using namespace cache_fields;

namespace {

// A fixed probe with long and short repeats, text and noise, so that an
// engine that matches or codes differently shows it. The same length gives
// the same bytes.
std::vector<unsigned char> IdentityProbe(std::uint64_t length) {
    std::vector<unsigned char> probe;
    probe.reserve(static_cast<std::size_t>(length));
    // A xorshift generator: the seed must not be zero, or each draw would be zero. Changing the
    // seed, the words or the order of draws changes the probe, and with it the identities made
    // from it.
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
            // Back is 1 to 280 and count 3 to 42, so the size test above keeps the source inside
            // the probe. The source moves along as bytes are added, so a count above back repeats:
            // back 1 copies the last byte count times.
            const std::size_t back = 1 + (r >> 8) % 280;
            const std::size_t count = 3 + (r >> 20) % 40;
            for (std::size_t k = 0; k < count; ++k) probe.push_back(probe[probe.size() - back]);
        } else if (r % 4 == 2 && probe.size() > 40000) {
            // Far matches, up to the farthest deflate can reach.
            const std::size_t back = 1 + (r >> 8) % 32768;
            const std::size_t count = 3 + (r >> 24) % 200;
            for (std::size_t k = 0; k < count; ++k) probe.push_back(probe[probe.size() - back]);
        } else {
            // Also taken for remainders 1 and 2 while the probe is still too short to copy from.
            // The noise is the top byte of four further draws.
            for (int k = 0; k < 4; ++k) probe.push_back(static_cast<unsigned char>(next() >> 24));
        }
    }
    // The last step may overshoot, by up to 201 bytes after a far match. Since length steers
    // nothing but where the loop stops, a shorter probe is the beginning of a longer one.
    probe.resize(static_cast<std::size_t>(length));
    return probe;
}

// Owns the compressor it is given and frees it, so copying is ruled out to keep it from being
// freed twice.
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

// Ties LibraryIdentity to rememberable(), which searches for this text: it must appear in an
// identity just when the whole file was hashed.
constexpr const char* kNamedByItsFile = " from a file of hash ";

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
        // A short read is taken as the end. A file of exactly 2 MiB fills the buffer twice and
        // ends on a third read of 0 bytes.
        if (*n < buffer.size()) break;
    }
    const XXH128_hash_t h = XXH3_128bits_digest(state.get());
    char hash[40];
    std::snprintf(hash, sizeof hash, "%016llx%016llx", static_cast<unsigned long long>(h.high64),
                  static_cast<unsigned long long>(h.low64));
    return identity + kNamedByItsFile + hash;
}

class Libdeflate final : public DeflateEngine {
public:
    std::unique_ptr<PieceDeflater> make(int level) const override {
        // Null for a level libdeflate does not take, or when memory runs out; probe() then answers
        // with a zero hash.
        libdeflate_compressor* engine = libdeflate_alloc_compressor(level);
        if (!engine) return nullptr;
        return std::make_unique<LibdeflateDeflater>(engine);
    }
    std::string identity() const override {
        // Worked out once per process: the file is hashed a single time, and an unreadable file
        // keeps the same random name for the whole run.
        static const std::string identity = LibraryIdentity();
        return identity;
    }
    // Only a library named by its file's bytes: an unknown or unreadable
    // one has a name of this run alone.
    bool rememberable() const override { return identity().find(kNamedByItsFile) != std::string::npos; }
};



// Covers bytes 0 to 71, so it gives the same tag whether the tag field is still zero, as when
// encoding, or filled in, as when decoding.
Hash128 TagOfRecord(std::string_view bytes, const DeflateCacheSecret& secret) {
    DeflateCacheTag tag(secret);
    tag.add(bytes.substr(0, probe_record::kTagAt));
    return tag.digest();
}

}  // namespace

const DeflateEngine& LoadedLibdeflate() {
    // Never destroyed: a probe may still be running for it while the
    // process ends.
    static const Libdeflate* const engine = new Libdeflate;
    return *engine;
}

// With 4 MiB pieces, a file of 10 KiB gets 65537 bytes. One of 100 KiB steps from 64 KiB to 1 MiB
// and gets 1048577. One of 3 MiB steps on to 16 MiB, is cut back to the piece size, and gets
// 4194305. An empty file counts with the smallest.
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
        // Held for the map alone, not while compressing, so that other levels and lengths can be
        // probed meanwhile and probeIfMade need not wait out a long probe.
        std::lock_guard lock(probesMutex_);
        auto [found, added] = probes_.try_emplace({level, length});
        if (added) {
            making.emplace();
            // The new map entry starts as a future without a state. It is replaced before the lock
            // is released, as waiting on such a future is undefined.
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
        // Wakes the threads that found the entry already there. A null deflater leaves the hash
        // zero, and that answer stays for the rest of the process.
        making->set_value(hash);
    }
    return made.get();
}

std::optional<Hash128> DeflateEngine::probeIfMade(int level, std::uint64_t length) const {
    std::lock_guard lock(probesMutex_);
    const auto found = probes_.find({level, length});
    // A wait of zero seconds just polls, so a probe still under way counts as not made.
    if (found == probes_.end() || found->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return std::nullopt;
    return found->second.get();
}

Hash128 IdentityFromProbe(const DeflateEngine& engine, int level, std::uint64_t pieceSize, std::uint64_t length,
                          const Hash128& sample) {
    // The longest text is 132 characters: 49 fixed, 11 for the level, 20 for each of the two sizes
    // and 32 for the hash.
    char text[160];
    // "joined 1": pieces made continuable with an empty stored block; a
    // change there must change this text.
    std::snprintf(text, sizeof text, "; level %d; pieces of %llu bytes, joined 1; probe of %llu: %016llx%016llx", level,
                  static_cast<unsigned long long>(pieceSize), static_cast<unsigned long long>(length),
                  static_cast<unsigned long long>(sample.high), static_cast<unsigned long long>(sample.low));
    return HashText(engine.identity() + text);
}

Hash128 CompressorIdentity(const DeflateEngine& engine, int level, std::uint64_t pieceSize, std::uint64_t fileSize) {
    const std::uint64_t length = IdentityProbeLength(pieceSize, fileSize);
    return IdentityFromProbe(engine, level, pieceSize, length, engine.probe(level, length));
}

std::string EncodeProbeRecord(const ProbeRecord& record, const DeflateCacheSecret& secret) {
    using namespace probe_record;
    std::string bytes(kSize, '\0');
    bytes.replace(0, kMagic.size(), kMagic);
    PutHash(bytes, kEngineAt, record.engine);
    // Writes level and reserved field in one go: little-endian, level 6 becomes 06 and seven zero
    // bytes. The unsigned cast keeps a negative level from spilling ones into the reserved half.
    PutU64(bytes, kLevelAt, static_cast<std::uint32_t>(record.level));
    PutU64(bytes, kLengthAt, record.length);
    PutHash(bytes, kFingerprintAt, record.fingerprint);
    PutHash(bytes, kAnswerAt, record.answer);
    // Must come last, since the tag covers the fields before it.
    PutHash(bytes, kTagAt, TagOfRecord(bytes, secret));
    return bytes;
}

std::optional<ProbeRecord> DecodeProbeRecord(std::string_view bytes, const DeflateCacheSecret& secret) {
    using namespace probe_record;
    if (bytes.size() != kSize) return std::nullopt;
    ByteReader in(bytes.data(), bytes.size());
    const std::string_view magic = in.text(kMagic.size());
    ProbeRecord record;
    record.engine = ReadHash(in);
    const std::uint32_t level = in.u32();
    const std::uint32_t reserved = in.u32();
    record.length = ReadU64(in);
    record.fingerprint = ReadHash(in);
    record.answer = ReadHash(in);
    const Hash128 tag = ReadHash(in);
    // 12 is libdeflate's highest level. The bound also turns away a negative level, which was
    // stored as a huge unsigned number, and keeps the later cast to int in range.
    if (!in.ok() || magic != kMagic || reserved != 0 || level > 12) return std::nullopt;
    if (tag != TagOfRecord(bytes, secret)) return std::nullopt;
    record.level = static_cast<int>(level);
    return record;
}

std::string ProbeRecordName(const Hash128& engine, int level, std::uint64_t length) {
    // 16 + 8 + 8 bytes. Fingerprint and answer are left out, so a record with a stale fingerprint
    // is replaced under the same name.
    std::string id(32, '\0');
    PutHash(id, 0, engine);
    PutU64(id, 16, static_cast<std::uint32_t>(level));
    PutU64(id, 24, length);
    return HexName(id, kProbeRecordSuffix);
}

std::optional<Hash128> RememberedProbe(const fs::path& folder, const DeflateCacheSecret& secret,
                                       const ProbeRecord& expected) {
    const auto bytes = ReadPrivateCacheFile(folder / ProbeRecordName(expected.engine, expected.level, expected.length),
                                            probe_record::kSize);
    if (!bytes) return std::nullopt;
    const auto record = DecodeProbeRecord(*bytes, secret);
    // The tag proves nothing about the file name: a record copied to another length's name still
    // decodes, and is turned down here. expected.answer is not looked at.
    if (!record || record->engine != expected.engine || record->level != expected.level ||
        record->length != expected.length || record->fingerprint != expected.fingerprint)
        return std::nullopt;
    return record->answer;
}

bool RememberProbe(const fs::path& folder, const DeflateCacheSecret& secret, const ProbeRecord& record) {
    const std::string bytes = EncodeProbeRecord(record, secret);
    const std::string_view parts[] = {bytes};
    return WriteCacheFile(folder, ProbeRecordName(record.engine, record.level, record.length), parts) == 0;
}

// Leaves one of three modes. Without a cache or its secret, forFile gives none. With an engine
// that is not rememberable, forFile probes on the spot and no thread starts. Otherwise the checker
// runs, and folder_ and secret_ must be set before it starts because it reads them without a lock.
FileIdentities::FileIdentities(const DeflateEngine& engine, int level, std::uint64_t pieceSize,
                               const DeflateCache* cache, const std::vector<std::uint64_t>& fileSizes)
    : engine_(engine), level_(level), pieceSize_(pieceSize) {
    if (!cache || !cache->secret()) return;
    used_ = true;
    if (!engine_.rememberable()) return;
    folder_ = cache->folder();
    secret_ = cache->secret();
    std::vector<std::uint64_t> lengths;
    for (const std::uint64_t size : fileSizes) lengths.push_back(IdentityProbeLength(pieceSize_, size));
    // Many sizes share a length: 10 KiB and 50 KiB both need 65537 with 128 KiB pieces. One lookup
    // each is enough, and the ascending order carries over to the missing probes.
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    checker_ = std::thread([this, lengths = std::move(lengths)]() mutable { check(std::move(lengths)); });
}

FileIdentities::~FileIdentities() {
    // The checker uses this object's members, so it must end first. Probes it handed to the
    // background are not waited for.
    if (checker_.joinable()) checker_.join();
}

void FileIdentities::check(std::vector<std::uint64_t> lengths) {
    const Hash128 engine = HashText(engine_.identity());
    const Hash128 fingerprint = engine_.probe(level_, kFingerprintLength);
    std::map<std::uint64_t, Hash128> remembered;
    std::vector<std::uint64_t> missing;
    for (const std::uint64_t length : lengths) {
        const ProbeRecord expected{engine, level_, length, fingerprint, {}};
        const auto fromRecord = RememberedProbe(folder_, *secret_, expected);
        if (const auto made = engine_.probeIfMade(level_, length)) {
            // Made in this process already (for another cache folder, say):
            // remembered here too, unless it is.
            remembered[length] = *made;
            // Compares optionals, so an absent record differs from the made answer as well and is
            // written.
            if (fromRecord != made) RememberProbe(folder_, *secret_, {engine, level_, length, fingerprint, *made});
        } else if (fromRecord) {
            remembered[length] = *fromRecord;
        } else {
            missing.push_back(length);
        }
    }
    {
        // The map and the flag change under one lock, so a waiter that sees checked_ also sees the
        // full map. It is not changed after this.
        std::lock_guard lock(mutex_);
        remembered_ = std::move(remembered);
        checked_ = true;
    }
    checkedChanged_.notify_all();
    if (missing.empty()) return;
    // The shortest first: the files they serve are the first to be found.
    // At the process's own priority: the first pack's cache waits for it.
    RunInBackground([&engine = engine_, level = level_, missing = std::move(missing), folder = folder_,
                     secret = *secret_, fingerprint, engineHash = engine] {
        // Goes through probe(), so a length that another thread is already working out is waited
        // for, not made twice.
        for (const std::uint64_t length : missing)
            RememberProbe(folder, secret, {engineHash, level, length, fingerprint, engine.probe(level, length)});
    }, false);
}

std::optional<Hash128> FileIdentities::forFile(std::uint64_t size) {
    if (!used_) return std::nullopt;
    if (!engine_.rememberable()) return CompressorIdentity(engine_, level_, pieceSize_, size);
    const std::uint64_t length = IdentityProbeLength(pieceSize_, size);
    std::optional<Hash128> answer;
    {
        std::unique_lock lock(mutex_);
        // Reached just when the constructor started the checker, without which checked_ would stay
        // false and this would wait forever.
        checkedChanged_.wait(lock, [&] { return checked_; });
        const auto found = remembered_.find(length);
        if (found != remembered_.end()) answer = found->second;
    }
    // Finds probes that ended after the check, since the background task leaves remembered_ as it
    // was.
    if (!answer) answer = engine_.probeIfMade(level_, length);
    if (!answer) return std::nullopt;
    return IdentityFromProbe(engine_, level_, pieceSize_, length, *answer);
}

// Goes straight to the engine without looking in remembered_: it joins a probe under way, or makes
// the whole probe on this thread if none has begun.
Hash128 FileIdentities::awaitFile(std::uint64_t size) const {
    return CompressorIdentity(engine_, level_, pieceSize_, size);
}

}  // namespace orbx
