/*
 * Opens the library at STANDIN_LWD_PATH through SharedLibrary, looks up its CalVAR export and
 * calls it. Open has to succeed before Symbol or Function can find anything, and a failure at
 * either stage returns false or null and puts a text in the caller's error string.
 */
#include "platform/shared_library.h"

#include "test_environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using platform::SharedLibrary;
using CalVarFn = double(int, const char*);

TEST(SharedLibrary, LoadsByAbsolutePathAndItsExportAnswers)
{
    SharedLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Open(STANDIN_LWD_PATH, &error)) << error;
    EXPECT_TRUE(lib.IsOpen());
    EXPECT_EQ(lib.Path(), STANDIN_LWD_PATH);

    CalVarFn* calVar = lib.Function<CalVarFn>("CalVAR", &error);
    ASSERT_NE(calVar, nullptr) << error;
    // The export returns half the value plus the length of the channel name: 100 * 0.5 + 7 = 57, 0
    // + 10 = 10, and -1.5 + 0 for an empty name.
    EXPECT_DOUBLE_EQ(calVar(100, "AGR_GR1"), 57.0);
    EXPECT_DOUBLE_EQ(calVar(0, "RIMAG_4_RT"), 10.0);
    EXPECT_DOUBLE_EQ(calVar(-3, ""), -1.5);

    // Resolved once: a second lookup hands out the same address.
    EXPECT_EQ(lib.Symbol("CalVAR", &error), reinterpret_cast<void*>(calVar));
}

TEST(SharedLibrary, SymbolsStayValidAfterTheObjectIsGone)
{
    CalVarFn* calVar = nullptr;
    {
        SharedLibrary lib;
        std::string error;
        ASSERT_TRUE(lib.Open(STANDIN_LWD_PATH, &error)) << error;
        calVar = lib.Function<CalVarFn>("CalVAR", &error);
        ASSERT_NE(calVar, nullptr) << error;
    }
    // The pointer is called after lib is destroyed, so the destructor must leave the library
    // loaded; unloading it would leave calVar pointing at unmapped code. The result is 2 * 0.5 + 5
    // = 6.
    EXPECT_DOUBLE_EQ(calVar(2, "GA_RT"), 6.0);
}

TEST(SharedLibrary, RefusesPathsThatAreNotAbsoluteOrMissing)
{
    const auto dir = testenv::FreshDir("libs");
    // A copy next to the current directory: a relative path must still be refused, not searched.
    std::filesystem::copy_file(STANDIN_LWD_PATH, dir / "libLWD.so");
    const auto notALibrary = dir / "text.so";
    std::ofstream(notALibrary) << "not an ELF file\n";
    testenv::ScopedCurrentDir inDir(dir);

    struct Case {
        std::string path;
        std::string expected;  // part of the error text
    };
    // The last three paths are absolute, so they pass the first check and fail later: nothing
    // there, a folder, and a file that exists but that the loader rejects.
    const Case cases[] = {
        {"libLWD.so", "not absolute"},
        {"./libLWD.so", "not absolute"},
        {"", "no library path"},
        {(dir / "missing" / "libLWD.so").string(), "not found"},
        {dir.string(), "not a file"},
        {notALibrary.string(), "cannot load library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SharedLibrary lib;
        std::string error;
        EXPECT_FALSE(lib.Open(c.path, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(lib.LastError(), error);
        EXPECT_FALSE(lib.IsOpen());
        std::string symbolError;
        EXPECT_EQ(lib.Symbol("CalVAR", &symbolError), nullptr);
        EXPECT_FALSE(symbolError.empty());
    }
}

TEST(SharedLibrary, MissingExportGivesAnErrorEachTime)
{
    SharedLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Open(STANDIN_LWD_PATH, &error)) << error;
    for (int i = 0; i < 2; ++i) {
        error.clear();
        // Export names are case-sensitive, so "CalVar" does not find "CalVAR". The error is
        // cleared before each lookup, so the second miss has to write its text again.
        EXPECT_EQ(lib.Symbol("CalVar", &error), nullptr);
        EXPECT_NE(error.find("no export \"CalVar\""), std::string::npos) << error;
    }
    // A failed lookup does not disturb a good one.
    EXPECT_NE(lib.Symbol("CalVAR", &error), nullptr);
}

}  // namespace
