// The row commands both tables of the curve editor run the same way, written once over both:
// loading refusals (an unreadable or a huge log leaves the table as it was), the sort by depth,
// the asked deletion and the data correction with its dialog. Each table's differences (its log,
// its value column, whether a row command redraws) are its traits.

#include "curves/tables/depth_modify_dlg.h"
#include "curves/tables/res_curve_list_view.h"
#include "curves/tables/tessaly_list_view.h"
#include "curves/tracks/depth_track.h"
#include "curves/tracks/title_view.h"
#include "platform/prompts.h"
#include "res_table_fixture.h"
#include "shared/field_texts.h"
#include "shared/message_ids.h"

#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;
using platform::BoxResult;
using tessaly::CDepthModifyDlg;

namespace {

using Texts = std::vector<std::string>;

struct GammaTableTraits {
    using Fixture = testenv::GammaTableTest;
    using View = tessaly::CTessalyListView;
    static constexpr const char* kLog = "Save/gmdepth.log";
    static constexpr int kValue = 3;  // gamma
    static constexpr int kTime = 9;
    static constexpr auto kPlotMessage = messages::WM_GM_DATA_READY;
    using Snapshot = messages::GammaCurveSnapshot;
    // Sort and delete leave the curves as they were drawn.
    static constexpr std::size_t kPanesDrawnPerRowCommand = 0;
    static GammaDepthRecord Record(float md, float value) { return testenv::GammaRecord(md, value); }
};

struct ResTableTraits {
    using Fixture = testenv::ResTableTest;
    using View = tessaly::CResCurveListView;
    static constexpr const char* kLog = "Save/resDepth.log";
    static constexpr int kValue = 3 + 10;  // RD
    static constexpr int kTime = 59;
    static constexpr auto kPlotMessage = messages::tessaly::WM_RES_DATA_READY;
    using Snapshot = messages::ResPlotSnapshot;
    // Sort and delete redraw the three tracks and the title.
    static constexpr std::size_t kPanesDrawnPerRowCommand = 4;
    static ResDepthRecord Record(float md, float value) { return testenv::ResRecord(md, 10, value); }
};

template <class Traits>
class TableCommands : public Traits::Fixture {
protected:
    using View = typename Traits::View;
    static constexpr int kValue = Traits::kValue;

    // Counts the plot messages the panes receive from now on.
    void WatchDraws()
    {
        tessaly::CMainFrame& frame = *this->m_frame;
        tessaly::CPlotPane* const panes[] = {frame.Track1(), frame.Track2(), frame.Track3(), frame.TitlePane()};
        for (tessaly::CPlotPane* pane : panes)
            pane->Target().MapMessage(Traits::kPlotMessage,
                                      [this](const typename Traits::Snapshot&, const platform::Message&) -> intptr_t {
                ++m_draws;
                return 0;
            });
    }
    void SetValue(int row, const char* text) { this->Table().Model().SetText(row, kValue, QString::fromUtf8(text)); }
    void SetMd(int row, const char* text) { this->Table().Model().SetText(row, 1, QString::fromUtf8(text)); }
    const std::vector<testenv::RecordedBox>& Boxes() const { return this->m_prompts->Boxes(); }

    std::size_t m_draws = 0;
};

using Tables = ::testing::Types<GammaTableTraits, ResTableTraits>;

class TableNames {
public:
    template <class T>
    static std::string GetName(int)
    {
        return std::is_same_v<T, GammaTableTraits> ? "Gamma" : "Res";
    }
};

TYPED_TEST_SUITE(TableCommands, Tables, TableNames);

}  // namespace

TYPED_TEST(TableCommands, AnUnreadableLogLeavesTheTableAsItWas)
{
    this->LoadRecords({TypeParam::Record(10.0f, 5.0f), TypeParam::Record(11.0f, 6.0f)});
    this->SetValue(1, "77");

    // A folder in the log's place opens but cannot be read: one box naming it.
    fs::remove(TypeParam::kLog);
    fs::create_directory(TypeParam::kLog);
    this->m_prompts->ExpectBox(BoxResult::Ok);
    this->Menu(-1, -1, TypeParam::View::kIdLoadRawData);
    ASSERT_EQ(this->Boxes().size(), 1u);
    const std::string& text = this->Boxes()[0].request.text;
    EXPECT_NE(text.find(TypeParam::kLog), std::string::npos) << text;
    EXPECT_NE(text.find("：不是普通文件"), std::string::npos) << text;
    EXPECT_EQ(this->Column(1), (Texts{"10.00", "11.00"}));
    EXPECT_EQ(this->Cell(1, this->kValue), "77");
}

