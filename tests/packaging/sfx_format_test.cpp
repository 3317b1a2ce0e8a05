/*
 * Checks three pieces of the self-extractor format on bytes built in memory: the header placed
 * between stub and archive, the search for a zip end record, and the search for the icon image
 * inside a stub. Header tests compare whole byte lists or read the texts back in order. The search
 * tests run tables of small made-up files, in which a known position, or a refusal, is expected.
 * EndRecordBytes and test::MakeStub supply the valid starting points that single cases then extend
 * or damage.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/byte_reader.h"
#include "packaging/sfx_format.h"
#include "zip/zip_records.h"
#include "support.h"

namespace orbx {
namespace {

// The empty case is kept away from memcpy, since an empty vector's data() may be null and memcpy
// must not get a null pointer even for zero bytes.
std::vector<std::byte> Bytes(const std::string& s) {
    std::vector<std::byte> out(s.size());
    if (!s.empty()) std::memcpy(out.data(), s.data(), s.size());
    return out;
}

// Turns bytes into numbers, so that expected lists can be plain literals and a failed comparison
// prints readable values.
std::vector<int> Ints(const std::vector<std::byte>& bytes) {
    std::vector<int> out;
    for (auto b : bytes) out.push_back(static_cast<int>(b));
    return out;
}

TEST(SfxHeader, EmptyTextsGiveTwelveBytesWithTheModeFlag) {
    const std::pair<SfxOverwriteMode, int> modes[] = {
        {SfxOverwriteMode::Confirm, 0x00}, {SfxOverwriteMode::Always, 0x08}, {SfxOverwriteMode::Never, 0x10}};
    for (const auto& [mode, flag] : modes) {
        const auto header = BuildSfxHeader("", "", "", "", SfxFlags(SfxOptions{}, mode));
        // The twelve bytes are "MPV", the flags, the bytes 0 and 1, the total length in two bytes
        // with the low one first, and one zero length byte for each of the four texts.
        EXPECT_EQ(Ints(header), (std::vector<int>{0x4D, 0x50, 0x56, flag, 0, 1, 12, 0, 0, 0, 0, 0}));
    }
}

TEST(SfxHeader, FiveCharacterCaptionWithAlways) {
    const auto header = BuildSfxHeader("Hello", "", "", "", SfxFlags(SfxOptions{}, SfxOverwriteMode::Always));
    // 12 fixed bytes and 5 characters make 17, rounded up to 20, which is 0x14. The six zeros at
    // the end are the lengths of the three empty texts and three bytes of padding.
    EXPECT_EQ(Ints(header), (std::vector<int>{0x4D, 0x50, 0x56, 0x08, 0x00, 0x01, 0x14, 0x00, 0x05, 'H', 'e', 'l',
                                              'l', 'o', 0, 0, 0, 0, 0, 0}));
}

TEST(SfxHeader, TextsInOrderAndLengthRoundedToFour) {
    const auto header = BuildSfxHeader(std::string(255, 'c'), "", "", "", 0);
    // 12 + 255 = 267, rounded up to 268. That no longer fits in one byte, so both bytes of the
    // length field are in use.
    EXPECT_EQ(header.size(), 268u);
    EXPECT_EQ(GetU16(header.data() + 6), 268);
    const auto mixed = BuildSfxHeader("ab", "d", "run|><x", std::string("\x02msg"), 0);
    ByteReader in(mixed);
    // The texts begin at byte 8, each behind a length byte of its own.
    in.seek(8);
    EXPECT_EQ(in.text(in.u8()), "ab");
    EXPECT_EQ(in.text(in.u8()), "d");
    EXPECT_EQ(in.text(in.u8()), "run|><x");
    EXPECT_EQ(in.text(in.u8()), "\x02msg");
    EXPECT_EQ(mixed.size(), 28u);  // 12 + 14 = 26, rounded up
}

TEST(SfxHeader, FlagBitsFollowTheOptions) {
    SfxOptions all;
    // checkSize is switched off while the other five are switched on, and six bits are expected:
    // its bit stands for leaving the check out. Bits 8 and 16 belong to the overwrite mode.
    all.askCmdLine = all.askFiles = all.hideOverwriteBox = all.autoRun = all.noSuccessMsg = true;
    all.checkSize = false;
    EXPECT_EQ(SfxFlags(all, SfxOverwriteMode::Confirm), 1 | 2 | 4 | 32 | 64 | 128);
    EXPECT_EQ(SfxFlags(SfxOptions{}, SfxOverwriteMode::Never), 16);
}

// An end record with the given comment and directory offset.
std::string EndRecordBytes(std::uint32_t directoryOffset, const std::string& comment, std::uint16_t entries = 0) {
    // The fixed part of an end record is 22 bytes. Both entry counts, at 8 and 10, get the same
    // value, and fields not set here, such as the directory size, stay zero. The comment length
    // has 16 bits, so 65535 characters is the most it can state.
    std::string record(22, '\0');
    auto* p = reinterpret_cast<std::byte*>(record.data());
    PutU32(p, zip::kEndRecordSignature);
    PutU16(p + 8, entries);
    PutU16(p + 10, entries);
    PutU32(p + 16, directoryOffset);
    PutU16(p + 20, static_cast<std::uint16_t>(comment.size()));
    return record + comment;
}

TEST(EndRecordSearch, FindsTheRecordAndItsLogicalEnd) {
    struct Case {
        const char* what;
        std::string file;
        bool found;
        std::uint64_t position;
        std::uint64_t logicalLength;
        bool dataAfterEnd;
    };
    const std::string body(100, 'x');
    // Zero padding is forgiven only when it fills the file to a multiple of 512: 390 + 22 + 100 =
    // 512 passes, while 100 + 22 + 10 = 132 counts as data after the end. The logical length stops
    // behind the comment in either case.
    const Case cases[] = {
        {"last 22 bytes", body + EndRecordBytes(7, ""), true, 100, 122, false},
        {"with a comment", body + EndRecordBytes(7, "hello"), true, 100, 127, false},
        {"data after the end", body + EndRecordBytes(7, "") + "junk", true, 100, 122, true},
        {"zero padding to 512", std::string(390, 'x') + EndRecordBytes(7, "") + std::string(100, '\0'), true, 390, 412,
         false},
        {"non-zero padding to 512", std::string(390, 'x') + EndRecordBytes(7, "") + std::string(99, '\0') + "z", true,
         390, 412, true},
        {"zeros, but not to a multiple of 512", body + EndRecordBytes(7, "") + std::string(10, '\0'), true, 100, 122,
         true},
        {"no record", std::string(500, 'x'), false, 0, 0, false},
        {"too short", std::string(21, 'x'), false, 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto bytes = Bytes(c.file);
        SpanSource file(bytes);
        const auto where = zip::FindEndRecord(file);
        ASSERT_EQ(where.has_value(), c.found) << c.what;
        if (!where) continue;
        EXPECT_EQ(where->position, c.position) << c.what;
        EXPECT_EQ(where->logicalLength, c.logicalLength) << c.what;
        EXPECT_EQ(zip::HasDataAfterEnd(file, *where), c.dataAfterEnd) << c.what;
        // The 7 was put in by EndRecordBytes, so finding it shows that the fields were read from
        // the right place.
        EXPECT_EQ(where->record.directoryOffset, 7u) << c.what;
    }
}

TEST(EndRecordSearch, LooksNoFurtherBackThanTheLongestComment) {
    // A record whose comment runs to the end is found at the edge of the
    // search span, and no further back.
    const std::string comment(65535, 'c');
    // The file is 22 + 65535 = 65557 bytes long, with the record at its very start.
    const std::string atEdge = EndRecordBytes(3, comment);
    auto bytes = Bytes(atEdge);
    SpanSource edge(bytes);
    auto where = zip::FindEndRecord(edge);
    ASSERT_TRUE(where);
    EXPECT_EQ(where->position, 0u);

    // One byte more follows the record than a comment can hold, so the record lies just outside
    // the search span.
    const std::string beyond = EndRecordBytes(3, "") + std::string(65536, 'x');
    bytes = Bytes(beyond);
    SpanSource far(bytes);
    EXPECT_FALSE(zip::FindEndRecord(far));
}

TEST(StubIcon, FindsTheImageOfIconOneInA32BitAndA64BitProgram) {
    for (const bool is64Bit : {false, true}) {
        const auto stub = Bytes(test::MakeStub(true, 744, is64Bit));
        EXPECT_EQ(FindStubIconImage(stub), test::kStubIconPosition) << (is64Bit ? "64-bit" : "32-bit");
    }
}

TEST(StubIcon, RefusesWhatIsNotAStubWithTheImage) {
    // The resource section's root directory starts at 0x200 with a 16-byte header; its first entry
    // follows. The top bit of the entry's first field marks a name instead of a number.
    auto named = test::MakeStub(true);
    // Make the type entry a named one: it must be passed over.
    named[0x200 + 16 + 3] = static_cast<char>(0x80);
    // The second directory is at 0x18 in the section, and its entry's target field 20 bytes
    // further on. Clearing the low three bytes leaves the top byte, which marks a subdirectory, so
    // the target becomes directory 0. A search that follows links without limit would not end.
    auto cyclic = test::MakeStub(true);
    // The ID 1 entry leads back to the root directory.
    cyclic[0x200 + 0x18 + 20] = 0;
    cyclic[0x200 + 0x18 + 21] = 0;
    cyclic[0x200 + 0x18 + 22] = 0;
    auto noPe = test::MakeStub(true);
    // Position 0x41 is the "E" of the "PE" signature.
    noPe[0x41] = 'X';
    auto outside = test::MakeStub(true);
    outside[0x40 + 136 + 1] = 0x20;  // directory address 0x2000, past the section
    const std::pair<const char*, std::string> cases[] = {
        {"no .rsrc section", test::MakeStub(false)},
        {"image of another size", test::MakeStub(true, 745)},
        {"named type entry", named},
        {"cyclic directories", cyclic},
        {"no PE signature", noPe},
        {"not MZ", "ZM" + test::MakeStub(true).substr(2)},
        {"directory outside the section", outside},
        {"truncated", test::MakeStub(true).substr(0, 0x210)},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(FindStubIconImage(Bytes(bytes))) << what;
}

}  // namespace
}  // namespace orbx
