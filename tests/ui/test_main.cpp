// The test programs' entry: the application object, then the tests.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ui/application.h"

namespace {

// Make Zip keeps deflated files in the user's cache folder; the tests get a
// scratch one of their own, so they never touch (or read) the real one.
class ScratchCacheHome {
public:
    ScratchCacheHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orbx-ui-cache-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("cannot make a scratch cache folder");
            std::exit(1);
        }
        folder_ = pattern;
        ::setenv("XDG_CACHE_HOME", folder_.c_str(), 1);
    }
    ~ScratchCacheHome() {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }

private:
    std::filesystem::path folder_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no windows (and may run without a display).
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    ScratchCacheHome cacheHome;
    orbx::ui::OrbxApplication application(argc, argv);
    // Tests close windows; that must not end anything.
    application.setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
