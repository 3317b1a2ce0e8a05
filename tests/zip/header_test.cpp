#include <gtest/gtest.h>

#include "zip/sfx_header.h"
#include "tests/zip/fixtures.h"

namespace orbx::zip {
namespace {

using test::Bytes;
using test::ToBytes;

Bytes Hex(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

struct ByteExample {
    const char* what;
    SfxHeader header;
    Bytes bytes;
};

TEST(SfxHeader, ByteExamplesEncodeAndParse) {
    SfxHeader empty;
    SfxHeader always;
    always.flags = kFlagOverwriteAlways;
    always.caption = "Hello";
    const ByteExample examples[] = {
        {"all texts empty", empty, Hex({0x4D, 0x50, 0x56, 0x00, 0x00, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00})},
        {"five-letter caption, overwrite always", always,
         Hex({0x4D, 0x50, 0x56, 0x08, 0x00, 0x01, 0x14, 0x00, 0x05, 'H', 'e', 'l', 'l', 'o', 0x00, 0x00, 0x00, 0x00,
              0x00, 0x00})},
    };
    for (const ByteExample& e : examples) {
        SCOPED_TRACE(e.what);
        EXPECT_EQ(test::EncodeHeader(e.header), e.bytes);

        // Behind some program bytes, as the stub reads it.
        Bytes file = ToBytes("program bytes");
        test::Append(file, e.bytes);
        const HeaderResult parsed = ParseSfxHeader(file, 13);
        ASSERT_TRUE(parsed.header) << parsed.error;
        EXPECT_EQ(parsed.length, e.bytes.size());
        EXPECT_EQ(parsed.header->flags, e.header.flags);
        EXPECT_EQ(parsed.header->caption, e.header.caption);
        EXPECT_EQ(parsed.header->overwrite(), e.header.overwrite());
    }
}

TEST(SfxHeader, AllFourTextsRoundTripWithPadding) {
    SfxHeader h;
    h.caption = "Install Dravik Map";
    h.defaultDir = "C:\\Games\\Dravik";
    h.commandLine = "notepad.exe|><readme.txt";
    h.message = "\x02Install the map?";
    const Bytes bytes = test::EncodeHeader(h);
    const std::size_t unpadded = 12 + 18 + 14 + 24 + 17;
    EXPECT_EQ(bytes.size(), (unpadded + 3) / 4 * 4);
    EXPECT_EQ(GetU16(&bytes[6]), bytes.size());

    const HeaderResult parsed = ParseSfxHeader(bytes, 0);
    ASSERT_TRUE(parsed.header) << parsed.error;
    EXPECT_EQ(parsed.header->caption, h.caption);
    EXPECT_EQ(parsed.header->defaultDir, h.defaultDir);
    EXPECT_EQ(parsed.header->commandLine, h.commandLine);
    EXPECT_EQ(parsed.header->messageKind(), InstallerMessageKind::YesNo);
    EXPECT_EQ(parsed.header->messageText(), "Install the map?");
}

TEST(SfxHeader, TextLengthLimit) {
    // The longest text the converter writes (it refuses 256 characters with
    // failure 10801) reads back whole.
    SfxHeader h;
    h.caption = std::string(255, 'c');
    const Bytes bytes = test::EncodeHeader(h);
    EXPECT_EQ(bytes.size(), 268u);
    const HeaderResult parsed = ParseSfxHeader(bytes, 0);
    ASSERT_TRUE(parsed.header) << parsed.error;
    EXPECT_EQ(parsed.header->caption, h.caption);
}

TEST(SfxHeader, MessageKindsAndOverwriteModes) {
    struct MessageCase {
        std::string stored;
        InstallerMessageKind kind;
        std::string_view text;
    };
    const MessageCase messages[] = {
        {"", InstallerMessageKind::None, ""},
        {"Have fun", InstallerMessageKind::Ok, "Have fun"},
        {"\x01Have fun", InstallerMessageKind::OkCancel, "Have fun"},
        {"\x02Have fun", InstallerMessageKind::YesNo, "Have fun"},
        {"\x03Have fun", InstallerMessageKind::Ok, "\x03Have fun"},
    };
    for (const MessageCase& c : messages) {
        SfxHeader h;
        h.message = c.stored;
        EXPECT_EQ(h.messageKind(), c.kind) << c.stored;
        EXPECT_EQ(h.messageText(), c.text) << c.stored;
    }

    const std::pair<std::uint8_t, ExtractOverwrite> modes[] = {
        {0, ExtractOverwrite::Confirm},
        {kFlagOverwriteAlways, ExtractOverwrite::Always},
        {kFlagOverwriteNever, ExtractOverwrite::Never},
        {kFlagOverwriteAlways | kFlagOverwriteNever, ExtractOverwrite::Never},
        {0xFF & ~(kFlagOverwriteAlways | kFlagOverwriteNever), ExtractOverwrite::Confirm},
    };
    for (auto [flags, mode] : modes) {
        SfxHeader h;
        h.flags = flags;
        EXPECT_EQ(h.overwrite(), mode) << int(flags);
    }
}

TEST(SfxHeader, RefusesDamagedHeaders) {
    const Bytes good = test::EncodeHeader(SfxHeader{0, "Cap", "", "", ""});
    auto with = [&](std::size_t at, int value) {
        Bytes b = good;
        b[at] = static_cast<std::byte>(value);
        return b;
    };
    const std::pair<const char*, Bytes> cases[] = {
        {"wrong signature", with(2, 'X')},
        {"length below 12", with(6, 8)},
        {"length past the file", with(6, 40)},
        {"caption longer than the header", with(8, 200)},
        {"cut in the fixed part", Bytes(good.begin(), good.begin() + 7)},
        {"nothing there", Bytes{}},
    };
    for (const auto& [what, bytes] : cases) {
        const HeaderResult r = ParseSfxHeader(bytes, 0);
        EXPECT_FALSE(r.header) << what;
        EXPECT_FALSE(r.error.empty()) << what;
    }
    EXPECT_FALSE(ParseSfxHeader(good, good.size() + 5).header) << "offset past the end";
}

}  // namespace
}  // namespace orbx::zip
