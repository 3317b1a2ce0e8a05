/*
 * Builds ZIP archives in memory, reads their directory with ReadZipArchive and unpacks entries
 * with ExtractEntry into a sink that keeps the output for comparison. The damage tests overwrite
 * bytes at offsets counted back from the end of the file, so they depend on the fixtures having a
 * 22-byte end record without a comment and, before it, one 46-byte directory header plus a
 * five-letter name. The second argument of ReadZipArchive is the length of the bytes in front of
 * the archive and has to match the prefix given to BuildZip. The last test puts program image,
 * header and archive together and reads them with ReadPayload.
 */
#include <gtest/gtest.h>

#include <functional>

#include "sfx/core/payload.h"
#include "sfx/core/zip_reader.h"
#include "sfx/tests/fixtures.h"

namespace orbx::sfx {
namespace {

using test::BuildZip;
using test::Bytes;
using test::FixtureEntry;
using test::ToBytes;

// Keeps what ExtractEntry delivers, and can play a full disk or a cancelling user by refusing data
// past limit.
class StringSink : public ByteSink {
public:
    bool Write(std::span<const std::byte> chunk) override {
        // Checked before appending, so a refused chunk leaves data as it was and data never grows
        // past limit.
        if (data.size() + chunk.size() > limit) return false;
        data.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
    }
    std::string data;
    std::size_t limit = SIZE_MAX;
};

std::string Repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The order matters: ReadsEntriesBehindDataInFront looks up index 2 for its flag and index 3 for
// being a directory. The third value is the ZIP method, 0 for stored and 8 for deflated.
const std::vector<FixtureEntry>& SampleEntries() {
    static const std::vector<FixtureEntry> entries = {
        {"main/maps/dm1.bsp", Repeated("IBSP lump data ", 5000), 8},
        {"main/env/nightbk.tga", "stored bytes\x00\x01\x02", 0},
        {"main/sound/amb/wind.wav", Repeated("RIFF", 3000), 8, true},
        {"main/textures/", "", 0},
        {"empty.txt", "", 8},
    };
    return entries;
}

// The file must be the same bytes the archive was read from, because the entries only hold
// positions in it. A failed ASSERT here leaves this helper but not the calling test.
void ExpectSampleContents(std::span<const std::byte> file, const ZipArchive& archive) {
    // Has to stop here on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(archive.entries.size(), SampleEntries().size());
    for (std::size_t i = 0; i < archive.entries.size(); ++i) {
        const ZipEntry& entry = archive.entries[i];
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.name, SampleEntries()[i].name);
        StringSink sink;
        const ExtractResult r = ExtractEntry(file, entry, sink);
        EXPECT_EQ(r.status, ExtractStatus::Ok) << r.message;
        EXPECT_EQ(sink.data, SampleEntries()[i].data);
    }
}

TEST(ZipArchive, ReadsEntriesBehindDataInFront) {
    const Bytes prefix = ToBytes(Repeated("stub and header ", 100));
    // The prefix is 1600 bytes long, so the first entry's stored offset is 1600 in one form and 0
    // in the other. The reader has to find the same data from both.
    for (bool shifted : {true, false}) {
        SCOPED_TRACE(shifted ? "offsets counted from the start of the file" : "plain concatenation");
        const Bytes file = BuildZip(SampleEntries(), prefix, shifted);
        const ArchiveResult r = ReadZipArchive(file, prefix.size());
        ASSERT_TRUE(r.archive) << r.error;
        EXPECT_TRUE(r.archive->entries[3].is_directory());
        // Bit 3 says that CRC and sizes follow the data instead of standing in the local header,
        // so this entry shows that the reader copes with that layout.
        EXPECT_TRUE(r.archive->entries[2].flags & 0x0008);
        ExpectSampleContents(file, *r.archive);
    }
}

// The end record is looked for from the back of the file, where the signature inside the comment
// comes before the real one.
TEST(ZipArchive, CommentHoldingTheEndSignatureIsNotTakenForTheEndRecord) {
    const Bytes file = BuildZip(SampleEntries(), ToBytes("stub"), true, "see PK\x05\x06 here");
    const ArchiveResult r = ReadZipArchive(file, 4);
    ASSERT_TRUE(r.archive) << r.error;
    ExpectSampleContents(file, *r.archive);
}

TEST(ZipArchive, EmptyArchiveOfTheEmptyProgramForm) {
    // The packer's empty self-extracting program: one end record whose
    // directory offset is where the archive starts.
    Bytes file = ToBytes("stub+header!");
    // The record takes 4 + 8 + 4 + 4 + 2 = 22 bytes, and the text in front is 12 bytes long, which
    // is both the directory offset below and the start passed to the reader.
    test::Put32(file, 0x06054B50);
    for (int i = 0; i < 4; ++i) test::Put16(file, 0);  // disks and entry counts
    test::Put32(file, 0);                               // directory size
    test::Put32(file, 12);                              // directory offset: S + H
    test::Put16(file, 0);                               // comment length
    const ArchiveResult r = ReadZipArchive(file, 12);
    ASSERT_TRUE(r.archive) << r.error;
    EXPECT_TRUE(r.archive->entries.empty());
}

// Makes the ZIP extra field that carries a UTF-8 name beside the stored one. It holds the CRC of
// the stored name, so a reader can tell when the field belongs to some other name; a nonzero
// crc_change produces that mismatch.
std::string UnicodePathField(std::string_view stored, std::string_view utf8, std::uint32_t crc_change = 0) {
    Bytes field;
    test::Put16(field, 0x7075);
    // The size covers the version byte, the four CRC bytes and the name, but not the four bytes of
    // id and size: a 9-byte name gives 14.
    test::Put16(field, static_cast<std::uint16_t>(5 + utf8.size()));
    field.push_back(std::byte{1});
    test::Put32(field, test::Crc(stored) + crc_change);
    test::Append(field, ToBytes(utf8));
    return test::ToString(field);
}

TEST(ZipArchive, NameEncodings) {
    struct Case {
        const char* what;
        FixtureEntry entry;
        std::string name;
        bool utf8;
    };
    // The name is expected as raw bytes, with utf8 telling how to decode them. Plain ASCII reads
    // the same either way and is expected as false. In the last case the CRC is off by one, so the
    // stored name has to win over "x.wav".
    const Case cases[] = {
        {"ASCII", {"maps/dm1.bsp", "x", 0}, "maps/dm1.bsp", false},
        {"flagged UTF-8", {"caf\xC3\xA9.wav", "x", 0, false, 0x0800}, "caf\xC3\xA9.wav", true},
        {"unflagged but valid UTF-8", {"caf\xC3\xA9.wav", "x", 0}, "caf\xC3\xA9.wav", true},
        {"code page 437", {"caf\x82.wav", "x", 0}, "caf\x82.wav", false},
        {"Unicode path field", {"caf\x82.wav", "x", 0, false, 0, UnicodePathField("caf\x82.wav", "caf\xC3\xA9.wav")},
         "caf\xC3\xA9.wav", true},
        {"Unicode path field for another name", {"cafe.wav", "x", 0, false, 0, UnicodePathField("cafe.wav", "x.wav", 1)},
         "cafe.wav", false},
    };
    for (const Case& c : cases) {
        const Bytes file = BuildZip({c.entry}, ToBytes("stub"));
        const ArchiveResult r = ReadZipArchive(file, 4);
        ASSERT_TRUE(r.archive) << c.what << ": " << r.error;
        EXPECT_EQ(r.archive->entries.at(0).name, c.name) << c.what;
        EXPECT_EQ(r.archive->entries.at(0).utf8, c.utf8) << c.what;
    }
}

// Works on its own copy, so the good file can serve several cases and calls can be nested to
// change two bytes. The position is not checked and must lie inside the file.
Bytes Corrupt(Bytes file, std::size_t at, std::byte value) {
    file[at] = value;
    return file;
}

TEST(ZipArchive, DamagedDirectoryIsRefused) {
    const std::vector<FixtureEntry> one = {{"a.txt", "hello", 0}};
    const Bytes good = BuildZip(one, ToBytes("prefix"));
    const std::size_t end = good.size() - 22;
    // One directory header of 46 bytes and the five letters of "a.txt" stand right before the end
    // record.
    const std::size_t directory = end - 46 - 5;
    Bytes zip64 = good;
    // A Zip64 locator is 20 bytes long and stands directly before the end record, so it goes in at
    // the record's old position.
    zip64.insert(zip64.begin() + static_cast<std::ptrdiff_t>(end), 20, std::byte{0});
    PutU32(&zip64[end], 0x07064B50);
    // Offsets in the end record: 4 is the disk number, 8 and 10 are the two entry counts, and 15
    // is the top byte of the directory size, which 0x7F raises to about 2 GB.
    const std::pair<const char*, Bytes> cases[] = {
        {"no end record", Bytes(good.begin(), good.end() - 1)},
        {"cut inside the directory", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(directory + 10))},
        {"directory signature broken", Corrupt(good, directory, std::byte{'X'})},
        {"entry count too large for the directory", Corrupt(Corrupt(good, end + 8, std::byte{9}), end + 10, std::byte{9})},
        {"directory larger than the file", Corrupt(good, end + 15, std::byte{0x7F})},
        {"split over disks", Corrupt(good, end + 4, std::byte{1})},
        {"Zip64 locator", zip64},
    };
    for (const auto& [what, bytes] : cases) {
        const ArchiveResult r = ReadZipArchive(bytes, 6);
        EXPECT_FALSE(r.archive) << what;
        EXPECT_FALSE(r.error.empty()) << what;
    }
}

