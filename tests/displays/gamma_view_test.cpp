// The gamma record view as the program drives it: records offered by the decoded-value list,
// the logs they leave in a private "Save/", the database row, a log that cannot be written, and
// menu 349's drawing and range commands.

#include "displays/gamma_view.h"

#include "gamma_view_fixture.h"

using namespace gammaviewtest;

namespace {

// ---- Start-up

TEST_F(GammaViewTest, StartUpLoadsTheLogShowsTheNineColumnsAndPostsTheFirstCurve)
{
    GammaDepthRecord a = Gamma(Total, 123.456f, 100.004f);
    a.upGamma = 0.0f;  // 0 or less shows an empty cell
    GammaDepthRecord b = Gamma(Up, 55.55f, 1234.5f, DrillStateRemeasure, 9);
    testenv::WriteFileBytes(displays::kGammaLogPath, LogBytes(HeaderBytes(0, 100.0f), {a, b}));

    m_view = std::make_unique<CGammaView>(*m_frame);
    m_view->resize(600, 300);
    m_view->show();
    EXPECT_EQ(CurvesPosted(), 0) << "the first curve waits for the event loop";
    ASSERT_TRUE(testenv::WaitFor([&] { return CurvesPosted() == 1; }));
    EXPECT_EQ(m_curves[0], m_view->GammaCurve());

    EXPECT_EQ(m_view->GammaRange(), 300);
    QAbstractItemModel* model = m_view->List()->model();
    ASSERT_EQ(model->columnCount(), 9);
    const char* headings[] = {"序号", "测深", "伽马", "上伽马", "下伽马", "左伽马", "右伽马", "状态", "时间"};
    const int widths[] = {40, 60, 50, 50, 50, 50, 50, 45, 135};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString().toStdString(), headings[c]);
        EXPECT_EQ(m_view->List()->columnWidth(c), widths[c]) << c;
    }
    ASSERT_EQ(m_view->RowCount(), 2);
    EXPECT_EQ(RowText(*m_view, 0), "0|100.00|123.5|||||钻进|2024-05-06 07:08:00");
    EXPECT_EQ(RowText(*m_view, 1), "1|1234.50||55.5||||复测|2024-05-06 07:08:09");

    // The points are those of the texts the rows show.
    const std::vector<GammaPlotPoint> expected{{123.5f, -1.0f, -1.0f, -1.0f, -1.0f, 100.0f},
                                               {-1.0f, 55.5f, -1.0f, -1.0f, -1.0f, 1234.5f}};
    EXPECT_EQ(m_lastCurve, expected);
    EXPECT_EQ(*m_view->GammaCurve(), expected);
    EXPECT_EQ(m_prompts->Boxes().size(), 0u);
    testenv::SaveScreenshot(*m_view, "gamma_view_loaded");
}

TEST_F(GammaViewTest, WithoutAMainLogTheListIsEmptyAndNoFileIsCreated)
{
    CGammaView& view = MakeView();
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_FALSE(fs::exists(displays::kGammaLogPath));
    EXPECT_FALSE(fs::exists(displays::kGammaCopyLogPath));
}

// ---- Keeping records