TYPED_TEST(TableCommands, AHugeLogIsRefusedBeforeAnythingIsRead)
{
    this->LoadRecords({TypeParam::Record(10.0f, 5.0f)});
    // A sparse file of 100 GB: two thousand million records and more by its size.
    ASSERT_TRUE(testenv::MakeSparseFile(TypeParam::kLog, 100LL * 1000 * 1000 * 1000));
    this->m_prompts->ExpectBox(BoxResult::Ok);
    this->Menu(-1, -1, TypeParam::View::kIdLoadRawData);
    ASSERT_EQ(this->Boxes().size(), 1u);
    EXPECT_NE(this->Boxes()[0].request.text.find("100000000000字节"), std::string::npos)
        << this->Boxes()[0].request.text;
    EXPECT_EQ(this->Table().RowCount(), 1);
}

TYPED_TEST(TableCommands, SortByDepthKeepsEqualDepthsInOrder)
{
    this->LoadRecords({TypeParam::Record(5.0f, 1.0f), TypeParam::Record(9.0f, 2.0f), TypeParam::Record(3.0f, 3.0f),
                       TypeParam::Record(5.0f, 4.0f), TypeParam::Record(1.0f, 5.0f)});
    this->SetMd(0, "5");
    this->SetMd(1, "");
    this->SetMd(2, "3");
    this->SetMd(3, "5");
    this->SetMd(4, "1");
    this->Select({3});
    this->WatchDraws();
    this->Menu(0, 1, TypeParam::View::kIdSort);
    EXPECT_EQ(this->Column(1), (Texts{"", "1", "3", "5", "5"}));
    EXPECT_EQ(this->Column(this->kValue), (Texts{"2.0", "5.0", "3.0", "1.0", "4.0"}));
    // Row numbers go with their rows; the selection too.
    EXPECT_EQ(this->Column(0), (Texts{"1", "4", "2", "0", "3"}));
    EXPECT_EQ(this->Table().SelectedRows(), (std::vector<int>{4}));
    EXPECT_EQ(this->m_draws, TypeParam::kPanesDrawnPerRowCommand);
    if constexpr (TypeParam::kPanesDrawnPerRowCommand > 0) {
        ASSERT_FALSE(this->Table().PlotRecords().empty());
        EXPECT_EQ(this->Table().PlotRecords()[0].depth, 1.0f);
    }
}

TYPED_TEST(TableCommands, DeleteAsksThenRemovesTheSelectedRowsAndRenumbers)
{
    this->LoadRecords({TypeParam::Record(1.0f, 1.0f), TypeParam::Record(2.0f, 1.0f), TypeParam::Record(3.0f, 1.0f),
                       TypeParam::Record(4.0f, 1.0f)});
    const auto before = testenv::ReadFileBytes(TypeParam::kLog);
    this->WatchDraws();
    this->Select({1, 2});
    this->m_prompts->ExpectBox(BoxResult::No);
    this->Menu(1, 1, TypeParam::View::kIdDeleteRows);
    ASSERT_EQ(this->Boxes().size(), 1u);
    const platform::MessageBoxRequest& ask = this->Boxes()[0].request;
    EXPECT_EQ(ask.text, "操作将会删除显示的记录，是否继续？");
    EXPECT_EQ(ask.caption, "警告！");
    EXPECT_EQ(ask.buttons, platform::BoxButtons::YesNo);
    EXPECT_EQ(ask.icon, platform::BoxIcon::Warning);
    EXPECT_EQ(ask.defaultButton, BoxResult::No);
    EXPECT_EQ(this->Table().RowCount(), 4);
    EXPECT_EQ(this->m_draws, TypeParam::kPanesDrawnPerRowCommand);

    this->m_prompts->ExpectBox(BoxResult::Yes);
    this->Menu(1, 1, TypeParam::View::kIdDeleteRows);
    EXPECT_EQ(this->Column(1), (Texts{"1.00", "4.00"}));
    EXPECT_EQ(this->Column(0), (Texts{"0", "1"}));
    EXPECT_EQ(this->m_draws, 2 * TypeParam::kPanesDrawnPerRowCommand);
    if constexpr (TypeParam::kPanesDrawnPerRowCommand > 0) {
        EXPECT_EQ(this->Table().PlotRecords().size(), 2u);
    }
    // The log stays as it was.
    EXPECT_EQ(testenv::ReadFileBytes(TypeParam::kLog), before);
}

namespace {

template <class Traits>
class TableCorrection : public TableCommands<Traits> {
protected:
    TableCorrection()
    {
        this->LoadRecords({Traits::Record(100.0f, 56.5f), Traits::Record(200.0f, 60.0f),
                           Traits::Record(300.0f, 5.0f), Traits::Record(400.0f, 5.0f)});
        this->SetValue(2, "");
        this->SetValue(3, "0");
        this->Select({0, 2, 3});
    }

