// What the cache remembers of the compressor across runs: a record is used
// only when this cache wrote it, it is the user's private file, and it
// names this engine, level and length with this engine's fingerprint; a
// record that does not match the library is never used, and the probe it
// stood for is worked out again and written anew.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "packaging/deflate_cache.h"
#include "packaging/deflate_identity.h"
#include "packaging/zip_component.h"
#include "packaging/zip_jobs.h"
#include "support.h"
#include "tests/support/made_bytes.h"

namespace orbx {
namespace {

namespace fs = std::filesystem;

constexpr int kLevel = 12;
constexpr std::uint64_t kLength = (std::uint64_t{64} << 10) + 1;

class RememberedProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        { DeflateCache made(folder); }
        secret = *ReadDeflateCacheSecret(folder);
        truth = {engineHash, kLevel, kLength, engine.probe(kLevel, kFingerprintLength), engine.probe(kLevel, kLength)};
    }
    fs::path RecordPath(std::uint64_t length = kLength) const {
        return folder / ProbeRecordName(engineHash, kLevel, length);
    }
    std::optional<Hash128> Remembered() const {
        ProbeRecord expected = truth;
        expected.answer = {};
        return RememberedProbe(folder, secret, expected);
    }

    test::TempDir dir;
    fs::path folder = dir / "cache";
    const DeflateEngine& engine = LoadedLibdeflate();
    Hash128 engineHash = HashText(engine.identity());
    DeflateCacheSecret secret;
    ProbeRecord truth;
};

TEST_F(RememberedProbeTest, OnlyARecordThisCacheWroteForThisEngineIsUsed) {
    ASSERT_TRUE(RememberProbe(folder, secret, truth));
    EXPECT_EQ(Remembered(), truth.answer);
    const std::string good = test::ReadBytes(RecordPath());

    DeflateCacheSecret theirs = secret;
    theirs.bytes[0] ^= 1;
    ProbeRecord wrong = truth;
    wrong.answer.low ^= 1;
    ProbeRecord otherFingerprint = truth;
    otherFingerprint.fingerprint.high ^= 1;
    ProbeRecord otherLength = truth;
    otherLength.length = kLength + 1;
    const auto privately = fs::perms::owner_read | fs::perms::owner_write;
    auto plant = [&](const fs::path& path, const std::string& bytes, fs::perms perms = fs::perms::none) {
        test::WriteBytes(path, bytes);
        fs::permissions(path, privately | perms);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"another answer, tagged without the secret", [&] { plant(RecordPath(), EncodeProbeRecord(wrong, theirs)); }},
        {"one byte of the answer changed",
         [&] {
             std::string bytes = good;
             bytes[probe_record::kAnswerAt] ^= 1;
             plant(RecordPath(), bytes);
         }},
        // What an engine that deflates otherwise, under the same name, made.
        {"another fingerprint", [&] { plant(RecordPath(), EncodeProbeRecord(otherFingerprint, secret)); }},
        {"another length's record", [&] { plant(RecordPath(), EncodeProbeRecord(otherLength, secret)); }},
        {"cut short", [&] { plant(RecordPath(), good.substr(0, good.size() - 1)); }},
        {"readable by others", [&] { plant(RecordPath(), good, fs::perms::others_read); }},
        {"writable by the group", [&] { plant(RecordPath(), good, fs::perms::group_write); }},
        {"a link to a whole record",
         [&] {
             plant(dir / "elsewhere", good);
             fs::create_symlink(dir / "elsewhere", RecordPath());
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        fs::remove(RecordPath());
        make();
        EXPECT_FALSE(Remembered());
    }
    // The record as it was written is used again.
    fs::remove(RecordPath());
    plant(RecordPath(), good);
    EXPECT_EQ(Remembered(), truth.answer);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(RecordPath().c_str(), 65534, 65534), 0);
        EXPECT_FALSE(Remembered()) << "another user's record";
    }
}

// libdeflate at another level under libdeflate's own name, as a library
// that changed without its file's hash showing it would be: it deflates
// the short probe otherwise too.
class NamedLikeLibdeflate final : public DeflateEngine {
public:
    std::unique_ptr<PieceDeflater> make(int) const override { return LoadedLibdeflate().make(6); }
    std::string identity() const override { return LoadedLibdeflate().identity(); }
    bool rememberable() const override { return true; }
};

TEST(FileIdentitiesTest, ARememberedIdentityThatDoesNotMatchTheLibraryIsNeverUsed) {
    test::TempDir dir;
    const fs::path install = dir / "install";
    test::WriteBytes(install / "main/textures/a.tga", test::TextureLike(40000, 1));
    test::WriteBytes(install / "main/textures/b.tga", test::TextureLike(50000, 2));
    const NamedLikeLibdeflate standIn;
    auto pack = [&](const fs::path& archive, DeflateCache* cache, const DeflateEngine* engine) {
        AddJob job;
        job.archive = archive;
        job.rootDir = install.string();
        job.names = {"/main/textures/a.tga", "/main/textures/b.tga"};
        job.settings.dirNames = true;
        job.engine = engine;
        ZipRun run;
        run.cache = cache;
        EXPECT_EQ(AddFiles(job, run).packed.size(), 2u);
        return test::ReadBytes(archive);
    };
    const std::string standInPlain = pack(dir / "stand-in-plain.zip", nullptr, &standIn);
    ASSERT_TRUE(standInPlain != pack(dir / "plain.zip", nullptr, nullptr));

    // libdeflate fills the cache and remembers its probes.
    const fs::path folder = dir / "cache";
    {
        DeflateCache cache(folder);
        pack(dir / "cold.zip", &cache, nullptr);
    }
    WaitForDeflateCacheWork();
    const auto secret = ReadDeflateCacheSecret(folder);
    ASSERT_TRUE(secret);
    const Hash128 name = HashText(LoadedLibdeflate().identity());
    ProbeRecord libdeflates{name, kLevel, kLength, LoadedLibdeflate().probe(kLevel, kFingerprintLength), {}};
    ASSERT_EQ(RememberedProbe(folder, *secret, libdeflates), LoadedLibdeflate().probe(kLevel, kLength));
    {
        DeflateCache warm(folder);
        pack(dir / "warm.zip", &warm, nullptr);
        EXPECT_EQ(warm.stats().filesFound, 2u);
    }

    // The stand-in's fingerprint is not libdeflate's: libdeflate's record
    // gives it nothing, it meets none of libdeflate's entries, and its own
    // probe is remembered in the record's place.
    {
        DeflateCache cache(folder);
        EXPECT_TRUE(pack(dir / "stand-in.zip", &cache, &standIn) == standInPlain);
        EXPECT_EQ(cache.stats().filesFound, 0u);
    }
    WaitForDeflateCacheWork();
    ProbeRecord theirs{name, kLevel, kLength, standIn.probe(kLevel, kFingerprintLength), {}};
    EXPECT_EQ(RememberedProbe(folder, *secret, theirs), standIn.probe(kLevel, kLength));
    EXPECT_FALSE(RememberedProbe(folder, *secret, libdeflates));
    EXPECT_TRUE(test::UnzipTestPasses(dir / "stand-in.zip"));
}

}  // namespace
}  // namespace orbx
