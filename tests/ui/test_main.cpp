// The test programs' entry: a home folder of their own, the application
// object, then the tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "ui/application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no windows (and may run without a display).
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // The windows look for the game in the home folder's Wine prefixes and
    // Steam libraries, and keep a trash and the deflate cache there: never
    // the real home. A test that needs a game there makes one in this
    // scratch home.
    std::string home = (std::filesystem::temp_directory_path() / "orbx-ui-home-XXXXXX").string();
    if (!::mkdtemp(home.data())) return 1;
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name : {"WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
    int result;
    {
        orbx::ui::OrbxApplication application(argc, argv);
        // Tests close windows; that must not end anything.
        application.setQuitOnLastWindowClosed(false);
        result = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return result;
}
