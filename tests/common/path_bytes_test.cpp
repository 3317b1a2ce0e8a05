#include <gtest/gtest.h>

#include <string>

#include "common/file.h"
#include "common/named_files.h"
#include "platform/path_bytes.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

TEST(PathBytes, Wtf8AndUtf16RoundTrip) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"dm_canyon.bsp", u"dm_canyon.bsp"},
        {"caf\xC3\xA9_\xCE\xA9.bsp", u"caf\u00E9_\u03A9.bsp"},
        {"\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD1\x8B", u"\u041A\u0430\u0440\u0442\u044B"},
        {"\xF0\x9F\x97\xBA.tga", u"\U0001F5FA.tga"},          // outside the basic plane: a surrogate pair
        {"a\xED\xA0\x80" "b", std::u16string(u"a") + char16_t(0xD800) + u"b"},  // a lone surrogate, kept
        {"\xED\xB0\x80", std::u16string(1, char16_t(0xDC00))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16FromWtf8(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(Wtf8FromUtf16(c.text), c.bytes) << c.bytes;
    }
}

TEST(PathBytes, BytesThatAreNotWtf8AreToldApart) {
    for (const std::string bad : {"caf\xE9", "\xC0\xAF", "\xE0\x80\xAF", "\xF4\x90\x80\x80", "\xC3", "\x80",
                                  // a pair written as two three-byte halves has a four-byte form
                                  "\xED\xA0\xBD\xED\xB7\xBA"})
        EXPECT_EQ(Utf16FromWtf8(bad), std::nullopt) << bad;
}

// A name outside any one code page goes through the file layer and comes
// back from a folder listing as the same bytes, and the case-blind lookup
// finds it.
TEST(PathBytes, NamesOutsideTheCodePageAreFilesOfTheirOwn) {
    test::TempDir dir;
    const std::string folder = "\xD0\x9A\xD0\xB0\xD1\x80\xD1\x82\xD1\x8B";  // Карты
    const std::string map = "caf\xC3\xA9_\xCE\xA9.bsp";                      // café_Ω.bsp
    std::filesystem::create_directories(dir.path() / PathFromBytes(folder));
    const std::filesystem::path file = dir.path() / PathFromBytes(folder) / PathFromBytes(map);
    {
        File out = File::CreateNew(file);
        ASSERT_TRUE(out.isOpen()) << BytesOfPath(file);
        ASSERT_TRUE(out.write("IBSP") && out.close());
    }
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / PathFromBytes(folder)))
        listed.push_back(FileNameBytes(entry.path()));
    EXPECT_EQ(listed, std::vector<std::string>{map});
    EXPECT_EQ(ReadWholeFile(file), "IBSP");
    const auto found = FindFileUnder(dir.path(), folder + "/CAF\xC3\xA9_\xCE\xA9.BSP");
    EXPECT_TRUE(found && std::filesystem::equivalent(*found, file));
    // A narrow string made into a path reads as the same bytes.
    EXPECT_EQ(std::filesystem::path(map), PathFromBytes(map));
    EXPECT_EQ(BytesOfPath(dir.path() / folder / map), BytesOfPath(file));
}

// The file layer's writers on such a name: a replacement appears only on
// commit, a discarded one leaves nothing, and a write at an offset leaves
// the position where the next plain write goes.
TEST(PathBytes, ReplacingAFileOutsideTheCodePage) {
    test::TempDir dir;
    const std::filesystem::path target = dir.path() / PathFromBytes("\xCE\xA9\xCE\xBC\xCE\xB5\xCE\xB3\xCE\xB1.dml");
    {
        File out = File::CreateNew(target);
        ASSERT_TRUE(out.isOpen() && out.write("old") && out.close());
    }
    {
        ReplacingFile abandoned(target);
        ASSERT_TRUE(abandoned.isOpen());
        ASSERT_TRUE(abandoned.file().write("half"));
    }
    EXPECT_EQ(ReadWholeFile(target), "old");
    ReplacingFile replacing(target);
    ASSERT_TRUE(replacing.isOpen());
    ASSERT_TRUE(replacing.file().write("AAAA"));
    ASSERT_TRUE(replacing.file().writeAt(1, std::as_bytes(std::span("bc", 2))));
    ASSERT_TRUE(replacing.file().write("Z"));
    ASSERT_TRUE(replacing.commit(true));
    EXPECT_EQ(ReadWholeFile(target), "AbcAZ");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(FileNameBytes(entry.path()));
    EXPECT_EQ(names, std::vector<std::string>{BytesOfPath(target.filename())});
    EXPECT_FALSE(File::CreateNew(target).isOpen());  // never opens what is there
}

}  // namespace
}  // namespace orbx
