/*
 * Checks how names are resolved on disk whatever their letter case, and the text helpers that
 * split, trim, lower and compare strings.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/named_files.h"
#include "common/text.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

// Makes the parent folders first, since opening a stream does not create them.
void Touch(const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

TEST(Files, NamesAreFoundIgnoringCaseFolderByFolder) {
    test::TempDir dir;
    Touch(dir / "Main/Textures/City/Wall.TGA");
#ifdef _WIN32
    // Windows folds letter case itself: the name as written is the file.
    const auto wall = dir / "Main/Textures/City/Wall.TGA";
    // Compared as files, not as text, since the returned path may be spelled differently from the
    // one on disk.
    EXPECT_TRUE(std::filesystem::equivalent(ResolveUnder(dir.path(), "/main/textures/city/wall.tga"), wall));
    EXPECT_TRUE(std::filesystem::equivalent(ResolveUnder(dir.path(), "main\\textures\\CITY\\wall.tga"), wall));
#else
    EXPECT_EQ(ResolveUnder(dir.path(), "/main/textures/city/wall.tga"), dir / "Main/Textures/City/Wall.TGA");
    EXPECT_EQ(ResolveUnder(dir.path(), "main\\textures\\CITY\\wall.tga"), dir / "Main/Textures/City/Wall.TGA");
    // With false the backslash is an ordinary character, so this is one name, not x inside Main.
    EXPECT_EQ(ResolveUnder(dir.path(), "main\\x", false), dir / "main\\x");
    // Main is matched; from the first folder that is not found, the rest stays as asked.
    EXPECT_EQ(ResolveUnder(dir.path(), "/main/none/wall.tga"), dir / "Main/none/wall.tga");
#endif
}

TEST(Text, ListLinesAndTrimming) {
    EXPECT_EQ(SplitListLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitListLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    // The length 7 carries the NUL into the string; the list ends there.
    EXPECT_EQ(SplitListLines(std::string("a\nb\0c\nd", 7)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(TrimControl(" \tdm1.bsp\x01 "), "dm1.bsp");
    EXPECT_EQ(CompareIgnoreCase("Wall", "wall"), 0);
    // Every byte value, at every place of an eight-byte group.
    for (int c = 0; c < 256; ++c) {
        // 19 is two groups of eight and three bytes left over.
        std::string bytes(19, static_cast<char>(c));
        EXPECT_EQ(ToLowerAscii(bytes), std::string(19, AsciiLower(static_cast<char>(c)))) << c;
    }
    // The neighbours of A-Z and a-z, and bytes beyond ASCII, must stay unchanged.
    EXPECT_EQ(ToLowerAscii("/MAIN/Textures/@[`{Z\xC4\xE4"), "/main/textures/@[`{z\xC4\xE4");
    EXPECT_LT(CompareIgnoreCase("wall", "walls"), 0);
}

}  // namespace
}  // namespace orbx
