// The gamma table's "GM插值", "插值保存(S)" and "插值读取(R)" driven through its context menu: the
// settings dialog filled from the selection, the new rows in place of the stretch, the refusals
// that leave the table as it was, and "Save/gmdepth_cz.log" written and read back.

#include "address_space_limit.h"
#include "curves/interpolation/gm_smooth_dlg.h"
#include "curves/tables/trace_dlg.h"
#include "file_size_limit.h"
#include "gamma_table_fixture.h"
#include "platform/byte_io.h"
#include "platform/prompts.h"
#include "shared/field_texts.h"
#include "shared/survey_station.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace fs = std::filesystem;
using platform::BoxIcon;
using platform::BoxResult;
using tessaly::CTessalyListView;
using tessaly::CTraceDlg;
using testenv::GammaRecord;

namespace {

using Texts = std::vector<std::string>;

class GammaInterpolationView : public testenv::GammaTableTest {
protected:
    GammaInterpolationView() : GammaTableTest("gamma-interpolation-view") {}
    ~GammaInterpolationView() override { platform::SetProgramName(""); }

    static void TypeInterval(CGmSmoothDlg& dlg, const QString& text)
    {
        QLineEdit* edit = dlg.Edit(CGmSmoothDlg::kIntervalEdit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // "GM插值" from the menu; `act` plays the settings dialog.
    bool Interpolate(const std::function<void(CGmSmoothDlg&)>& act)
    {
        return testenv::PlayModal<CGmSmoothDlg>([&] { Menu(-1, -1, CTessalyListView::kIdGmInterpolate); }, act);
    }

    // "GM插值" when it should stop before its dialog: true when no dialog showed (one that does
    // is cancelled).
    bool InterpolateWithoutDialog()
    {
        auto shown = std::make_shared<bool>(false);
        CGmSmoothDlg* dlg = &Table().SmoothDialog();
        QTimer::singleShot(0, dlg, [shown, dlg] {
            if (dlg->isVisible()) {
                *shown = true;
                dlg->reject();
            }
        });
        Menu(-1, -1, CTessalyListView::kIdGmInterpolate);
        QCoreApplication::processEvents();
        return !*shown;
    }

    // The dialog with an interval typed, the jitter box as `jitter`, then "确定".
    bool InterpolateAt(const QString& interval, bool jitter)
    {
        return Interpolate([&](CGmSmoothDlg& dlg) {
            TypeInterval(dlg, interval);
            dlg.RandomCheck()->setChecked(jitter);
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
        });
    }

    std::vector<Texts> Rows() const
    {
        std::vector<Texts> rows;
        for (int row = 0; row < Table().RowCount(); ++row) {
            Texts texts;
            for (int column = 0; column < 10; ++column)
                texts.push_back(Cell(row, column));
            rows.push_back(texts);
        }
        return rows;
    }

    void ExpectBox(std::size_t index, const std::string& text, const std::string& caption, BoxIcon icon) const
    {
        ASSERT_GT(m_prompts->Boxes().size(), index);
        const platform::MessageBoxRequest& box = m_prompts->Boxes()[index].request;
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.icon, icon);
    }
};

}  // namespace

TEST_F(GammaInterpolationView, ReplacesTheSelectedStretchByTheNewRows)
{
    LoadRecords({GammaRecord(99.0f, 10.0f), GammaRecord(100.0f, 50.0f), GammaRecord(101.0f), GammaRecord(102.0f, 90.0f),
                 GammaRecord(103.0f, 30.0f)});
    // Stations that cover 100 to 101 m only.
    ASSERT_TRUE(WriteTraceTable("Save/trace.trg", {testenv::TraceStation(u"100", u"99.00"), testenv::TraceStation(u"101", u"100.00")}));
    EXPECT_TRUE(testenv::PlayModal<CTraceDlg>([&] { Menu(0, 1, CTessalyListView::kIdComputeTvd); },
                                              [](CTraceDlg& dlg) { dlg.reject(); }));
    const Texts first = Rows().front();
    const Texts last = Rows().back();

    // Rows 1 and 3 selected: row 2 between them is part of the stretch.
    Select({1, 3});
    m_prompts->ExpectBox(BoxResult::Ok);
    EXPECT_TRUE(Interpolate([&](CGmSmoothDlg& dlg) {
        EXPECT_EQ(dlg.Edit(CGmSmoothDlg::kIntervalEdit)->text(), QStringLiteral("0.100"));
        EXPECT_EQ(dlg.Edit(CGmSmoothDlg::kFromEdit)->text(), QStringLiteral("100.000"));
        EXPECT_EQ(dlg.Edit(CGmSmoothDlg::kToEdit)->text(), QStringLiteral("102.000"));
        EXPECT_TRUE(dlg.RandomCheck()->isChecked());
        TypeInterval(dlg, QStringLiteral("0.5"));
        QTest::mouseClick(dlg.RandomCheck(), Qt::LeftButton, {}, QPoint(6, dlg.RandomCheck()->height() / 2));
        QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
    }));
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    ExpectBox(0, "插值完毕！", "插值", BoxIcon::Information);
    EXPECT_TRUE(Table().List()->updatesEnabled());

    const std::vector<Texts> rows = Rows();
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(Column(0), (Texts{"0", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(Column(1), (Texts{"99.00", "100.00", "100.50", "101.00", "101.50", "102.00", "103.00"}));
    EXPECT_EQ(Column(3), (Texts{"10.0", "50.0", "60.0", "70.0", "80.0", "90.0", "30.0"}));
    // The TVD of the new rows from the stations, where they cover the depth.
    EXPECT_EQ(Column(2), (Texts{"", "99.00", "99.50", "100.00", "", "", ""}));
    for (std::size_t r = 1; r <= 5; ++r) {
        // The upper to right gamma, empty over the three rows, get "0.0" in the five samples.
        EXPECT_EQ(Texts(rows[r].begin() + 4, rows[r].begin() + 8), (Texts{"0.0", "0.0", "0.0", "0.0"})) << r;
        EXPECT_EQ(rows[r][8], "钻进");
        EXPECT_EQ(rows[r][9], "");
    }
    // The rows outside the stretch are as they were.
    EXPECT_EQ(Texts(rows[0].begin() + 1, rows[0].end()), Texts(first.begin() + 1, first.end()));
    EXPECT_EQ(Texts(rows[6].begin() + 1, rows[6].end()), Texts(last.begin() + 1, last.end()));
    EXPECT_EQ(m_frame->Variables().GammaPrintSettings.interval, "0.5000");
    EXPECT_EQ(Table().Interpolation().interval, 0.5f);
    EXPECT_FALSE(Table().Interpolation().jitter);

    // The next showing: the interval last used, the box as it was left; "取消" changes nothing.
    Select({});
    EXPECT_TRUE(Interpolate([](CGmSmoothDlg& dlg) {
        EXPECT_EQ(dlg.Edit(CGmSmoothDlg::kIntervalEdit)->text(), QStringLiteral("0.500"));
        EXPECT_EQ(dlg.Edit(CGmSmoothDlg::kFromEdit)->text(), QStringLiteral("99.000"));
        EXPECT_EQ(dlg.Edit(CGmSmoothDlg::kToEdit)->text(), QStringLiteral("103.000"));
        EXPECT_FALSE(dlg.RandomCheck()->isChecked());
        TypeInterval(dlg, QStringLiteral("0.2"));
        QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    }));
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_frame->Variables().GammaPrintSettings.interval, "0.5000");
}

TEST_F(GammaInterpolationView, TheJitterIsTheSameOnEveryRun)
{
    const std::vector<GammaDepthRecord> records = {GammaRecord(100.0f, 50.0f), GammaRecord(102.0f, 90.0f)};
    for (int run = 0; run < 2; ++run) {
        LoadRecords(records);
        m_prompts->ExpectBox(BoxResult::Ok);
        ASSERT_TRUE(InterpolateAt(QStringLiteral("0.5"), true));
        EXPECT_EQ(Column(3), (Texts{"50.0", "63.0", "67.0", "81.0", "90.0"})) << run;
    }
}

TEST_F(GammaInterpolationView, RefusalsLeaveTheTableAsItWas)
{
    platform::SetProgramName("Tessalis");
    // An empty table: a box and no dialog.
    m_prompts->ExpectBox(BoxResult::Ok);
    EXPECT_TRUE(InterpolateWithoutDialog());
    ExpectBox(0, "表格中没有数据", "Tessalis", BoxIcon::None);

    // Selected rows without a depth: a box and no dialog.
    LoadRecords({GammaRecord(100.0f, 50.0f), GammaRecord(101.0f, 60.0f), GammaRecord(102.0f, 70.0f)});
    Table().Model().SetText(1, 1, QString());
    Select({1});
    m_prompts->ExpectBox(BoxResult::Ok);
    EXPECT_TRUE(InterpolateWithoutDialog());
    ExpectBox(1, "所选范围内没有井深数据", "Tessalis", BoxIcon::Warning);
    Select({});
    const std::vector<Texts> before = Rows();

    // Intervals the dialog refuses: it stays open with a box.
    const std::pair<const char*, const char*> refused[] = {
        {"0", "插值间隔必须大于0"}, {"-1", "插值间隔必须大于0"}, {"abc", kNotANumberText}};
    std::size_t boxes = 2;
    for (const auto& [interval, text] : refused) {
        m_prompts->ExpectBox(BoxResult::Ok);
        EXPECT_TRUE(Interpolate([&, interval = interval](CGmSmoothDlg& dlg) {
            TypeInterval(dlg, QString::fromUtf8(interval));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
            EXPECT_TRUE(dlg.isVisible()) << interval;
            dlg.reject();
        }));
        ExpectBox(boxes++, text, "Tessalis", BoxIcon::Warning);
        EXPECT_EQ(Rows(), before) << interval;
    }

    // Two million samples.
    Table().Model().SetText(2, 1, QStringLiteral("2100.00"));
    const std::vector<Texts> far = Rows();
    m_prompts->ExpectBox(BoxResult::Ok);
    EXPECT_TRUE(InterpolateAt(QStringLiteral("0.001"), false));
    ExpectBox(boxes++, "插值点数过多，请加大插值间隔", "Tessalis", BoxIcon::Warning);
    EXPECT_EQ(Rows(), far);
    EXPECT_EQ(m_prompts->Boxes().size(), boxes);
    EXPECT_EQ(m_prompts->UnexpectedCount(), 0);
}

TEST_F(GammaInterpolationView, SavesAndReadsBackTheRows)
{
    platform::SetProgramName("Tessalis");
    LoadRecords({GammaRecord(150.0f, 60.0f, 2), GammaRecord(100.0f, 50.0f), GammaRecord(120.0f)});
    Table().Model().SetText(0, 2, QStringLiteral("149.55"));
    Table().Model().SetText(2, 9, QStringLiteral("abc"));

    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(0, 1, CTessalyListView::kIdSaveInterpolation);
    ExpectBox(0, "插值数据保存完毕！", "插值保存", BoxIcon::Information);
    const std::vector<uint8_t> file = testenv::ReadFileBytes("Save/gmdepth_cz.log");
    ASSERT_EQ(file.size(), 8u + 3 * 48);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8), testenv::HexBytes("03 00 00 00 00 00 00 00"));
    // The records in table order: MD at 20, state at 28, date status at 40.
    const auto md = [&](int i) { return platform::LoadF32(file.data() + 8 + i * 48 + 20); };
    EXPECT_EQ(md(0), 150.0f);
    EXPECT_EQ(md(1), 100.0f);
    EXPECT_EQ(md(2), 120.0f);
    EXPECT_EQ(file[8 + 28], 2);
    EXPECT_EQ(platform::LoadI32(file.data() + 8 + 2 * 48 + 40), 1);

    // Read back: ascending MD, the numbers of the records' places in the file.
    Table().Model().Clear();
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdLoadInterpolation);
    ExpectBox(1, "插值数据读取完毕！", "插值", BoxIcon::Information);
    EXPECT_EQ(Rows(), (std::vector<Texts>{
                          {"1", "100.00", "", "50.0", "", "", "", "", "钻进", "2023-05-06 07:08:09"},
                          {"2", "120.00", "", "", "", "", "", "", "钻进", ""},
                          {"0", "150.00", "149.6", "60.0", "", "", "", "", "坐卡", "2023-05-06 07:08:09"},
                      }));

