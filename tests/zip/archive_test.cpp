/*
 * Builds zip archives in memory, reads their directory and unpacks the entries into a string, for
 * sound archives as well as damaged and unsupported ones. Most tests follow one path: BuildZip
 * makes the bytes behind a prefix that stands for the program, ReadZipArchive gets them with the
 * prefix length and returns the entries, and ExtractEntry writes an entry to a StringSink. Damage
 * is made by patching bytes at offsets counted back from the end, which works only because those
 * archives carry no comment. The last tests read through a small moving window and find the
 * archive behind a whole program image.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "zip/entry_name.h"
#include "zip/payload.h"
#include "zip/zip_reader.h"
#include "tests/zip/fixtures.h"

namespace orbx::zip {
namespace {

using test::BuildZip;
using test::Bytes;
using test::FixtureEntry;
using test::ToBytes;

// Collects what the extraction writes. A chunk that would pass the limit is refused whole, so the
// data never grows beyond the limit and never ends in part of a chunk. Data is only appended, so
// every extraction needs a new sink.
class StringSink : public ByteSink {
public:
    bool write(std::span<const std::byte> chunk) override {
        if (data.size() + chunk.size() > limit) return false;
        data.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
    }
    std::string data;
    // The default lets any entry through. A test lowers it to make write fail partway.
    std::size_t limit = SIZE_MAX;
};

// Repeated text deflates very well. With 5000 pieces of 15 bytes the first sample entry is 75,000
// bytes long, more than the 32 KB that deflate can look back.
std::string Repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The mix covers deflated and stored data, an entry with flag 0x0008 (sizes and CRC follow the
// data), a directory and an empty file. Tests address entries 2 and 3 by index, so new samples
// belong at the end. The list is built once and shared by reference.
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

void ExpectSampleContents(std::span<const std::byte> file, const ZipArchive& archive) {
    // The count is asserted first because the loop indexes SampleEntries by the archive's
    // positions, and an entry too many would read past its end.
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
    // The prefix is 1600 bytes long. In the shifted form the first entry's stored offset is 1600,
    // in the plain form it is 0 although the entry lies at 1600 in the file. The reader gets the
    // prefix length in both cases and has to arrive at the same file positions.
    for (bool shifted : {true, false}) {
        SCOPED_TRACE(shifted ? "offsets counted from the start of the file" : "plain concatenation");
        const Bytes file = BuildZip(SampleEntries(), prefix, shifted);
        const ArchiveResult r = ReadZipArchive(file, prefix.size());
        ASSERT_TRUE(r.archive) << r.error;
        EXPECT_TRUE(r.archive->entries[3].isDirectory());
        EXPECT_TRUE(r.archive->entries[2].flags & 0x0008);
        ExpectSampleContents(file, *r.archive);
    }
}

TEST(ZipArchive, CommentHoldingTheEndSignatureIsNotTakenForTheEndRecord) {
    // A search for the end record from the back meets the signature inside the comment first. Only
    // five bytes follow it there, while an end record needs 18 more after its signature, so the
    // reader has to go on to the real one.
    const Bytes file = BuildZip(SampleEntries(), ToBytes("stub"), true, "see PK\x05\x06 here");
    const ArchiveResult r = ReadZipArchive(file, 4);
    ASSERT_TRUE(r.archive) << r.error;
    ExpectSampleContents(file, *r.archive);
}

TEST(ZipArchive, EmptyArchiveOfTheEmptyProgramForm) {
    // The packer's empty self-extracting program: one end record whose
    // directory offset is where the archive starts.
    Bytes file = ToBytes("stub+header!");
    // The record is written field by field, 22 bytes in all. The directory offset of 12 with size
    // 0 ends exactly where this record begins, since the text in front is 12 bytes long.
    test::Put32(file, 0x06054B50);
    for (int i = 0; i < 4; ++i) test::Put16(file, 0);  // disks and entry counts
    test::Put32(file, 0);                               // directory size
    test::Put32(file, 12);                              // directory offset: S + H
    test::Put16(file, 0);                               // comment length
    const ArchiveResult r = ReadZipArchive(file, 12);
    ASSERT_TRUE(r.archive) << r.error;
    EXPECT_TRUE(r.archive->entries.empty());
}

// Makes the extra field that carries a UTF-8 name beside the stored one. It holds the CRC of the
// stored name, and a reader may use the UTF-8 name only when that CRC fits. A crcChange other than
// 0 makes a field that belongs to some other name.
std::string UnicodePathField(std::string_view stored, std::string_view utf8, std::uint32_t crcChange = 0) {
    Bytes field;
    test::Put16(field, 0x7075);
    // The length counts a version byte and a four-byte CRC before the name. The nine bytes of the
    // UTF-8 name used below give 14.
    test::Put16(field, static_cast<std::uint16_t>(5 + utf8.size()));
    field.push_back(std::byte{1});
    test::Put32(field, test::Crc(stored) + crcChange);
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
    // The byte 0x82 cannot start a UTF-8 character, so that name is kept as raw code page 437
    // bytes with utf8 false. Valid non-ASCII UTF-8 is recognised even without flag 0x0800, and
    // plain ASCII leaves utf8 false. When the CRC in the Unicode path field does not fit, the
    // field is ignored and the stored name stays.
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

// Takes the file by value, so the sound archive stays as it was for the next case and calls can be
// nested to change several bytes.
Bytes Corrupt(Bytes file, std::size_t at, std::byte value) {
    file[at] = value;
    return file;
}

TEST(ZipArchive, DamagedDirectoryIsRefused) {
    const std::vector<FixtureEntry> one = {{"a.txt", "hello", 0}};
    const Bytes good = BuildZip(one, ToBytes("prefix"));
    // The end record is 22 bytes without a comment, and a directory record is 46 bytes plus its
    // name, here the five of "a.txt".
    const std::size_t end = good.size() - 22;
    const std::size_t directory = end - 46 - 5;
    Bytes zip64 = good;
    zip64.insert(zip64.begin() + static_cast<std::ptrdiff_t>(end), 20, std::byte{0});
    PutU32(&zip64[end], 0x07064B50);
    // The entry count is stored twice, at 8 and 10 in the end record, and both are changed so that
    // they still agree. Byte 15 is the top byte of the directory size: 51 bytes (0x33) become
    // 0x7F000033, about 2 GB.
    const std::pair<const char*, Bytes> cases[] = {
        {"no end record", Bytes(good.begin(), good.end() - 1)},
        {"cut inside the directory", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(directory + 10))},
        {"directory signature broken", Corrupt(good, directory, std::byte{'X'})},
        {"entry count too large for the directory", Corrupt(Corrupt(good, end + 8, std::byte{9}), end + 10, std::byte{9})},
        {"directory larger than the file", Corrupt(good, end + 15, std::byte{0x7F})},
    };
    for (const auto& [what, bytes] : cases) {
        const ArchiveResult r = ReadZipArchive(bytes, 6);
        EXPECT_FALSE(r.archive) << what;
        EXPECT_FALSE(r.error.empty()) << what;
        EXPECT_FALSE(r.unsupported) << what;
    }
}

// Works only on files without an archive comment, where the end record is the last 22 bytes. The
// offsets used below are 4 for this disk, 6 for the directory's disk, 8 and 10 for the two entry
// counts and 20 for the comment length.
Bytes WithEndRecord(Bytes file, std::size_t offsetInRecord, std::uint16_t value) {
    PutU16(&file[file.size() - 22 + offsetInRecord], value);
    return file;
}

// Archives the stub must not extract. Damage extracts nothing and says so;
// Zip64 and split archives are valid, only not supported, and say that.
TEST(ZipArchive, ArchivesTheStubRefuses) {
    const std::vector<FixtureEntry> three = {{"a.txt", "alpha", 0}, {"b.txt", "bravo", 8}, {"c.txt", "charlie", 0}};
    const Bytes good = BuildZip(three, ToBytes("prefix"));
    ASSERT_TRUE(ReadZipArchive(good, 6).archive);

    // A whole archive stored inside another: its end record lies in the
    // outer archive's data, and fits the file when the outer one does not.
    const Bytes inner = BuildZip({{"hidden.exe", "not what the package holds", 0}});
    // inner.zip is stored with method 0, so its bytes, end record included, stand unchanged inside
    // the outer file.
    const Bytes nested = BuildZip({{"inner.zip", test::ToString(inner), 0}, {"real.txt", "the real entry", 0}},
                                  ToBytes("prefix"));
    ASSERT_TRUE(ReadZipArchive(nested, 6).archive);
    Bytes zip64 = good;
    const std::size_t end = good.size() - 22;
    // A Zip64 locator is 20 bytes long and stands right before the end record. Only its signature
    // is filled in, and that alone must be enough to recognise the format.
    zip64.insert(zip64.begin() + static_cast<std::ptrdiff_t>(end), 20, std::byte{0});
    PutU32(&zip64[end], 0x07064B50);

    struct Case {
        const char* what;
        Bytes file;
        bool unsupported;
        const char* says;
    };
    // Where the directory should hold more entries than counted, both counts are changed. With
    // only the first set to 2 the total stays 3, and the reader takes the difference for a split
    // archive. The count 0xFFFF is the mark by which a zip points to its Zip64 record.
    const Case cases[] = {
        {"end record's comment runs past the end", WithEndRecord(nested, 20, 40), false, "end record"},
        {"end record's comment one byte too long", WithEndRecord(good, 20, 1), false, "end record"},
        {"fewer entries counted than the directory holds", WithEndRecord(WithEndRecord(good, 8, 2), 10, 2), false,
         "holds more than its 2 entries"},
        {"no entries counted in a full directory", WithEndRecord(WithEndRecord(good, 8, 0), 10, 0), false,
         "holds more than its 0 entries"},
        {"split: this is disk 2", WithEndRecord(good, 4, 1), true, "split"},
        {"split: the directory starts on another disk", WithEndRecord(good, 6, 1), true, "split"},
        {"split: entries on this disk differ from the total", WithEndRecord(good, 8, 2), true, "split"},
        {"Zip64 locator before the end record", zip64, true, "Zip64"},
        {"Zip64 entry count marker", WithEndRecord(WithEndRecord(good, 8, 0xFFFF), 10, 0xFFFF), true, "Zip64"},
    };
    for (const Case& c : cases) {
        const ArchiveResult r = ReadZipArchive(c.file, 6);
        EXPECT_FALSE(r.archive) << c.what;
        EXPECT_EQ(r.unsupported, c.unsupported) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << c.what << ": " << r.error;
        // The user must not be told that a valid archive is broken just because its kind is not
        // supported.
        if (c.unsupported) {
            EXPECT_EQ(r.error.find("damaged"), std::string::npos) << c.what << ": " << r.error;
        }
    }
}

TEST(ShownName, ControlCharactersAreEscaped) {
    struct Case {
        const char* what;
        std::string name;
        bool utf8;
        std::string shown;
    };
    // What is escaped depends on the encoding. The bytes C2 85 are the control character U+0085 in
    // a UTF-8 name but two ordinary letters in code page 437. The zero-byte name passes its length
    // of 7, since a plain literal would end at the zero, and "b" is a literal of its own because
    // \x85b would be read as one longer escape.
    const Case cases[] = {
        {"a forged report line", "a.txt\r\nextracted   x", false, "a.txt\\x0D\\x0Aextracted   x"},
        {"a zero byte", std::string("a\0b.txt", 7), false, "a\\x00b.txt"},
        {"tab, escape and delete", "a\tb\x1B[2Jc\x7F", false, "a\\x09b\\x1B[2Jc\\x7F"},
        {"C1 next line in a UTF-8 name", "a\xC2\x85" "b", true, "a\\u0085b"},
        {"line separator in a UTF-8 name", "a\xE2\x80\xA8" "b\xE2\x80\xA9", true, "a\\u2028b\\u2029"},
        {"code page 437 letters stay", "caf\x82\x85\xC2\x85.wav", false, "caf\x82\x85\xC2\x85.wav"},
        {"UTF-8 letters stay", "caf\xC3\xA9 \xE2\x80\x94 ok", true, "caf\xC3\xA9 \xE2\x80\x94 ok"},
        {"a backslash path stays", "main\\maps\\dm1.bsp", false, "main\\maps\\dm1.bsp"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownName(c.name, c.utf8), c.shown) << c.what;

    // As read from an archive: the name comes through the reader unchanged
    // and is escaped for the report.
    const Bytes file = BuildZip({{"x\nextracted evil.exe", "data", 0}}, ToBytes("stub"));
    const ArchiveResult r = ReadZipArchive(file, 4);
    ASSERT_TRUE(r.archive) << r.error;
    const ZipEntry& e = r.archive->entries.at(0);
    EXPECT_EQ(ShownName(e.name, e.utf8), "x\\x0Aextracted evil.exe");
}

// None of these changes may stop the directory from being read; the fault has to show when the
// entry is extracted. Both reads are therefore asserted to succeed.
TEST(ZipArchive, DamagedOrUnsupportedEntriesAreReportedNotWritten) {
    const std::string text = Repeated("texture ", 2000);
    struct Case {
        const char* what;
        FixtureEntry entry;
        std::function<void(Bytes&, const ZipEntry&)> damage;
        ExtractStatus status;
    };
    // Finds an entry's first data byte: a local header is 30 bytes, with the name length at offset
    // 26. Behind the four-byte stub "a.txt" has its data at 4 + 30 + 5 = 39. Any local extra field
    // is not counted, so this fits only entries without one.
    auto dataAt = [](const Bytes& file, const ZipEntry& e) {
        return static_cast<std::size_t>(e.localOffset + 30 + GetU16(&file[e.localOffset + 26]));
    };
    const Case cases[] = {
        {"stored byte flipped (CRC)", {"a.txt", text, 0},
         [&](Bytes& f, const ZipEntry& e) { f[dataAt(f, e) + 100] ^= std::byte{1}; }, ExtractStatus::Damaged},
        {"deflated byte flipped", {"a.txt", text, 8},
         [&](Bytes& f, const ZipEntry& e) { f[dataAt(f, e) + 3] ^= std::byte{0x55}; }, ExtractStatus::Damaged},
        {"stored CRC wrong", {"a.txt", text, 0},
         [](Bytes& f, const ZipEntry&) { f[f.size() - 22 - 46 - 5 + 16] ^= std::byte{1}; }, ExtractStatus::Damaged},
        {"local header signature broken", {"a.txt", text, 8},
         [](Bytes& f, const ZipEntry& e) { f[e.localOffset] = std::byte{0}; }, ExtractStatus::Damaged},
        {"unsupported method", {"a.txt", text, 12}, nullptr, ExtractStatus::Unsupported},
        {"encrypted", {"a.txt", text, 0, false, 0x0001}, nullptr, ExtractStatus::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureEntry entry = c.entry;
        if (entry.method == 12) entry.method = 0;  // stored bytes, then relabelled below
        Bytes file = BuildZip({entry}, ToBytes("stub"));
        if (c.entry.method == 12) {
            // The method stands at offset 8 in the local header and at 10 in the directory record.
            // Both are set, so the two headers agree and the method itself is the reason for the
            // refusal.
            PutU16(&file[4 + 8], 12);
            PutU16(&file[file.size() - 22 - 46 - 5 + 10], 12);
        }
        const ArchiveResult before = ReadZipArchive(file, 4);
        ASSERT_TRUE(before.archive) << before.error;
        if (c.damage) c.damage(file, before.archive->entries.at(0));
        // Read again after the damage, because the case with the wrong CRC changes the directory
        // and the entry read before still holds the old value.
        const ArchiveResult r = ReadZipArchive(file, 4);
        ASSERT_TRUE(r.archive) << r.error;
        const ZipEntry& e = r.archive->entries.at(0);
        StringSink sink;
        const ExtractResult result = ExtractEntry(file, e, sink);
        EXPECT_EQ(result.status, c.status) << result.message;
        EXPECT_FALSE(result.message.empty());
    }
}

// The check of an entry with a faster whole-stream decoder beside the
// stub's: what that decoder does not confirm gets the stub decoder's verdict
// word for word, and it is asked only of deflated entries it can hold.
TEST(ZipArchive, ACheckWithAWholeDecoderGivesTheStubDecodersVerdict) {
    // Gives a scripted answer instead of decoding, and records how often it was asked and how many
    // bytes it got. An empty answer means that it could not decide. The default largest of
    // 1,048,576 is well above the 16,000 bytes of the test entry.
    class ScriptedWhole final : public WholeInflater {
    public:
        explicit ScriptedWhole(std::optional<std::uint32_t> answer, std::uint64_t largest = 1 << 20)
            : answer_(answer), largest_(largest) {}
        std::uint64_t largest() const override { return largest_; }
        std::vector<std::byte>& streamBuffer() override { return stream_; }
        std::optional<std::uint32_t> crcOf(std::span<const std::byte> stream, std::uint64_t) override {
            ++asked;
            gathered = stream.size();
            return answer_;
        }
        int asked = 0;
        std::size_t gathered = 0;

    private:
        std::optional<std::uint32_t> answer_;
        std::uint64_t largest_;
        std::vector<std::byte> stream_;
    };
    const std::string text = Repeated("texture ", 2000);
    const Bytes good = BuildZip({{"a.txt", text, 8}}, ToBytes("stub"));
    const ZipEntry entry = ReadZipArchive(good, 4).archive->entries.at(0);
    Bytes flipped = good;
    // Skips the 30-byte local header and the five bytes of the name, then changes the fourth byte
    // of the deflated data.
    flipped[static_cast<std::size_t>(entry.localOffset + 30 + 5 + 3)] ^= std::byte{0x55};
    ZipEntry wrongCrc = entry;
    // Only the copy of the entry is changed. The file stays sound, so the mismatch is between the
    // data and what the directory says.
    wrongCrc.crc32 ^= 1;

    struct Case {
        const char* what;
        const Bytes& file;
        const ZipEntry& entry;
    };
    const Case cases[] = {{"good", good, entry}, {"a deflated byte flipped", flipped, entry}, {"CRC wrong", good, wrongCrc}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StringSink sink;
        const ExtractResult stub = ExtractEntry(c.file, c.entry, sink);
        SpanSource source(c.file);
        // Neither answer confirms the entry: one is empty and the other a CRC that does not fit.
        // Flipping bit 1 matters for the wrongCrc case, where bit 0 is already flipped; flipping
        // bit 0 again would give the CRC of the real data.
        for (const std::optional<std::uint32_t> answer : {std::optional<std::uint32_t>{}, std::optional(c.entry.crc32 ^ 2)}) {
            ScriptedWhole undecided(answer);
            const ExtractResult checked = CheckEntry(source, c.entry, undecided);
            EXPECT_EQ(checked.status, stub.status);
            EXPECT_EQ(checked.message, stub.message);
            // The whole decoder is asked once, with the complete compressed stream, before the
            // stub's decoder settles the result.
            EXPECT_EQ(undecided.asked, 1);
            EXPECT_EQ(undecided.gathered, c.entry.compressedSize);
        }
    }
    SpanSource source(good);
    ScriptedWhole confirms(entry.crc32);
    EXPECT_EQ(CheckEntry(source, entry, confirms).status, ExtractStatus::Ok);
    EXPECT_EQ(confirms.asked, 1);
    // The limit is one byte below the entry's 16,000, so the whole decoder is passed over and the
    // stub's decoder alone finds the entry sound.
    ScriptedWhole tooSmall(entry.crc32, entry.size - 1);
    EXPECT_EQ(CheckEntry(source, entry, tooSmall).status, ExtractStatus::Ok);
    EXPECT_EQ(tooSmall.asked, 0);
}

TEST(ZipArchive, SizesAreEnforced) {
    const std::string text = Repeated("sound ", 4000);
    const Bytes file = BuildZip({{"a.wav", text, 8}}, ToBytes("stub"));
    const ZipEntry real = ReadZipArchive(file, 4).archive->entries.at(0);

    // The file stays sound and only copies of its entry lie about it. The text is 24,000 bytes, so
    // the declared sizes are 100 and 24,001, and the third copy claims as many compressed bytes as
    // the whole file has.
    ZipEntry understated = real;  // a bomb declares less than it inflates to
    understated.size = 100;
    ZipEntry overstated = real;
    overstated.size = text.size() + 1;
    ZipEntry truncated = real;    // compressed data running past the end of the file
    truncated.compressedSize = file.size();
    for (const ZipEntry& e : {understated, overstated, truncated}) {
        StringSink sink;
        EXPECT_EQ(ExtractEntry(file, e, sink).status, ExtractStatus::Damaged);
        // The declared size bounds what reaches the sink, even when the stream would inflate to
        // more.
        EXPECT_LE(sink.data.size(), e.size);
    }
}

// Some writers store an empty file as deflated with no compressed bytes at
// all, not even the two of an empty deflate stream. That is an empty file;
// missing bytes of a file that is not empty are still damage.
TEST(ZipArchive, DeflatedEntryOfNoBytesIsAnEmptyFile) {
    struct Case {
        const char* what;
        std::uint32_t size;
        std::uint32_t crc;
        ExtractStatus status;
    };
    // The CRC of no bytes is 0, so only the first row is consistent.
    const Case cases[] = {
        {"size 0", 0, 0, ExtractStatus::Ok},
        {"size 5", 5, 0, ExtractStatus::Damaged},
        {"size 0 with a CRC of something", 0, 0x12345678, ExtractStatus::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = BuildZip({{"empty.txt", "", 0}}, ToBytes("stub"));
        // The name "empty.txt" is nine bytes, hence the 9. The entry is built as stored and then
        // relabelled as deflated in both headers, which leaves its compressed size at 0. The CRC
        // at 16 and the full size at 24 are changed only in the directory record.
        const std::size_t local = 4, record = file.size() - 22 - 46 - 9;
        PutU16(&file[local + 8], 8);
        PutU16(&file[record + 10], 8);
        PutU32(&file[record + 16], c.crc);
        PutU32(&file[record + 24], c.size);
        const ArchiveResult r = ReadZipArchive(file, 4);
        ASSERT_TRUE(r.archive) << r.error;
        const ZipEntry& e = r.archive->entries.at(0);
        // These two checks make sure that the patches hit the intended fields; otherwise the rows
        // would test an ordinary stored entry.
        ASSERT_EQ(e.method, 8);
        ASSERT_EQ(e.compressedSize, 0u);
        StringSink sink;
        const ExtractResult x = ExtractEntry(file, e, sink);
        EXPECT_EQ(x.status, c.status) << x.message;
        EXPECT_EQ(sink.data, "");
    }
}

// A sink that refuses a chunk is reported as Stopped and not as Damaged, so a caller can tell its
// own refusal from a bad archive.
TEST(ZipArchive, SinkCanStopTheExtraction) {
    const Bytes file = BuildZip({{"a.bin", Repeated("x", 300000), 8}}, ToBytes("stub"));
    StringSink sink;
    sink.limit = 1000;
    EXPECT_EQ(ExtractEntry(file, ReadZipArchive(file, 4).archive->entries.at(0), sink).status,
              ExtractStatus::Stopped);
}

// The stub's own file read through the smallest window the reader allows.
class VectorWindow final : public WindowSource {
public:
    // Keeps a reference to the bytes, so they have to outlive the window.
    explicit VectorWindow(const Bytes& bytes) : WindowSource(bytes.size(), 0), bytes_(bytes) {}
    std::size_t largestRead = 0;
    std::uint64_t failFrom = UINT64_MAX;  // reads reaching this offset fail

protected:
    // A read fails when its end passes failFrom, even if it starts before it; one that ends
    // exactly there still succeeds.
    bool ReadAt(std::uint64_t offset, std::span<std::byte> out) override {
        largestRead = std::max(largestRead, out.size());
        if (offset + out.size() > failFrom) return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    }

private:
    const Bytes& bytes_;
};

// A fixed seed gives the same bytes on every run. Random bytes hardly shrink when deflated, so the
// compressed data also spans several windows.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

TEST(WindowSource, ArchiveManyWindowsLongIsReadAsTheWindowMoves) {
    std::vector<FixtureEntry> entries = {
        {"stored.bin", RandomBytes(200000, 1), 0},
        {"incompressible.bin", RandomBytes(150000, 2), 8},
        {"text.txt", Repeated("every map needs its textures ", 10000), 8, true},
    };
    // Enough small entries that the directory alone spans several windows.
    for (int i = 0; i < 2500; ++i) entries.push_back({"main/textures/set/tex" + std::to_string(i) + ".tga", "t", 0});
    // The 2500 small entries take at least 46 + 26 = 72 bytes each in the directory, 180,000 or
    // more together. The program image and the header go in front, since ReadPayload has to find
    // the archive by itself.
    Bytes image = test::BuildImage({{0x200, 0x200}}, 0x400);
    test::Append(image, test::EncodeHeader(SfxHeader{}));
    const Bytes file = BuildZip(entries, image);

    VectorWindow source(file);
    ASSERT_EQ(source.window(), kLargestView);
    const PayloadResult r = ReadPayload(source);
    ASSERT_TRUE(r.payload) << r.error;
    ASSERT_EQ(r.payload->archive.entries.size(), entries.size());
    // Asserts instead of expects, so that one fault in the window does not repeat for all 2503
    // entries.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = r.payload->archive.entries[i];
        ASSERT_EQ(e.name, entries[i].name);
        StringSink sink;
        const ExtractResult x = ExtractEntry(source, e, sink);
        ASSERT_EQ(x.status, ExtractStatus::Ok) << e.name << ": " << x.message;
        ASSERT_EQ(sink.data, entries[i].data) << e.name;
    }
    EXPECT_LE(source.largestRead, kLargestView);
    // The file holds this many whole windows. More fills than that show that the data was read
    // piece by piece as the window moved.
    EXPECT_GT(source.fills(), file.size() / kLargestView);

    // A read that fails midway is damage, not a crash or a short success.
    VectorWindow failing(file);
    const ZipEntry stored = r.payload->archive.entries[0];
    // The entry is taken from the good read, because the directory lies behind the failing point
    // and could not be read here. Half of the 200,000 stored bytes are still readable, so the
    // failure comes in the middle of the data.
    failing.failFrom = stored.localOffset + 100000;
    StringSink sink;
    EXPECT_EQ(ExtractEntry(failing, stored, sink).status, ExtractStatus::Damaged);
}

TEST(Payload, ProgramHeaderAndArchiveTogether) {
    Bytes image = test::BuildImage({{0x200, 0x200}}, 0x400);
    SfxHeader header;
    header.caption = "Install Dravik Map";
    header.flags = kFlagOverwriteNever;
    const Bytes headerBytes = test::EncodeHeader(header);
    test::Append(image, headerBytes);
    // The parts lie in the order program, header, archive. The program is 0x400 bytes, so the
    // header starts there and the archive follows at 0x400 plus the header's length, and
    // ReadPayload has to work out both borders.
    const Bytes file = BuildZip(SampleEntries(), image);

    const PayloadResult r = ReadPayload(file);
    ASSERT_TRUE(r.payload) << r.error;
    EXPECT_EQ(r.payload->stubLength, 0x400u);
    EXPECT_EQ(r.payload->headerLength, headerBytes.size());
    EXPECT_EQ(r.payload->header.caption, "Install Dravik Map");
    EXPECT_EQ(r.payload->header.overwrite(), ExtractOverwrite::Never);
    ExpectSampleContents(file, r.payload->archive);

    // Without the header the program has nothing to extract.
    const Bytes bare = BuildZip(SampleEntries(), test::BuildImage({{0x200, 0x200}}, 0x400));
    // The archive itself is sound here and follows the program directly. The error has to name the
    // header, so that it is not mistaken for a damaged zip.
    const PayloadResult missing = ReadPayload(bare);
    EXPECT_FALSE(missing.payload);
    EXPECT_NE(missing.error.find("header"), std::string::npos) << missing.error;
}

}  // namespace
}  // namespace orbx::zip
