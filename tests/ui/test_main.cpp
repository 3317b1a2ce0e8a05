// The test programs' entry: the application object, then the tests.

#include <gtest/gtest.h>

#include "ui/application.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no windows (and may run without a display).
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    orbx::ui::OrbxApplication application(argc, argv);
    // Tests close windows; that must not end anything.
    application.setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
