// The install-file lookups built with the standard library's checked
// iterators, which stop the program on a comparison between iterators of
// different containers: a lookup that does so only looks right in a normal
// build.

#include <gtest/gtest.h>

#include <fstream>

#include "analysis/install_files.h"
#include "tests/support/temp_dir.h"

namespace orbx {
namespace {

TEST(InstallFilesChecked, NamesFoundAsWrittenAndIgnoringCase) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "main/Maps");
    std::ofstream(dir / "main/Maps/dm1.bsp") << "x";
    InstallFileFinder install(dir.path());
    EXPECT_TRUE(install.Exists("/main/Maps/dm1.bsp"));  // every part as written
    EXPECT_TRUE(install.Exists("/MAIN/maps/DM1.BSP"));  // every part by its case
    EXPECT_FALSE(install.Exists("/main/Maps/dm2.bsp"));
    EXPECT_EQ(install.Resolve("main/Maps/dm1.bsp"), dir / "main/Maps/dm1.bsp");
    EXPECT_EQ(install.Resolve("main/maps/none/x"), dir / "main/Maps/none/x");
}

}  // namespace
}  // namespace orbx
