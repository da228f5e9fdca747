// "Save/sxmsg.log" under a file-size limit, in a process set up as the programs set themselves
// up: a write past the limit fails instead of ending the program (SIGXFSZ's default), the append
// is cut back to the old end, and later entries read back.

#include "child_process.h"
#include "depth/messages/display_message_log.h"
#include "depth_test_support.h"
#include "file_size_limit.h"
#include "platform/application.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

class DisplayMessageLogLimitTest : public depthtest::DepthFolderTest {};

TEST_F(DisplayMessageLogLimitTest, AnAppendPastTheLimitFailsAndIsCutBackUnderTheProgramsStartUp)
{
    const depth::DisplayMessageLog log;
    ASSERT_TRUE(log.Append("钻进"));
    const depthtest::Bytes before = Read("Save/sxmsg.log");
    ASSERT_EQ(before.size(), 8u);

    const int status = testenv::WaitStatusInChild([&] {
        // A program starts with the default disposition, which ends it on a write past the limit.
        std::signal(SIGXFSZ, SIG_DFL);
        platform::SetupProcessSignals();
        testenv::LowerFileSizeLimit(before.size() + 10);  // 10 of the next entry's 24 bytes fit
        std::string error;
        if (log.Append(std::string(20, 'x'), &error))
            return 10;
        if (error.find("Save/sxmsg.log") == std::string::npos)
            return 11;
        if (Read("Save/sxmsg.log") != before)
            return 12;
        return log.Append("CD") ? 0 : 13;
    });
    ASSERT_NE(status, -1) << "no child";
    const int endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    ASSERT_EQ(endingSignal, 0) << "the child was ended by " << strsignal(endingSignal);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the append passed, 11: no path in the error, 12: not cut back, "
                                         "13: the next append failed";

    ASSERT_TRUE(log.Append("起钻"));
    const auto read = log.Read();
    EXPECT_FALSE(read.damaged);
    EXPECT_EQ(read.texts, (std::vector<std::string>{"钻进", "CD", "起钻"}));
}

}  // namespace
