/*
 * Checks the reader of PACK directories and the stock lists that game archives give to a scan.
 * Readings builds good archives and damaged copies, most of them patched with PutU32, and Read
 * turns each into a PakDirectory with either names or an error. The later tests write archives
 * into a temporary folder, where ReadGameArchives gathers them and ReadArchiveStockForScan also
 * heeds the settings file. The archive header is 12 bytes and a directory entry 64: a name of 56,
 * then offset and length.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "analysis/game_archives.h"
#include "analysis/pak_archive.h"
#include "analysis/scan.h"
#include "analysis/stock_lists.h"
#include "demo/mapgen.h"
#include "tests/support/recorders.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

using mapgen::PakArchive;

// Overwrites four bytes in place, lowest first, so at + 4 must not exceed the size. In the header,
// byte 4 starts the directory's offset and byte 8 its length.
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

PakDirectory Read(const std::string& bytes) {
    SpanSource source(std::as_bytes(std::span(bytes.data(), bytes.size())));
    return ReadPakDirectory(source);
}

// A good archive of two files, its directory at the end.
std::string TwoFiles() { return PakArchive({{"textures/e1/wall.tga", "WALL"}, {"sound/world/amb1.wav", "RIFF"}}); }
// Twelve header bytes and two contents of four bytes put the directory at byte 20; with two
// entries of 64 the file is 148 bytes long. The damaged copies below count on this layout.
constexpr std::size_t kDirectoryAt = 12 + 8;

struct Reading {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;  // when read
    const char* error;               // when refused: the reason's text
};

std::vector<Reading> Readings() {
    std::vector<Reading> readings;
    readings.push_back({"good", TwoFiles(), {"textures/e1/wall.tga", "sound/world/amb1.wav"}, ""});
    readings.push_back({"no entries", PakArchive({}), {}, ""});
    readings.push_back({"empty file", "", {}, "the file is empty"});
    readings.push_back({"truncated header", std::string("PACK\x0c\0\0", 7), {}, "too short for an archive header (7 bytes)"});
    // The explicit length keeps the zero bytes and gives a full 12-byte header, so the refusal
    // must come from the magic.
    readings.push_back({"not PACK", std::string("PKZIP\0\0\0\0\0\0\0", 12), {}, "not a PACK archive"});
    std::string pastEnd = TwoFiles();
    // The directory now starts at 148 - 64 = 84 and still claims 128 bytes, so it would end at
    // 212.
    PutU32(pastEnd, 4, static_cast<std::uint32_t>(pastEnd.size() - 64));
    readings.push_back({"directory past the end", pastEnd, {}, "runs past the end of the file"});
    std::string ragged = TwoFiles();
    // 100 bytes from byte 20 still lie inside the file, so only the rule of whole entries is
    // broken.
    PutU32(ragged, 8, 100);
    readings.push_back({"length not a multiple of 64", ragged, {}, "is not a whole number of entries"});
    std::string negative = TwoFiles();
    PutU32(negative, 4, 0xFFFFFFF0u);
    readings.push_back({"negative directory offset", negative, {}, "offset or length is negative"});
    std::string huge = TwoFiles();
    // A multiple of 64, so the length passes as whole entries and fails on the file's end.
    PutU32(huge, 8, 0x7FFFFFC0u);
    readings.push_back({"huge directory length", huge, {}, "runs past the end of the file"});
    std::string entryNegative = TwoFiles();
    // This is the length field of the second entry, at 20 + 64 + 60 = 144; messages count entries
    // from 1.
    PutU32(entryNegative, kDirectoryAt + 64 + 60, 0x80000000u);
    readings.push_back({"negative entry length", entryNegative, {}, "entry 2 has a negative offset or length"});
    std::string entryPast = TwoFiles();
    // Entry 1 keeps its length of 4 but now starts at 148, the very end of the file.
    PutU32(entryPast, kDirectoryAt + 56, static_cast<std::uint32_t>(entryPast.size()));
    readings.push_back({"entry past the end", entryPast, {}, "entry 1 (4 bytes at"});
    std::string unended = TwoFiles();
    std::memset(unended.data() + kDirectoryAt, 'a', 56);
    readings.push_back({"name without zero byte", unended, {}, "entry 1 has a name with no zero byte"});
    // Names are names: nothing is opened by them.
    readings.push_back({"climbing and absolute names",
                        PakArchive({{"../../etc/passwd", "x"}, {"/textures/abs.tga", "y"}, {"textures\\e1\\b.tga", "z"}}),
                        {"../../etc/passwd", "/textures/abs.tga", "textures\\e1\\b.tga"},
                        ""});
    return readings;
}

TEST(PakArchive, ReadsOrRefusesEachArchiveWithItsReason) {
    for (const Reading& reading : Readings()) {
        SCOPED_TRACE(reading.what);
        const PakDirectory directory = Read(reading.bytes);
        // An empty text marks an archive that must be read, so the pointer itself must not be
        // null.
        if (*reading.error == '\0') {
            EXPECT_EQ(directory.error, "");
            EXPECT_EQ(directory.names, reading.names);
        } else {
            EXPECT_NE(directory.error.find(reading.error), std::string::npos) << directory.error;
            EXPECT_TRUE(directory.names.empty());
        }
    }
}

TEST(PakArchive, TwoHundredThousandEntriesAreRead) {
    std::vector<mapgen::PakFile> files;
    for (int i = 0; i < 200000; ++i) files.push_back({"textures/set" + std::to_string(i % 100) + "/t" + std::to_string(i) + ".tga", ""});
    const PakDirectory directory = Read(PakArchive(files));
    ASSERT_EQ(directory.error, "");
    ASSERT_EQ(directory.names.size(), 200000u);
    EXPECT_EQ(directory.names.back(), "textures/set99/t199999.tga");
}

TEST(GameArchives, EveryArchiveOfMainIsReadInNameOrderAndABadOneIsToldAndSkipped) {
    test::TempDir dir;
    mapgen::WriteFile(dir / "main/PAK1.PAK", PakArchive({{"sound/World/Amb1.wav", ""}, {"env/nightbk.tga", ""}}));
    mapgen::WriteFile(dir / "main/pak0.pak", PakArchive({{"textures\\E1\\Wall.tga", ""}, {"maps/dm1.bsp", ""}}));
    mapgen::WriteFile(dir / "main/pak2.pak", "PACK");
    mapgen::WriteFile(dir / "main/notes.txt", "");
    test::RecordingMessages messages;
    bool failed = false;
    const GameArchiveStock stock = ReadGameArchives(dir.path(), messages, &failed);
    // Byte order would put PAK1.PAK first, as capitals sort before small letters; the order here
    // ignores case.
    EXPECT_EQ(stock.archives, (std::vector<std::string>{"pak0.pak", "PAK1.PAK"}));
    // Two from each good archive: the map counts as an entry though it is no texture, sound or
    // sky.
    EXPECT_EQ(stock.entries, 4u);
    EXPECT_TRUE(failed);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].kind, MessageKind::Warning);
    EXPECT_EQ(messages.messages[0].concerning, (dir / "main/pak2.pak").string());
    EXPECT_NE(messages.messages[0].text.find("too short for an archive header"), std::string::npos);
    // As the game finds them: case ignored, "\" and "/" alike.
    EXPECT_TRUE(stock.textures.contains("e1/wall.tga"));
    EXPECT_TRUE(stock.textures.contains("E1\\WALL.TGA"));
    EXPECT_TRUE(stock.sounds.contains("world/amb1.wav"));
    // The sky's name comes from env/nightbk.tga without the folder, the face ending bk and the
    // extension.
    EXPECT_TRUE(stock.skys.contains("NIGHT"));
    EXPECT_FALSE(stock.textures.contains("maps/dm1.bsp"));
    EXPECT_FALSE(stock.textures.contains("e1/wall"));
}

TEST(GameArchives, CountAsStockInTheScanUnlessTheSettingsSayOtherwise) {
    test::TempDir dir;
    const auto install = dir / "install";
    mapgen::WriteFile(install / "main/pak0.pak",
                      PakArchive({{"textures/e1/wall.tga", ""}, {"sound/world/amb1.wav", ""}, {"env/nightup.tga", ""}}));
    MapResourceSet resources;
    resources.sky = "night";
    resources.textures.add("E1/Wall.tga");
    resources.textures.add("own/floor.tga");
    resources.sounds.add("world/amb1");
    resources.sounds.add("own/drip");
    test::RecordingMessages messages;

    for (const bool useArchives : {true, false}) {
        SCOPED_TRACE(useArchives);
        // The settings file is written afresh in each round; an empty one leaves the archives in
        // use.
        mapgen::WriteFile(dir / "orbx.ini", useArchives ? "" : "[Stock]\r\nUseGameArchives=0\r\n");
        StockLists stock;
        ReadArchiveStockForScan(dir.path(), install, stock, messages);
        PackageList list;
        AddResourceEntries(resources, stock, ScanSwitches{}, list);
        std::vector<std::string> entries(list.begin(), list.end());
        // The archive holds one face of the sky, nightup.tga, and that is enough for the whole sky
        // to count as stock. The sound world/amb1 matches although it was added without .wav.
        if (useArchives)
            EXPECT_EQ(entries, (std::vector<std::string>{"/main/sound/own/drip.wav", "/main/textures/own/floor.tga"}));
        else
            EXPECT_EQ(entries.size(), 10u);  // six faces, two textures, two sounds
    }
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace orbx
