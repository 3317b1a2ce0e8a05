/*
 * Runs file lookups against a small install folder made on disk, to pin down letter case, slashes,
 * wildcards and the rule that a folder is not a file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "analysis/install_files.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

void Touch(const std::filesystem::path& p) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

TEST(Files, TheExistsTestWantsAFile) {
    test::TempDir dir;
    Touch(dir / "main/pics/a.pcx");
    Touch(dir / "main/pics/b.pcx");
    std::filesystem::create_directories(dir / "main/pics/folder.pcx");
    InstallFileFinder install(dir.path());
    EXPECT_TRUE(install.Exists("/main/pics/A.PCX"));
    // A backslash in the asked name separates folders just as a slash does.
    EXPECT_TRUE(install.Exists("/main/pics\\a.pcx"));
    EXPECT_FALSE(install.Exists("/main/pics/folder.pcx"));
    EXPECT_FALSE(install.Exists("/main/pics/c.pcx"));
    // Both a.pcx and b.pcx fit, so the answer does not depend on which is met first.
    EXPECT_TRUE(install.Exists("/main/pics/?.pcx"));
    EXPECT_FALSE(install.Exists("/main/pics/f*"));  // the first match is a folder
    EXPECT_FALSE(install.Exists("/main/pics/z*"));
}

TEST(InstallFiles, WildcardsMatchIgnoringCase) {
    EXPECT_TRUE(WildcardMatch("*.TGA", "x.tga"));
    // "?" stands for exactly one character, so it cannot match the nothing between "a" and "c".
    EXPECT_FALSE(WildcardMatch("a?c", "ac"));
}

}  // namespace
}  // namespace orbx
