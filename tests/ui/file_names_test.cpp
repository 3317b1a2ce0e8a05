// Names shown in the windows come back as the same bytes.

#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ui/shared/file_names.h"

namespace orbx::ui {
namespace {

// Covers the 256 names of one byte and the 65,536 of two; a b of -1 stands for no second byte.
// ASSERT ends the test at the first mismatch and prints both byte values.
TEST(FileNames, EveryShortByteSequenceRoundTrips) {
    for (int a = 0; a < 256; ++a) {
        for (int b = -1; b < 256; ++b) {
            std::string name(1, static_cast<char>(a));
            if (b >= 0) name += static_cast<char>(b);
            ASSERT_EQ(TextToName(NameToText(name)), name) << a << ' ' << b;
        }
    }
}

TEST(FileNames, RandomLongNamesRoundTrip) {
    // The fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 random(20261215);
    for (int run = 0; run < 20000; ++run) {
        // Lengths run from 0 to 23, so the empty name is tried as well.
        std::string name(random() % 24, '\0');
        // Bias toward the bytes that make and break UTF-8 sequences.
        for (char& byte : name) byte = static_cast<char>(random() % 3 ? 0x80 + random() % 0x80 : random() % 0x100);
        ASSERT_EQ(TextToName(NameToText(name)), name);
    }
}

TEST(FileNames, ValidUtf8ShowsAsItsCharactersAndOtherBytesAsEscapes) {
    struct Case {
        // A std::string, since the last case holds a zero byte and has to state its length of 3.
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"dm1.bsp", "dm1.bsp"},
        {"Carte d'\xc3\xa9t\xc3\xa9", QString::fromUtf8("Carte d'\xc3\xa9t\xc3\xa9")},
        {"\xf0\x9f\x97\xba.map", QString::fromUtf8("\xf0\x9f\x97\xba.map")},
        {"caf\xe9.bsp", QString::fromUtf16(u"caf\xdce9.bsp")},
        {"\xc0\xaf", QString::fromUtf16(u"\xdcc0\xdcaf")},              // overlong "/"
        {"\xed\xa0\x80", QString::fromUtf16(u"\xdced\xdca0\xdc80")},    // an encoded surrogate
        {std::string("a\0b", 3), QString::fromUtf16(u"a") + QChar(0) + QLatin1String("b")},
    };
    // Both directions are compared with fixed text: a round trip alone would also pass if the
    // shown characters were wrong but reversible.
    for (const Case& c : cases) {
        EXPECT_EQ(NameToText(c.bytes), c.shown) << c.bytes;
        EXPECT_EQ(TextToName(c.shown), c.bytes) << c.bytes;
    }
}

TEST(FileNames, TypedTextThatNamesNoByteBecomesTheReplacementCharacter) {
    // Escapes lie at U+DC00 plus the byte, so 0xE9 shows as U+DCE9. U+D800 is a lone surrogate
    // outside that range and turns into U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(TextToName(QString::fromUtf16(u"a\xd800z")), "a\xef\xbf\xbdz");
}

TEST(FileNames, AFileUrlNamesItsPathAsBytes) {
    const struct {
        const char* url;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///home/ada/a%20b.dml", "/home/ada/a b.dml"},
        {"FILE://localhost/home/ada/x.dil", "/home/ada/x.dil"},
        {"file:///maps/caf%E9.dml", "/maps/caf\xe9.dml"},  // an escape is a byte, UTF-8 or not
        {"file:///maps/\u00e9t\u00e9/", "/maps/\xc3\xa9t\xc3\xa9/"},
        {"file://otherhost/share/a.dml", std::nullopt},  // not a local file
        {"file:///maps/a%00b.dml", std::nullopt},
        {"/home/ada/a.dml", std::nullopt},
        {"http://example.org/a.dml", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FileUrlPath(QString::fromUtf8(c.url)), c.path) << c.url;
}

}  // namespace
}  // namespace orbx::ui
