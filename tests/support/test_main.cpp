/*
 * Sets up the private environment, then hands over to GoogleTest.
 */
#include "test_environment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Runs before anything that could read HOME or the XDG folders.
    testenv::Prepare();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