// Here the directory stays readable, so ReadZipArchive must succeed and the trouble may only show
// in ExtractEntry's status.
TEST(ZipArchive, DamagedOrUnsupportedEntriesAreReportedNotWritten) {
    const std::string text = Repeated("texture ", 2000);
    struct Case {
        const char* what;
        FixtureEntry entry;
        std::function<void(Bytes&, const ZipEntry&)> damage;
        ExtractStatus status;
    };
    // A local header has 30 fixed bytes with the name length at 26. The extra field's length is
    // not added, so this holds only for entries without one: behind "stub", the data of "a.txt"
    // starts at 4 + 30 + 5 = 39.
    auto data_at = [](const Bytes& file, const ZipEntry& e) {
        return static_cast<std::size_t>(e.local_offset + 30 + GetU16(&file[e.local_offset + 26]));
    };
    // The wrong CRC is set at offset 16 of the directory header while the local header keeps the
    // right one, so the check has to use the directory's value.
    const Case cases[] = {
        {"stored byte flipped (CRC)", {"a.txt", text, 0},
         [&](Bytes& f, const ZipEntry& e) { f[data_at(f, e) + 100] ^= std::byte{1}; }, ExtractStatus::Damaged},
        {"deflated byte flipped", {"a.txt", text, 8},
         [&](Bytes& f, const ZipEntry& e) { f[data_at(f, e) + 3] ^= std::byte{0x55}; }, ExtractStatus::Damaged},
        {"stored CRC wrong", {"a.txt", text, 0},
         [](Bytes& f, const ZipEntry&) { f[f.size() - 22 - 46 - 5 + 16] ^= std::byte{1}; }, ExtractStatus::Damaged},
        {"local header signature broken", {"a.txt", text, 8},
         [](Bytes& f, const ZipEntry& e) { f[e.local_offset] = std::byte{0}; }, ExtractStatus::Damaged},
        {"unsupported method", {"a.txt", text, 12}, nullptr, ExtractStatus::Unsupported},
        {"encrypted", {"a.txt", text, 0, false, 0x0001}, nullptr, ExtractStatus::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureEntry entry = c.entry;
        if (entry.method == 12) entry.method = 0;  // stored bytes, then relabelled below
        Bytes file = BuildZip({entry}, ToBytes("stub"));
        if (c.entry.method == 12) {
            // The method stands at offset 8 of the local header and at 10 of the directory header.
            // Both change, so the two headers still agree.
            PutU16(&file[4 + 8], 12);
            PutU16(&file[file.size() - 22 - 46 - 5 + 10], 12);
        }
        // Read once before the damage, because the damage functions need the entry's position, and
        // again afterwards so that a change in the directory reaches the entry under test.
        const ArchiveResult before = ReadZipArchive(file, 4);
        ASSERT_TRUE(before.archive) << before.error;
        if (c.damage) c.damage(file, before.archive->entries.at(0));
        const ArchiveResult r = ReadZipArchive(file, 4);
        ASSERT_TRUE(r.archive) << r.error;
        const ZipEntry& e = r.archive->entries.at(0);
        StringSink sink;
        const ExtractResult result = ExtractEntry(file, e, sink);
        EXPECT_EQ(result.status, c.status) << result.message;
        EXPECT_FALSE(result.message.empty());
    }
}

TEST(ZipArchive, SizesAreEnforced) {
    const std::string text = Repeated("sound ", 4000);
    const Bytes file = BuildZip({{"a.wav", text, 8}}, ToBytes("stub"));
    // Copied out, because the result it comes from is gone at the end of this statement. The file
    // stays good; only the copies below lie about sizes.
    const ZipEntry real = ReadZipArchive(file, 4).archive->entries.at(0);

    ZipEntry understated = real;  // a bomb declares less than it inflates to
    understated.size = 100;
    ZipEntry overstated = real;
    overstated.size = text.size() + 1;
    ZipEntry truncated = real;    // compressed data running past the end of the file
    truncated.compressed_size = file.size();
    for (const ZipEntry& e : {understated, overstated, truncated}) {
        StringSink sink;
        EXPECT_EQ(ExtractEntry(file, e, sink).status, ExtractStatus::Damaged);
        // Even a failing entry may not hand over more than it declares: at most 100 bytes for the
        // understated one, though the data inflates to 24000.
        EXPECT_LE(sink.data.size(), e.size);
    }
}

TEST(ZipArchive, SinkCanStopTheExtraction) {
    const Bytes file = BuildZip({{"a.bin", Repeated("x", 300000), 8}}, ToBytes("stub"));
    StringSink sink;
    // The data itself is good, so the sink's refusal is the only cause to end early, and it must
    // come back as Stopped rather than Damaged.
    sink.limit = 1000;
    EXPECT_EQ(ExtractEntry(file, ReadZipArchive(file, 4).archive->entries.at(0), sink).status,
              ExtractStatus::Stopped);
}

TEST(Payload, ProgramHeaderAndArchiveTogether) {
    // The single section ends at 0x200 + 0x200 = 0x400, which is also the image's size, so the
    // header appended next starts exactly where the program ends.
    Bytes image = test::BuildImage({{0x200, 0x200}}, 0x400);
    SfxHeader header;
    header.caption = "Install Dravik Map";
    header.flags = kFlagOverwriteNever;
    const Bytes header_bytes = test::EncodeHeader(header);
    test::Append(image, header_bytes);
    const Bytes file = BuildZip(SampleEntries(), image);

    const PayloadResult r = ReadPayload(file);
    ASSERT_TRUE(r.payload) << r.error;
    EXPECT_EQ(r.payload->stub_length, 0x400u);
    EXPECT_EQ(r.payload->header_length, header_bytes.size());
    EXPECT_EQ(r.payload->header.caption, "Install Dravik Map");
    EXPECT_EQ(r.payload->header.overwrite(), Overwrite::Never);
    ExpectSampleContents(file, r.payload->archive);

    // Without the header the program has nothing to extract.
    const Bytes bare = BuildZip(SampleEntries(), test::BuildImage({{0x200, 0x200}}, 0x400));
    // The archive itself is good here, so the error has to name the header as the missing piece.
    const PayloadResult missing = ReadPayload(bare);
    EXPECT_FALSE(missing.payload);
    EXPECT_NE(missing.error.find("header"), std::string::npos) << missing.error;
}

}  // namespace
}  // namespace orbx::sfx
