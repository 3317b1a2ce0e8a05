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

// A typed rule through a link out of the install is refused by packing, so
// the grid and orbx scan --exists must not call it there; links that stay
// inside, and an install folder that is itself a link, still count.
TEST(Files, WhatALinkOrDotDotLeadsToOutOfTheInstallIsNotThere) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    Touch(dir / "etc/passwd");
    Touch(dir / "install/main/real/a.txt");
    fs::create_directory_symlink(dir / "etc", dir / "install/main/link");
    fs::create_symlink(dir / "etc/passwd", dir / "install/main/passwd");
    fs::create_directory_symlink(dir / "install/main/real", dir / "install/main/inner");
    fs::create_directory_symlink(dir / "install", dir / "installed");
    const struct {
        const char* entry;
        bool there;
    } cases[] = {
        {"/main/link/passwd", false},
        {"/MAIN/LINK/PASSWD", false},
        {"/main/link/pass*", false},
        {"/main/passwd", false},
        {"/main/../../etc/passwd", false},
        {"/main/real/../../../etc/passwd", false},
        {"/main/inner/a.txt", true},
        {"/main/real/a.txt", true},
        {"/main/real/../real/a.txt", true},
    };
    for (const fs::path& root : {dir / "install", dir / "installed"}) {
        InstallFileFinder install(root);
        for (const auto& c : cases) EXPECT_EQ(install.Exists(c.entry), c.there) << root << " " << c.entry;
    }
}

TEST(InstallFiles, WildcardsMatchIgnoringCase) {
    EXPECT_TRUE(WildcardMatch("*.TGA", "x.tga"));
    // "?" stands for exactly one character, so it cannot match the nothing between "a" and "c".
    EXPECT_FALSE(WildcardMatch("a?c", "ac"));
}

}  // namespace
}  // namespace orbx
