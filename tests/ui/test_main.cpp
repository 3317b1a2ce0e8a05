// The test programs' entry: a home folder of their own, the application
// object, then the tests.

#include "tests/ui/test_main.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_home.h"
#include "ui/start/application.h"
#include "ui/chooser/folder_listing.h"

namespace orbx::uitest {
namespace {

void (*&Preparation())() {
    static void (*prepare)() = nullptr;
    return prepare;
}

}  // namespace

bool RunBeforeApplication(void (*prepare)()) {
    Preparation() = prepare;
    return true;
}

}  // namespace orbx::uitest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no windows (and may run without a display).
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // The window tests' helpers check that they work in this home.
    const orbx::test::ScratchHome home("orbx-ui-home-");
    if (home.path().empty()) return 1;
    if (auto prepare = orbx::uitest::Preparation()) prepare();
    orbx::ui::OrbxApplication application(argc, argv);
    // Tests close windows; that must not end anything.
    application.setQuitOnLastWindowClosed(false);
    // A list is full when a test looks at it; the tests of the lists that
    // come later set a wait of their own.
    orbx::ui::SetListingWait(std::chrono::seconds(60));
    return RUN_ALL_TESTS();
}
