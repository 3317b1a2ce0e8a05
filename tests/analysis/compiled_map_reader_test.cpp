/*
 * Checks the compiled map reader against maps built in memory, files on disk and deliberately
 * damaged bytes. A CompiledMap supplies good bytes, SetLump overwrites one lump's offset and
 * length, and ParseCompiledMap or ReadCompiledMap fills a MapResourceSet whose sky, sounds and
 * textures are compared. Behind a header of 160 bytes, lump 0 is the entity text and lump 5 the
 * texture records of 76 bytes each. A bad entity lump still leaves the textures in the result,
 * while a bad texture lump leaves the sky unread.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "analysis/map_readers.h"
#include "demo/mapgen.h"
#include "tests/support/recorders.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

using mapgen::CompiledMap;

// Returns a view, not a copy, so the string must outlive its use; a temporary lasts until the end
// of the full expression that holds the call.
std::span<const std::byte> Bytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

std::vector<std::string> Names(const NameList& list) { return {list.begin(), list.end()}; }

// Each lump has eight bytes in the header from byte 8 on, offset first, both little-endian. Lump 5
// therefore has its offset at 8 + 5 * 8 = 48 and its length at 52. Negative values are stored as
// the low 32 bits of their two's complement.
void SetLump(std::string& file, int index, std::int64_t offset, std::int64_t length) {
    for (int i = 0; i < 4; ++i) {
        file[8 + index * 8 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
        file[12 + index * 8 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
}

std::uint32_t LumpField(const std::string& file, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(file[at + i]);
    return v;
}

TEST(CompiledMapReader, TexturesAndKeysFromAWellFormedMap) {
    CompiledMap map;
    map.version = 12345;  // never examined
    map.textureNames = {"city/wall1", "City/WALL1", "test/num_0", std::string(32, 'x'), ""};
    map.entityText = "{\n\"classname\" \"worldspawn\"\n\"sky\" \"night\"\n\"sky\" \"day\"\n}\n{\n"
                     "\"noise\" \"amb/wind\"\n}\n{\n\"noise\" \"amb/wind\"\n\"noise\" \"\"\n}\n";
    map.trailingData = "extra data after the lumps is fine";
    MapResourceSet found;
    ASSERT_EQ(ParseCompiledMap(Bytes(map.bytes()), found), CompiledMapStatus::Ok);
    EXPECT_EQ(found.sky, "night");
    // The lists come out sorted, not in order of addition, and without repeats: the two wall names
    // differ only in letter case, so one is left. Empty names survive, as an empty sound and as
    // the texture .tga.
    EXPECT_EQ(Names(found.sounds), (std::vector<std::string>{"", "amb/wind"}));
    EXPECT_EQ(Names(found.textures),
              (std::vector<std::string>{".tga", "city/wall1.tga", "test/num_0.tga", std::string(32, 'x') + ".tga"}));
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct EntityCase {
    const char* name;
    std::string text;
    std::string sky;
    std::vector<std::string> sounds;
};

class EntityLines : public ::testing::TestWithParam<EntityCase> {};

TEST_P(EntityLines, SkyAndNoiseFollowTheLineRules) {
    CompiledMap map;
    map.entityText = GetParam().text;
    MapResourceSet found;
    ASSERT_EQ(ParseCompiledMap(Bytes(map.bytes()), found), CompiledMapStatus::Ok);
    EXPECT_EQ(found.sky, GetParam().sky);
    EXPECT_EQ(Names(found.sounds), GetParam().sounds);
}

// A value starts at a fixed index for its key, 7 for sky and 9 for noise, and ends at the next
// quote or the line's end. In the classname line, index 7 falls inside the word classname, so the
// sky reads as ame. A line shorter than the index gives an empty value. The zero-byte case passes
// explicit lengths, because a plain literal would stop at the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntityLines,
    ::testing::Values(
        EntityCase{"LastLineWithoutLfIsIgnored", "\"noise\" \"a\"\n\"sky\" \"x\"", "", {"a"}},
        EntityCase{"CrLfEndsKeepTheValues", "\"sky\" \"dusk\"\r\n\"noise\" \"b\"\r\n", "dusk", {"b"}},
        EntityCase{"EmptySkyLetsALaterOneSetIt", "\"sky\" \"\"\n\"sky\" \"late\"\n", "late", {}},
        EntityCase{"OtherLetterCaseIsNotAKey", "\"Sky\" \"x\"\n\"NOISE\" \"y\"\n", "", {}},
        EntityCase{"KeyAnywhereValueAtFixedPosition", "\"classname\" \"x\" \"sky\" \"abc\"\n", "ame", {}},
        EntityCase{"ZeroByteIsPartOfTheLine", std::string("\"noise\" \"a\0b\"\n", 14), "", {std::string("a\0b", 3)}},
        EntityCase{"ShortKeyLineGivesEmptyValue", "\"sky\"\n\"noise\"\n", "", {""}},
        EntityCase{"NoClosingQuoteStaysInTheLine", "\"sky\" \"open\n", "open", {}}),
    [](const auto& info) { return info.param.name; });

TEST(CompiledMapReader, TextureLumpLengthIsCountedInWholeRecords) {
    // Division by 76 drops the rest: 100 gives 1, 75 gives 0 and 152 gives 2. The file holds three
    // records, 228 bytes, so none of these lengths runs past its end and the status stays Ok.
    for (auto [length, expected] : {std::pair{100u, 1u}, {0u, 0u}, {75u, 0u}, {152u, 2u}}) {
        CompiledMap map;
        map.textureNames = {"a", "b", "c"};
        std::string file = map.bytes();
        SetLump(file, 5, LumpField(file, 48), length);
        MapResourceSet found;
        EXPECT_EQ(ParseCompiledMap(Bytes(file), found), CompiledMapStatus::Ok) << length;
        EXPECT_EQ(found.textures.size(), expected) << length;
    }
}

TEST(CompiledMapReader, BadMagicIsInvalidAndLeavesNothing) {
    std::string file = CompiledMap{}.bytes();
    file[0] = 'V';
    MapResourceSet found;
    // A leftover value shows that the reader clears the result even when it refuses the file.
    found.sky = "stale";
    EXPECT_EQ(ParseCompiledMap(Bytes(file), found), CompiledMapStatus::InvalidMagic);
    EXPECT_TRUE(found.sky.empty());
}

TEST(CompiledMapReader, HostileLumpsNeverReadOutsideTheFile) {
    CompiledMap map;
    map.textureNames = {"first", "second"};
    map.entityText = "\"sky\" \"s\"\n";
    const std::string good = map.bytes();
    const auto texOffset = LumpField(good, 48);

    // The textures field is the count still expected beside the error. The first case claims 1000
    // records where two exist, so two are kept. In the texture cases the entity lump is intact,
    // yet the sky must stay empty.
    struct Case {
        const char* name;
        int lump;
        std::int64_t offset, length;
        std::size_t textures;
    } cases[] = {
        {"texture lump past the end keeps whole records", 5, texOffset, 76 * 1000, 2},
        {"huge texture length", 5, texOffset, 0xFFFFFFFFll, 2},
        {"texture offset past the end", 5, 1 << 30, 76, 0},
        {"negative texture offset", 5, -76, 76, 0},
        {"negative entity length", 0, 160, -1, 2},
        {"huge entity length", 0, 160, 0x7FFFFFFF, 2},
        {"negative entity offset", 0, -4, 10, 2},
    };
    for (const auto& c : cases) {
        std::string file = good;
        SetLump(file, c.lump, c.offset, c.length);
        MapResourceSet found;
        EXPECT_EQ(ParseCompiledMap(Bytes(file), found), CompiledMapStatus::IoError) << c.name;
        EXPECT_EQ(found.textures.size(), c.textures) << c.name;
        EXPECT_TRUE(found.sky.empty()) << c.name;
    }
}

TEST(CompiledMapReader, TruncatedAndRandomFilesAreRefusedWithoutCrashing) {
    CompiledMap small;
    small.textureNames = {"a"};
    small.entityText = "\"sky\" \"s\"\n";
    const std::string good = small.bytes();
    for (std::size_t size : {0, 3, 4, 100, 159}) {
        MapResourceSet found;
        EXPECT_NE(ParseCompiledMap(Bytes(good.substr(0, size)), found), CompiledMapStatus::Ok) << size;
    }
    // The fixed seed repeats the same damage on each run. The status goes unchecked, as a damaged
    // file may still parse; the bound below holds because a texture record takes 76 bytes.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string file = good;
        for (int flips = 0; flips < 8; ++flips) file[random() % file.size()] = static_cast<char>(random());
        MapResourceSet found;
        ParseCompiledMap(Bytes(file), found);  // must stay within the bytes (run under ASan in fuzz builds)
        EXPECT_LE(found.textures.size(), file.size() / 76);
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
// A sparse file of gigabytes whose lumps claim what the file holds, read
// under a memory limit far below those claims: the reader takes the
// texture records in pieces, declines the entity text as too long, and
// says "File I/O error." as for any read failure, where allocating the
// claims would end the whole program.
TEST(CompiledMapReader, LumpsOfGigabytesAreDeclinedOrReadInPiecesUnderAMemoryLimit) {
    test::TempDir dir;
    // The file really is as long as the lumps claim, so a check against its size cannot refuse
    // them, and 512 MiB of textures is twice the memory limit. The unwritten part reads as zeros,
    // so the records have empty names and fold into one .tga.
    constexpr std::int64_t kTextures = 512ll << 20;
    constexpr std::int64_t kEntities = 0x7FFFFFFF;
    std::string header = CompiledMap{}.bytes().substr(0, 160);
    SetLump(header, 5, 160, kTextures);
    SetLump(header, 0, 160 + kTextures, kEntities);
    const auto path = dir / "sparse.bsp";
    mapgen::WriteFile(path, header);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(160 + kTextures + kEntities));

    // The limit would stay on the whole test program, so a child process takes it. The child
    // leaves by _exit, which skips destructors and exit handlers and so leaves the temporary
    // folder to the parent. Exit code 1 means a wrong result, 3 that the limit could not be set.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{256u << 20, 256u << 20};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        try {
            test::RecordingMessages messages;
            MapResourceSet found;
            ReadCompiledMap(path, found, messages);
            const bool told = messages.messages.size() == 1 && messages.messages[0].text == kFileIoErrorMessage;
            ::_exit(told && Names(found.textures) == std::vector<std::string>{".tga"} ? 0 : 1);
        } catch (...) {
            ::_exit(2);  // out of memory: the claim was allocated
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

TEST(CompiledMapReader, FileReaderReportsEachFailureOnce) {
    test::TempDir dir;
    std::string bad = CompiledMap{}.bytes();
    bad[1] = 'X';
    mapgen::WriteFile(dir / "bad.bsp", bad);
    // Five bytes with a good start but no full header, so this counts as a read failure and not as
    // a bad magic.
    mapgen::WriteFile(dir / "short.bsp", "IBSP\x26");
    CompiledMap good;
    good.textureNames = {"rock"};
    good.entityText = "\"sky\" \"red\"\n";
    mapgen::WriteFile(dir / "good.bsp", good.bytes());

    for (auto [file, message] : {std::pair{"bad.bsp", kInvalidBspMessage}, {"short.bsp", kFileIoErrorMessage},
                                 {"absent.bsp", kFileIoErrorMessage}}) {
        test::RecordingMessages messages;
        MapResourceSet found;
        ReadCompiledMap(dir / file, found, messages);
        ASSERT_EQ(messages.messages.size(), 1u) << file;
        EXPECT_EQ(messages.messages[0].text, message) << file;
        EXPECT_EQ(messages.messages[0].kind, MessageKind::Error);
        EXPECT_EQ(messages.messages[0].concerning, (dir / file).string());
    }
    test::RecordingMessages messages;
    MapResourceSet found;
    ReadCompiledMap(dir / "good.bsp", found, messages);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(found.sky, "red");
    EXPECT_EQ(Names(found.textures), std::vector<std::string>{"rock.tga"});
}

}  // namespace
}  // namespace orbx