    // The correction over a cell, with the dialog's two fields as typed.
    void Correct(int column, const QString& offset, const QString& factor, bool ok = true)
    {
        EXPECT_TRUE(testenv::PlayModal<CDepthModifyDlg>(
            [&] { this->Menu(0, column, Traits::View::kIdCorrectData); },
            [&](CDepthModifyDlg& dlg) {
                EXPECT_EQ(dlg.OffsetEdit()->text(), QStringLiteral("0"));
                EXPECT_EQ(dlg.FactorEdit()->text(), QStringLiteral("1"));
                dlg.OffsetEdit()->setText(offset);
                dlg.FactorEdit()->setText(factor);
                QTest::mouseClick(ok ? dlg.OkButton() : dlg.CancelButton(), Qt::LeftButton);
            }));
    }
};

TYPED_TEST_SUITE(TableCorrection, Tables, TableNames);

}  // namespace

TYPED_TEST(TableCorrection, ShiftsDepthsAndScalesTheMenuColumnOfSelectedRows)
{
    // Empty and zero cells stay as they are.
    this->Correct(this->kValue, QStringLiteral("1.5"), QStringLiteral("2"));
    EXPECT_EQ(this->Column(1), (Texts{"101.50", "200.00", "301.50", "401.50"}));
    EXPECT_EQ(this->Column(this->kValue), (Texts{"113.00", "60.0", "", "0"}));

    // Over the time or the row number only the depths move.
    this->Correct(TypeParam::kTime, QStringLiteral("1"), QStringLiteral("2"));
    EXPECT_EQ(this->Column(TypeParam::kTime), Texts(4, "2023-05-06 07:08:09"));
    EXPECT_EQ(this->Column(1), (Texts{"102.50", "200.00", "302.50", "402.50"}));
    this->Correct(0, QStringLiteral("1"), QStringLiteral("3"));
    EXPECT_EQ(this->Column(0), (Texts{"0", "1", "2", "3"}));
    EXPECT_EQ(this->Column(1), (Texts{"103.50", "200.00", "303.50", "403.50"}));
    EXPECT_EQ(this->Column(this->kValue), (Texts{"113.00", "60.0", "", "0"}));

    // Cancel changes nothing.
    this->Correct(this->kValue, QStringLiteral("5"), QStringLiteral("5"), false);
    EXPECT_EQ(this->Column(1), (Texts{"103.50", "200.00", "303.50", "403.50"}));
    EXPECT_TRUE(this->Boxes().empty());
}

TYPED_TEST(TableCorrection, AResultBeyondTheFloatRangeRefusesTheWholeCorrection)
{
    // A value scaled past the float range, or one row of several, changes no row at all: a typed
    // value by a large factor, or a record's value beyond what a cell may be typed as (a record's
    // number is taken as it stands).
    struct Case {
        float value;
        const char* typed;  // the value's cell as typed over the record's, if it is
        const char* factor;
    };
    const Case cases[] = {{56.5f, "100", "3e38"}, {3.0e38f, nullptr, "10"}};
    for (const Case& c : cases) {
        this->LoadRecords({TypeParam::Record(100.0f, c.value), TypeParam::Record(200.0f, 60.0f),
                           TypeParam::Record(300.0f, 5.0f), TypeParam::Record(400.0f, 5.0f)});
        if (c.typed)
            this->SetValue(0, c.typed);
        this->Select({0, 2, 3});
        const std::string value = this->Cell(0, this->kValue);
        const std::size_t boxes = this->Boxes().size();
        this->m_prompts->ExpectBox(BoxResult::Ok);
        this->Correct(this->kValue, QStringLiteral("0"), QString::fromUtf8(c.factor));
        ASSERT_EQ(this->Boxes().size(), boxes + 1) << c.value;
        EXPECT_EQ(this->Boxes().back().request.text, "修正结果超出范围");
        EXPECT_EQ(this->Column(1), (Texts{"100.00", "200.00", "300.00", "400.00"})) << c.value;
        EXPECT_EQ(this->Cell(0, this->kValue), value);
    }
}

TYPED_TEST(TableCorrection, FieldsThatAreNoNumbersAndANegativeDepthKeepTheDialogOpen)
{
    // "abc" is refused and the dialog stays open; a negative offset is out of the range.
    bool stayedOpen = false;
    this->m_prompts->ExpectBox(BoxResult::Ok);
    this->m_prompts->ExpectBox(BoxResult::Ok);
    EXPECT_TRUE(testenv::PlayModal<CDepthModifyDlg>(
        [&] { this->Menu(0, this->kValue, TypeParam::View::kIdCorrectData); },
        [&](CDepthModifyDlg& dlg) {
            dlg.FactorEdit()->setText(QStringLiteral("abc"));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
            dlg.FactorEdit()->setText(QStringLiteral("1"));
            dlg.OffsetEdit()->setText(QStringLiteral("-1"));
            QTest::mouseClick(dlg.OkButton(), Qt::LeftButton);
            stayedOpen = dlg.isVisible();
            dlg.reject();
        }));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(this->Boxes().size(), 2u);
    EXPECT_EQ(this->Boxes()[0].request.text, kNotANumberText);
    EXPECT_EQ(this->Boxes()[1].request.text, CDepthModifyDlg::kRangeText);
    EXPECT_EQ(this->Column(1), (Texts{"100.00", "200.00", "300.00", "400.00"}));
}
