/*
 * Checks LwdBridge, which converts raw channel values through the CalVAR function of a library
 * loaded at run time. A setting holds the path of that library, so the tests set it before they
 * convert. Once loaded, the library is kept; a failed load gives -1, shows a box and is tried
 * again at the next call.
 */
#include "core/devices/lwd_bridge.h"

#include "core/devices/device_replies.h"
#include "platform/companion.h"
#include "platform/prompts.h"
#include "platform/settings.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class LwdBridgeTest : public testing::Test {
protected:
    // The setting lives outside the fixture, so a path left behind would reach the next test.
    void TearDown() override { platform::Settings().Remove(kLwdLibrarySetting); }

    static void UseLibrary(const std::string& path) { platform::Settings().SetValue(kLwdLibrarySetting, path); }

    // A real library that has no CalVAR: the C library itself.
    static std::string LibraryWithoutCalVAR()
    {
        // dladdr finds the file that holds getpid. An empty result means it was not found, and the
        // test that uses it stops there.
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void*>(&::getpid), &info) == 0 || !info.dli_fname)
            return {};
        return info.dli_fname;
    }

    static double StandIn(int value, const char* channel) { return value * 0.5 + std::strlen(channel); }
};

TEST_F(LwdBridgeTest, ConvertsThroughTheLibraryLoadedOnce)
{
    UseLibrary(STANDIN_LWD_PATH);
    LwdBridge bridge;
    EXPECT_EQ(bridge.CalVAR(10, "RS_RT"), 10.0);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(bridge.CalVAR(i % 256, "RDR_RT"), StandIn(i % 256, "RDR_RT"));
    EXPECT_TRUE(bridge.Loaded());
    EXPECT_EQ(bridge.LoadCount(), 1u);
    EXPECT_EQ(bridge.FailedLoads(), 0u);
}

TEST_F(LwdBridgeTest, LwdRepliesGiveTheTextsWithTheStandInLibrary)
{
    UseLibrary(STANDIN_LWD_PATH);
    LwdBridge bridge;
    // Holds the bridge by reference, so it must not be used after the bridge is gone.
    const ChannelConverter convert = [&](int value, const char* channel) { return bridge.CalVAR(value, channel); };

    const Bytes gamma{0x10, 0x20, 0x30, 0x43, 0x0A, 0x0B, 0x0C};
    // The last two lines have no arrow: 0x0A and 0x0B are joined to 0xAB and 0x0C is shown as 0xC,
    // without a conversion.
    EXPECT_EQ(AzimuthalGammaText(gamma, convert),
              "GRA: \t0x28 -> 19.9\r\nGR1: \t0x10 -> 12.0\r\nGR2: \t0x20 -> 17.0\r\nGR3: \t0x30 -> 22.0\r\n"
              "GR4: \t0x43 -> 28.5\r\nGR5: \t0xAB\r\nGR6: \t0xC\r\n");

    Bytes resistivity(58, 0);
    resistivity[14] = 100;  // RDR
    const auto text = ResistivityText(resistivity, convert);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("RDR: \t0x64 -> 56.0\r\n"), std::string::npos);  // 100 * 0.5 + strlen("RDR_RT")
    EXPECT_NE(text->find("RIMG:\t10.0 | 10.0 |"), std::string::npos);
    EXPECT_EQ(bridge.LoadCount(), 1u);
}

TEST_F(LwdBridgeTest, MissingLibraryGivesMinusOneAndOneBoxAtATime)
{
    struct Row {
        const char* name;
        std::string path;
    };
    const Row rows[] = {
        {"missing file", "/nonexistent/libLWD.so"},
        {"relative path", "libLWD.so"},
        {"no CalVAR export", LibraryWithoutCalVAR()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.path.empty());
        UseLibrary(row.path);
        // A new bridge for each row, so its counters start again from zero.
        LwdBridge bridge;
        testenv::ScopedScriptedPrompts prompts;
        // This count is kept outside the bridge and carries over from row to row, so only the
        // difference is compared.
        const int suppressedBefore = platform::SuppressedCount(kLwdMissingBoxKey);

        // While the first box is open, a 1 s poll keeps converting: no second box.
        prompts->ExpectBox([&](const platform::MessageBoxRequest&) {
            // These calls run inside the handler, while the outer CalVAR still waits for its box.
            // They must return -1 at once.
            for (const char* channel : {"GA_RT", "GU_RT", "GD_RT"})
                EXPECT_EQ(bridge.CalVAR(7, channel), -1.0);
            return platform::BoxResult::Ok;
        });
        EXPECT_EQ(bridge.CalVAR(7, "RS_RT"), -1.0);
        ASSERT_EQ(prompts->Boxes().size(), 1u);
        EXPECT_EQ(prompts->Boxes()[0].request.text, "LWD.dll cannot be found!");
        EXPECT_EQ(prompts->Boxes()[0].request.caption, "TarvelMWD");
        EXPECT_EQ(prompts->Boxes()[0].request.buttons, platform::BoxButtons::Ok);
        EXPECT_EQ(platform::SuppressedCount(kLwdMissingBoxKey) - suppressedBefore, 3);

        // Once closed, the next failure shows it again.
        prompts->ExpectBox(platform::BoxResult::Ok);
        EXPECT_EQ(bridge.CalVAR(7, "RS_RT"), -1.0);
        EXPECT_EQ(prompts->Boxes().size(), 2u);
        EXPECT_FALSE(bridge.Loaded());
        // 1 + 3 + 1: the calls whose box was suppressed tried to load the library too.
        EXPECT_EQ(bridge.FailedLoads(), 5u);
        EXPECT_FALSE(bridge.LastError().empty());
    }
}

TEST_F(LwdBridgeTest, FailedLoadIsTriedAgainAtTheNextCall)
{
    UseLibrary("/nonexistent/libLWD.so");
    LwdBridge bridge;
    {
        testenv::ScopedScriptedPrompts prompts;
        prompts->ExpectBox(platform::BoxResult::Ok);
        EXPECT_EQ(bridge.CalVAR(2, "R1_RT"), -1.0);
    }
    // The same bridge goes on with the new path, so the setting is read again after a failure.
    UseLibrary(STANDIN_LWD_PATH);
    // 2 * 0.5 = 1, and "R1_RT" has 5 characters.
    EXPECT_EQ(bridge.CalVAR(2, "R1_RT"), 1.0 + 5);
    // Only loads that succeed are counted here; the failed one before is not.
    EXPECT_EQ(bridge.LoadCount(), 1u);
    EXPECT_TRUE(bridge.LastError().empty());
}

TEST_F(LwdBridgeTest, DefaultPathIsBesideTheProgram)
{
    // The default applies only while nothing is set.
    platform::Settings().Remove(kLwdLibrarySetting);
    EXPECT_EQ(LwdBridge::LibraryPath(), platform::OwnProgramFolder() + "/libLWD.so");
    UseLibrary("/opt/lwd/libLWD.so");
    EXPECT_EQ(LwdBridge::LibraryPath(), "/opt/lwd/libLWD.so");
}

}  // namespace
