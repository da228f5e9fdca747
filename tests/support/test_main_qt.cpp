#include "platform/fonts.h"
#include "test_environment.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    testenv::Prepare();
    // Listing the tests must work without a display or a Qt platform.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            listing = true;
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (!listing) {
        app = std::make_unique<QApplication>(argc, argv);
        // The font names the windows ask for map to installed fonts, as in the programs.
        platform::InstallFontSubstitutions();
    }
    return RUN_ALL_TESTS();
}
