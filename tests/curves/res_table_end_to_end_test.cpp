// The resistivity table over files the main program writes: its own resistivity logs and its
// first-start channel selection fill a working folder; the editor shows the main program's
// choice without writing its file, and loads repeated while another process appends see whole
// records only, while every append succeeds.

#include "appender_process.h"
#include "displays/res_log.h"
#include "displays/res_selection_file.h"
#include "platform/text.h"
#include "res_table_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tessaly::CResCurveListView;

namespace {

class ResEndToEnd : public testenv::ResTableTest {
protected:
    ResEndToEnd() : ResTableTest("res-end-to-end") {}

    // Runs the appender for records [first, first + count) and returns its process id.
    static pid_t StartAppender(int first, int count) { return testenv::StartAppender(RES_LOG_APPENDER_PATH, first, count); }
    static int Wait(pid_t child) { return testenv::WaitAppender(child); }

    // Every row shown is record i as it was appended.
    bool RowsAreWholeRecords() const
    {
        for (int row = 0; row < Table().RowCount(); ++row) {
            const std::string md = platform::FormatC("%0.2f", static_cast<double>(100.0f + 0.1f * static_cast<float>(row)));
            const std::string rd = platform::FormatC("%0.1f", static_cast<double>(row + 1));
            if (Cell(row, 1) != md || Cell(row, Ch(10)) != rd || Cell(row, 59) != "2023-05-06 07:08:09")
                return false;
        }
        return true;
    }
};

}  // namespace

TEST_F(ResEndToEnd, TheMainProgramsLogsAndSelectionThroughTheTable)
{
    // The editor starts in a folder where only the main program has run.
    m_frame.reset();
    fs::remove_all("Save");
    fs::create_directory("Save");
    ResDisplaySelection pelorins;
    displays::ResSelectionFile().load(pelorins);
    const std::vector<uint8_t> selection = testenv::ReadFileBytes(displays::kResSelectionPath);
    ASSERT_EQ(selection.size(), 136u);
    ASSERT_EQ(Wait(StartAppender(0, 5)), 0);
    StartFrame();

    for (int channel : {0, 5, 10, 15})
        EXPECT_EQ(Width(Ch(channel)), 62) << channel;
    for (int channel : {1, 11, 14, 20, 50})
        EXPECT_EQ(Width(Ch(channel)), 0) << channel;
    Menu(-1, -1, CResCurveListView::kIdLoadRawData);
    ASSERT_EQ(Table().RowCount(), 5);
    EXPECT_TRUE(RowsAreWholeRecords());
    EXPECT_EQ(Column(58), Texts(5, "钻进"));

    // The copy the main program wrote beside it loads the same rows.
    Menu(-1, -1, CResCurveListView::kIdLoadInterpolation);
    ASSERT_EQ(Table().RowCount(), 5);
    EXPECT_TRUE(RowsAreWholeRecords());

    EXPECT_EQ(testenv::ReadFileBytes(displays::kResSelectionPath), selection);
    EXPECT_FALSE(fs::exists("Save/ResDataSel2.ini"));
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(ResEndToEnd, LoadsWhileTheMainProgramAppendsSeeWholeRecords)
{
    const pid_t child = StartAppender(0, 1000);
    int loads = 0;
    int torn = 0;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        Menu(-1, -1, CResCurveListView::kIdLoadRawData);
        ++loads;
        if (!RowsAreWholeRecords())
            ++torn;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(torn, 0) << "of " << loads << " loads";
    Menu(-1, -1, CResCurveListView::kIdLoadRawData);
    EXPECT_EQ(Table().RowCount(), 1000);
    EXPECT_TRUE(RowsAreWholeRecords());
}