    // No log: a box in the program's caption, the table as it was.
    const std::vector<Texts> loaded = Rows();
    fs::rename("Save/gmdepth_cz.log", "Save/kept.log");
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdLoadInterpolation);
    ExpectBox(2, "未找到gmdepth_cz.log", "Tessalis", BoxIcon::None);
    EXPECT_EQ(Rows(), loaded);

    // A log that cannot be read: one box, the table as it was.
    fs::create_directory("Save/gmdepth_cz.log");
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdLoadInterpolation);
    ASSERT_EQ(m_prompts->Boxes().size(), 4u);
    EXPECT_NE(m_prompts->Boxes()[3].request.text.find("gmdepth_cz.log"), std::string::npos);
    EXPECT_EQ(m_prompts->Boxes()[3].request.icon, BoxIcon::Error);
    EXPECT_EQ(Rows(), loaded);
    fs::remove("Save/gmdepth_cz.log");

    // A log too big to hold (2.4 GB of holes): the raw log's refusal, the table as it was.
    ASSERT_TRUE(testenv::MakeSparseFile("Save/gmdepth_cz.log", 8 + 48LL * 50'000'000));
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdLoadInterpolation);
    ExpectBox(4, "Save/gmdepth_cz.log过大（2400000008字节，50000000条记录），最多可加载5000000条记录。", "Tessalis",
              BoxIcon::Warning);
    EXPECT_EQ(Rows(), loaded);
    fs::remove("Save/gmdepth_cz.log");

    // The header alone, then a torn tail of 40 bytes: an empty table.
    std::vector<uint8_t> headerAndTail(8 + 40, 0);
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>(8, 0), headerAndTail}) {
        testenv::WriteFileBytes("Save/gmdepth_cz.log", bytes);
        m_prompts->ExpectBox(BoxResult::Ok);
        Menu(-1, -1, CTessalyListView::kIdLoadInterpolation);
        EXPECT_EQ(Table().RowCount(), 0);
        EXPECT_EQ(m_prompts->Boxes().back().request.text, "插值数据读取完毕！");
    }

    // An empty table saves the header alone.
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdSaveInterpolation);
    EXPECT_EQ(testenv::ReadFileBytes("Save/gmdepth_cz.log"), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(m_prompts->UnexpectedCount(), 0);
}

