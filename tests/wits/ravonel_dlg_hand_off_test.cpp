// The Wits dialog as Pelorin drives it: the hand-off messages, the values it refuses and the
// routing of records to the outputs.

#include "wits/ravonel_dlg.h"

#include "ravonel_dlg_fixture.h"

using namespace ravoneldlgtest;

namespace {

// ---- hand-off ----

TEST_F(RavonelDlgTest, SurveyHandOffShowsTextAndRecord)
{
    // Item 15 opens a survey: its depth is shown with date and time, but nothing is converted yet.
    m_dlg->OnSurveyValue(Bits(88.0f), 15);
    EXPECT_EQ(BoxText(1010), "07日期:240305\r\n07时间:070809\r\n测斜深度:88.00\r\n");
    EXPECT_TRUE(Box(1011)->toPlainText().isEmpty());
    EXPECT_TRUE(Box(1012)->toPlainText().isEmpty());

    m_dlg->OnSurveyValue(Bits(2.35f), 16);
    // Item 16 triggers the conversion of the text held so far. A record line is a four-digit code
    // with the value directly behind it, so 0713 and 2.35 give 07132.35.
    const std::string record = "&&\r\n0705240305\r\n0706070809\r\n070888.00\r\n07132.35\r\n!!\r\n";
    EXPECT_EQ(BoxText(1010), "07日期:240305\r\n07时间:070809\r\n测斜深度:88.00\r\n井斜:2.35\r\n");
    EXPECT_EQ(BoxText(1011), record);
    EXPECT_EQ(BoxText(1012), record);
    EXPECT_FALSE(m_dlg->SurveyMark()) << "cleared after the conversion";

    // A gamma block needs no second message and converts at once, replacing the survey in the
    // boxes. Depth keeps two decimals and gamma one, so 56.78 becomes 56.8.
    m_dlg->OnCopyData(50, GammaBlock(123.4f, 56.78f));
    EXPECT_EQ(BoxText(1010), "08日期:240305\r\n08时间:070809\r\n伽马深度:123.40\r\n自然伽马:56.8\r\n");
    EXPECT_EQ(BoxText(1011), "&&\r\n0805240305\r\n0806070809\r\n0821123.40\r\n082356.8\r\n!!\r\n");
}

TEST_F(RavonelDlgTest, TypedConversionBetweenItemsLeavesTheSurveyRecordClean)
{
    // Leaves a survey half done, so that the typed text below comes between its two items.
    m_dlg->OnSurveyValue(Bits(88.0f), 15);
    // The user types into the receive box and converts.
    CCrlfEdit* receive = Box(1010);
    receive->setFocus();
    receive->moveCursor(QTextCursor::End);
    Type(receive, QString::fromUtf8("平均伽马:50.0"));
    QTest::keyClick(receive, Qt::Key_Return);
    // What the serial receive event would leave there.
    Type(receive, QStringLiteral("41 0D "));
    Click(1015);
    // The typed name goes out under 0823, the code that natural gamma has in a hand-off.
    EXPECT_NE(BoxText(1011).find("082350.0"), std::string::npos);

    m_dlg->OnSurveyValue(Bits(2.35f), 16);
    // Item 16 adds to the held hand-off text and not to what the box shows, so neither the typed
    // gamma line nor the hex bytes get into the record.
    EXPECT_EQ(BoxText(1011), "&&\r\n0705240305\r\n0706070809\r\n070888.00\r\n07132.35\r\n!!\r\n");
}

TEST_F(RavonelDlgTest, ReceiveCheckOffIgnoresBothMessages)
{
    m_dlg->OnSurveyValue(Bits(88.0f), 15);
    const std::string before = BoxText(1010);
    // Switches receiving off while a survey is still open.
    Click(1031);
    ASSERT_FALSE(Control<QCheckBox>(1031)->isChecked());
    m_dlg->OnSurveyValue(Bits(2.35f), 16);
    m_dlg->OnSurveyValue(Bits(1.0f), 15);
    // With receiving on, an unknown item would open a message box; no prompt is scripted here,
    // because none may come.
    m_dlg->OnSurveyValue(Bits(1.0f), 99);  // not even the format box
    m_dlg->OnCopyData(50, GammaBlock(1.0f, 2.0f));
    EXPECT_EQ(BoxText(1010), before);
    EXPECT_TRUE(Box(1011)->toPlainText().isEmpty());
    // The open survey is kept exactly as it was, with none of the later values added.
    EXPECT_EQ(Utf8(m_dlg->HandOffText()), "07日期:240305\r\n07时间:070809\r\n测斜深度:88.00\r\n");
    EXPECT_TRUE(m_outputs.empty());
}

TEST_F(RavonelDlgTest, IgnoredCodeEmptiesTheTextButNotTheBox)
{
    m_dlg->OnCopyData(50, GammaBlock(123.4f, 56.78f));
    const std::string shown = BoxText(1010);
    // Includes 49, right next to the valid code 50.
    for (uint32_t code : {0u, 49u, 55u, 193u, 195u, 202u, 214u, 217u, 219u, 222u, 228u, 3649u}) {
        SCOPED_TRACE(code);
        // Every pass starts with a good block, so that there is text for the ignored code to
        // empty.
        m_dlg->OnCopyData(50, GammaBlock(123.4f, 56.78f));
        m_dlg->OnCopyData(code, GammaBlock(123.4f, 56.78f));
        EXPECT_TRUE(m_dlg->ReceiveText().empty());
        EXPECT_TRUE(m_dlg->HandOffText().empty());
        // The box goes on showing the last good block although the text behind it is gone.
        EXPECT_EQ(BoxText(1010), shown);
    }
    // An item 16 then stands on its own.
    m_dlg->OnSurveyValue(Bits(3.14159f), 16);
    // With the held text emptied, no date, time or depth line comes before the inclination.
    EXPECT_EQ(BoxText(1010), "井斜:3.14\r\n");
    EXPECT_EQ(BoxText(1011), "&&\r\n07133.14\r\n!!\r\n");
}

TEST_F(RavonelDlgTest, NonFiniteValuesAreRefusedAndCounted)
{
    m_dlg->OnSurveyValue(Bits(88.0f), 15);
    const std::string shown = BoxText(1010);
    m_dlg->OnSurveyValue(Bits(std::numeric_limits<float>::quiet_NaN()), 16);
    m_dlg->OnSurveyValue(Bits(std::numeric_limits<float>::infinity()), 17);
    // One bad value refuses the whole block, whichever of the two it is.
    m_dlg->OnCopyData(50, GammaBlock(123.4f, -std::numeric_limits<float>::infinity()));
    m_dlg->OnCopyData(50, GammaBlock(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    EXPECT_EQ(BoxText(1010), shown);
    EXPECT_TRUE(Box(1011)->toPlainText().isEmpty());
    EXPECT_TRUE(m_outputs.empty());
    // Two survey items and two gamma blocks: a block counts once.
    EXPECT_EQ(m_dlg->Refused().nonFinite, 4u);
    EXPECT_NE(m_dlg->StatusText().toStdString().find("拒收 4"), std::string::npos) << m_dlg->StatusText().toStdString();

    // A good value right after is handled as usual.
    m_dlg->OnSurveyValue(Bits(2.35f), 16);
    // The refusals left the survey opened by item 15 intact, so its depth of 88.00 is still in the
    // record.
    EXPECT_EQ(BoxText(1011), "&&\r\n0705240305\r\n0706070809\r\n070888.00\r\n07132.35\r\n!!\r\n");
}

TEST_F(RavonelDlgTest, UnknownItemOpensOneFormatBoxAtATime)
{
    testenv::ScopedScriptedPrompts prompts;
    // The callback runs while the box is open, so these calls re-enter the handler with items 18,
    // 19 and 20.
    prompts->ExpectBox([this](const platform::MessageBoxRequest&) {
        // Three more while the box is open: counted, not boxed.
        for (int i = 0; i < 3; ++i)
            m_dlg->OnSurveyValue(Bits(1.0f), 18 + i);
        return platform::BoxResult::Ok;
    });
    m_dlg->OnSurveyValue(Bits(88.0f), 15);
    m_dlg->OnSurveyValue(Bits(1.0f), 14);
    // Must stop on failure, since the first box is read next.
    ASSERT_EQ(prompts->Boxes().size(), 1u);
    const auto& box = prompts->Boxes()[0].request;
    EXPECT_EQ(box.text, "数据名称或格式不正确, 请检查名称是否正确, 是否最后一行有回车!");
    EXPECT_EQ(box.caption, "格式错误");
    EXPECT_EQ(box.icon, platform::BoxIcon::Warning);
    // Counts the three items that arrived during the box, not the one that opened it.
    EXPECT_EQ(m_dlg->UnboxedFormatErrors(), 3u);
    EXPECT_NE(m_dlg->StatusText().toStdString().find("格式错误 3"), std::string::npos);
    // Nothing else changed.
    EXPECT_EQ(BoxText(1010), "07日期:240305\r\n07时间:070809\r\n测斜深度:88.00\r\n");
    EXPECT_TRUE(m_outputs.empty());

    // Closed again: the next unknown item gets its box.
    prompts->ExpectBox(platform::BoxResult::Ok);
    // Shows that the mark for an open box is taken back once it closes.
    m_dlg->OnSurveyValue(Bits(1.0f), 0);
    EXPECT_EQ(prompts->Boxes().size(), 2u);
}

// Which outputs a record reaches, by the three auto-send boxes and whether it is a survey record.
TEST_F(RavonelDlgTest, RecordsReachTheOutputsTheirBoxesChoose)
{
    struct Row {
        bool serial;       // 1018
        bool socketSurvey; // 1034
        bool socket;       // 1027
        bool survey;
        std::vector<std::string> outputs;
    };
    // Box 1018 sends both kinds of record to the serial output. The socket has a box for each
    // kind: 1034 for survey records, 1027 for the others. With 1034 alone a gamma record goes
    // nowhere, and so does a survey record with 1027 alone.
    const std::vector<Row> rows = {
        {false, false, false, true, {}},
        {false, false, false, false, {}},
        {true, false, false, true, {"serial"}},
        {true, false, false, false, {"serial"}},
        {false, true, false, true, {"socket"}},
        {false, true, false, false, {}},
        {false, false, true, true, {}},
        {false, false, true, false, {"socket"}},
        {true, true, true, true, {"serial", "socket"}},
        {true, true, true, false, {"serial", "socket"}},
        {true, true, false, false, {"serial"}},
        {true, false, true, true, {"serial"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.serial << row.socketSurvey << row.socket << " survey " << row.survey);
        Control<QCheckBox>(1018)->setChecked(row.serial);
        Control<QCheckBox>(1034)->setChecked(row.socketSurvey);
        Control<QCheckBox>(1027)->setChecked(row.socket);
        m_outputs.clear();
        m_marks.clear();
        // A survey takes two messages, of which item 17 triggers the conversion as item 16 does; a
        // gamma block takes one. Either way a row makes one record.
        if (row.survey) {
            m_dlg->OnSurveyValue(Bits(88.0f), 15);
            m_dlg->OnSurveyValue(Bits(120.5f), 17);
        } else {
            m_dlg->OnCopyData(50, GammaBlock(123.4f, 56.78f));
        }
        // Comparing whole lists also checks that serial comes before socket and that no output
        // gets the record twice.
        EXPECT_EQ(m_outputs, row.outputs);
        // The survey mark is set exactly while a survey hand-off is converted.
        for (bool mark : m_marks)
            EXPECT_EQ(mark, row.survey);
        EXPECT_FALSE(m_dlg->SurveyMark());
    }
}

TEST_F(RavonelDlgTest, ClearReceiveAlsoClearsTheHandOffText)
{
    m_dlg->OnSurveyValue(Bits(88.0f), 15);
    // Drops the open survey along with the text on show.
    Click(1008);
    EXPECT_TRUE(Box(1010)->toPlainText().isEmpty());
    EXPECT_TRUE(m_dlg->HandOffText().empty());
    m_dlg->OnSurveyValue(Bits(2.35f), 16);
    // The depth handed over before the clearing must not come back here.
    EXPECT_EQ(BoxText(1011), "&&\r\n07132.35\r\n!!\r\n");
    // The send box has its own clear button.
    Click(1009);
    EXPECT_TRUE(Box(1012)->toPlainText().isEmpty());
}

}  // namespace