TEST_F(GammaViewTest, KeepRules)
{
    struct Offered {
        GammaDepthRecord record;
        int code;
        bool kept;
    };
    GammaDepthRecord negative = Gamma(Total, -3.0f, 50.0f);
    struct Case {
        const char* name;
        std::vector<Offered> offered;
    };
    const Case cases[] = {
        {"same depth within 0.005 m, then moved on",
         {{Gamma(Total, 80, 100.000f), 50, true},
          {Gamma(Total, 81, 100.004f), 50, false},
          {Gamma(Total, 82, 100.006f), 50, true}}},
        {"one row per channel at one depth",
         {{Gamma(Total, 80, 100.000f), 50, true},
          {Gamma(Up, 70, 100.002f), 51, true},
          {Gamma(Up, 71, 100.003f), 209, false}}},
        {"all five channels logged: everything near that depth dropped",
         {{Gamma(Total, 80, 100.0f), 50, true},
          {Gamma(Up, 70, 100.0f), 51, true},
          {Gamma(Down, 60, 100.001f), 52, true},
          {Gamma(Left, 50, 100.002f), 212, true},
          {Gamma(Right, 40, 100.003f), 210, true},
          {Gamma(Total, 81, 100.0f), 208, false},
          {Gamma(Total, 82, 100.007f), 99, false},
          {Gamma(Up, 83, 99.999f), 51, false},
          {Gamma(Total, 84, 100.010f), 50, true}}},
        {"not drilling: only the logs are created",
         {{Gamma(Total, 80, 100.0f, DrillStateNone), 50, false},
          {Gamma(Total, 80, 100.0f, DrillStateInSlips), 50, false}}},
        {"a value of 0 or less sets no flag",
         {{negative, 50, true}, {Gamma(Total, 90, 50.0f), 50, true}, {Gamma(Total, 91, 50.0f), 50, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(displays::kGammaLogPath);
        fs::remove(displays::kGammaCopyLogPath);
        CGammaView& view = MakeView();
        std::vector<GammaDepthRecord> kept;
        for (const Offered& o : c.offered) {
            Offer(o.record, o.code);
            if (o.kept)
                kept.push_back(o.record);
            EXPECT_EQ(view.RowCount(), static_cast<int>(kept.size())) << "after depth " << o.record.depth;
        }
        const float firstDepth = c.offered.front().record.depth;
        const Bytes main = MainLog();
        EXPECT_EQ(main, LogBytes(HeaderBytes(0, firstDepth), kept)) << "kept records byte for byte";
        std::vector<GammaDepthRecord> copies;
        for (const auto& r : kept)
            copies.push_back(displays::MakeGammaCopyRecord(r));
        EXPECT_EQ(CopyLog(), LogBytes(HeaderBytes(0, firstDepth), copies));
        EXPECT_EQ(CurvesPosted(), static_cast<int>(kept.size())) << "one curve per kept record";
        EXPECT_EQ(m_lastCurve.size(), kept.size());
    }
    EXPECT_EQ(m_prompts->Boxes().size(), 0u);
}

TEST_F(GammaViewTest, EachPostedCurveIsASnapshotThatLaterRecordsLeaveAsItWas)
{
    CGammaView& view = MakeView();
    Offer(Gamma(Total, 80.0f, 100.0f), 50);
    Offer(Gamma(Total, 90.0f, 101.0f), 50);
    ASSERT_EQ(CurvesPosted(), 2);
    ASSERT_NE(m_curves[0], m_curves[1]);
    ASSERT_EQ(m_curves[0]->size(), 1u);
    EXPECT_EQ(m_curves[0]->at(0).total, 80.0f);
    ASSERT_EQ(m_curves[1]->size(), 2u);
    EXPECT_EQ(m_curves[1]->at(1).total, 90.0f);
    EXPECT_EQ(m_curves[1], view.GammaCurve());
}

TEST_F(GammaViewTest, TheFirstRecordOfferedCreatesBothLogsEvenWhenDropped)
{
    CGammaView& view = MakeView();
    Offer(Gamma(Total, 80, 1234.5f, DrillStateInSlips), 50);
    Bytes header(8);
    platform::StoreF32(header.data() + 4, 1234.5f);
    EXPECT_EQ((Bytes{0, 0, 0, 0}), Bytes(header.begin(), header.begin() + 4));
    EXPECT_EQ(MainLog(), header);
    EXPECT_EQ(CopyLog(), header);
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_EQ(CurvesPosted(), 0);
}

TEST_F(GammaViewTest, ANegativeTotalIsKeptAsReceivedZeroInTheCopyAndAnEmptyCell)
{
    CGammaView& view = MakeView();
    GammaDepthRecord r = Gamma(Total, -3.0f, 200.0f, DrillStateRemeasure, 30);
    r.reserved = {7, 8, 9};  // as received, whatever the sender put there
    Offer(r, 50);
    ASSERT_EQ(view.RowCount(), 1);
    EXPECT_EQ(RowText(view, 0), "0|200.00||||||复测|2024-05-06 07:08:30");
    const Bytes main = MainLog();
    ASSERT_EQ(RecordCount(main), 1u);
    EXPECT_EQ(Bytes(main.begin() + 8, main.end()), RecordBytes(r));
    const GammaDepthRecord copy = RecordAt(CopyLog(), 0);
    EXPECT_EQ(copy.gamma, 0.0f);
    EXPECT_EQ(copy.upGamma, 0.0f);
    EXPECT_EQ(copy.reserved, (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_EQ(copy.time, r.time);
    EXPECT_EQ(view.ChannelFlags(), displays::GammaChannelFlags{});
    ASSERT_EQ(m_lastCurve.size(), 1u);
    EXPECT_EQ(m_lastCurve[0].total, -1.0f);

    Offer(Gamma(Total, 77.0f, 200.002f), 50);
    EXPECT_EQ(view.RowCount(), 2);
    EXPECT_EQ(view.ChannelFlags(), (displays::GammaChannelFlags{true, false, false, false, false}));
}

// ---- Database

class GammaDatabase {
public:
    GammaDatabase()
    {
        testenv::WriteFileBytes(displays::kDatabasePath, {});
        std::string error;
        EXPECT_TRUE(m_db.OpenExisting(displays::kDatabasePath, &error)) << error;
        EXPECT_TRUE(m_db.Execute("CREATE TABLE Gamma(Time TEXT, Depth REAL, API REAL, Validate INTEGER NOT NULL "
                                 "DEFAULT 0)",
                                 &error))
            << error;
    }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        std::string error;
        platform::SqliteStatement s = m_db.Prepare("SELECT Time, Depth, API, Validate FROM Gamma", &error);
        while (s.Step() == platform::SqliteStatement::StepResult::Row) {
            rows.push_back(s.ColumnText(0) + "|" + std::to_string(s.ColumnDouble(1)) + "|" +
                           std::to_string(s.ColumnDouble(2)) + "|" + std::to_string(s.ColumnInt(3)));
        }
        return rows;
    }

private:
    platform::SqliteDatabase m_db;
};

TEST_F(GammaViewTest, AKeptRecordAddsOneValidatedGammaRowWithTheRecordsTotalAsApi)
{
    GammaDatabase db;
    MakeView();
    Offer(Gamma(Up, 70.0f, 321.25f, DrillStateDrilling, 11), 51);
    Offer(Gamma(Up, 71.0f, 321.25f, DrillStateDrilling, 12), 51);  // dropped: no row
    Offer(Gamma(Total, 90.5f, 330.5f, DrillStateDrilling, 13), 50);
    EXPECT_EQ(db.Rows(), (std::vector<std::string>{"2024-05-06 07:08:11|321.250000|-1.000000|1",
                                                   "2024-05-06 07:08:13|330.500000|90.500000|1"}));
    EXPECT_EQ(m_prompts->Boxes().size(), 0u);
}

TEST_F(GammaViewTest, WithoutTheDatabaseFileNoRowNoMessageAndNoFile)
{
    CGammaView& view = MakeView();
    Offer(Gamma(Total, 80.0f, 10.0f), 50);
    EXPECT_EQ(view.RowCount(), 1);
    EXPECT_FALSE(fs::exists(displays::kDatabasePath));
    EXPECT_EQ(m_prompts->Boxes().size(), 0u);
}

TEST_F(GammaViewTest, ADatabaseWithoutTableGammaGivesTheWritersBoxAndTheRecordStaysKept)
{
    testenv::WriteFileBytes(displays::kDatabasePath, {});
    CGammaView& view = MakeView();
    m_prompts->ExpectBox(BoxResult::Ok);
    Offer(Gamma(Total, 80.0f, 10.0f), 50);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.caption, displays::kDatabaseWriteCaption);
    EXPECT_NE(m_prompts->Boxes()[0].request.text.find("Gamma"), std::string::npos);
    EXPECT_EQ(view.RowCount(), 1);
    EXPECT_EQ(RecordCount(MainLog()), 1u);
}

// ---- A log that cannot be written

TEST_F(GammaViewTest, AFailedCopyShowsTheBoxReloadsTheListAndTheNextRecordIsHandled)
{
    CGammaView& view = MakeView();
    Offer(Gamma(Total, 80.0f, 10.0f), 50);
    ASSERT_EQ(view.RowCount(), 1);
    const int curvesBefore = CurvesPosted();

    // The copy turned into something no record can be appended to.
    fs::remove(displays::kGammaCopyLogPath);
    fs::create_directory(displays::kGammaCopyLogPath);
    m_prompts->ExpectBox(BoxResult::Ok);
    Offer(Gamma(Total, 81.0f, 11.0f), 50);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, displays::kGammaErrorBoxText);
    EXPECT_EQ(m_prompts->Boxes()[0].request.icon, platform::BoxIcon::Warning);
    EXPECT_EQ(view.RowCount(), static_cast<int>(RecordCount(MainLog()))) << "row i stays record i";
    EXPECT_EQ(CurvesPosted(), curvesBefore + 1);
    EXPECT_EQ(m_lastCurve.size(), static_cast<std::size_t>(view.RowCount()));

    fs::remove(displays::kGammaCopyLogPath);
    const std::size_t mainBefore = RecordCount(MainLog());
    const GammaDepthRecord next = Gamma(Total, 82.0f, 12.0f);
    Offer(next, 50);
    EXPECT_EQ(RecordCount(MainLog()), mainBefore + 1);
    EXPECT_EQ(RecordAt(MainLog(), mainBefore), next);
    EXPECT_EQ(view.RowCount(), static_cast<int>(mainBefore + 1));
    EXPECT_EQ(RecordAt(CopyLog(), 0), displays::MakeGammaCopyRecord(next));
    EXPECT_EQ(CurvesPosted(), curvesBefore + 2);
    EXPECT_EQ(m_prompts->Boxes().size(), 1u);
}

TEST_F(GammaViewTest, AMissingSaveFolderGivesTheSameBoxAndNothingElse)
{
    fs::remove_all("Save");
    CGammaView& view = MakeView();
    m_prompts->ExpectBox(BoxResult::Ok);
    Offer(Gamma(Total, 80.0f, 10.0f), 50);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.text, displays::kGammaErrorBoxText);
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_FALSE(fs::exists("Save"));
}

// ---- Menu 349

TEST_F(GammaViewTest, MenuDrawingAndRangeCommands)
{
    CGammaView& view = MakeView();
    QMenu* menu = view.RowMenu();
    view.OnListRClick(view.mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(row_menu::Find(menu, row_menu::kInsertRow)->isEnabled()) << "插入 is greyed";
    menu->hide();

    struct Case {
        int id;
        int32_t total, upDown, leftRight, all;
        int32_t range;
    };
    displays::panel::GammaCurveSwitches switches = m_pelorin->PlotSwitches();
    switches.total = 1;
    m_pelorin->SetPlotSwitches(switches);
    const Case cases[] = {
        {row_menu::kRangeAuto, 1, 1, 0, 0, -1},
        {row_menu::kRange1000, 1, 1, 0, 0, 1000},
        {row_menu::kRange100, 1, 1, 0, 0, 100},
        {row_menu::kPlotAll, 1, 0, 0, 1, 100},
        {row_menu::kPlotUpDown, 1, 1, 0, 0, 100},
        {row_menu::kPlotLeftRight, 1, 0, 1, 0, 100},
        {row_menu::kPlotTotal, 0, 0, 1, 0, 100},
        {row_menu::kPlotAll, 0, 0, 0, 1, 100},
        {row_menu::kPlotTotal, 1, 0, 0, 1, 100},
        {row_menu::kRange300, 1, 0, 0, 1, 300},
    };
    int posted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row_menu::Find(menu, c.id)->text().toStdString());
        row_menu::Find(menu, c.id)->trigger();
        Drain();
        EXPECT_EQ(m_pelorin->PlotSwitches().total, c.total);
        EXPECT_EQ(m_pelorin->PlotSwitches().upDown, c.upDown);
        EXPECT_EQ(m_pelorin->PlotSwitches().leftRight, c.leftRight);
        EXPECT_EQ(m_pelorin->PlotSwitches().all, c.all);
        EXPECT_EQ(view.GammaRange(), c.range);
        EXPECT_EQ(CurvesPosted(), ++posted) << "each command re-posts the curve";
    }
}

}  // namespace