TEST_F(GammaInterpolationView, AFailedSaveSaysWhyAndKeepsTheOldLog)
{
    m_prompts->ExpectBox(BoxResult::Ok);
    Menu(-1, -1, CTessalyListView::kIdSaveInterpolation);
    const std::vector<uint8_t> old = testenv::ReadFileBytes("Save/gmdepth_cz.log");
    ASSERT_EQ(old.size(), 8u);

    std::vector<GammaDepthRecord> records;
    for (int i = 0; i < 100; ++i)
        records.push_back(GammaRecord(100.0f + static_cast<float>(i), 50.0f));
    LoadRecords(records);
    m_prompts->ExpectBox(BoxResult::Ok);
    {
        testenv::ScopedFileSizeLimit limit(1000);
        Menu(0, 1, CTessalyListView::kIdSaveInterpolation);
    }
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    const platform::MessageBoxRequest& box = m_prompts->Boxes()[1].request;
    EXPECT_NE(box.text.find("gmdepth_cz.log"), std::string::npos) << box.text;
    EXPECT_EQ(box.icon, BoxIcon::Error);
    EXPECT_EQ(testenv::ReadFileBytes("Save/gmdepth_cz.log"), old);
    EXPECT_EQ(m_prompts->UnexpectedCount(), 0);
}
