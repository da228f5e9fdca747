// The decoded-value list pane when something fails or is replayed: a zero coefficient, the
// decode log's folder missing, a replay's time and file, and the LWD library absent.

#include "displays/data_list_view.h"

#include "data_list_view_fixture.h"

using namespace datalistviewtest;

namespace {

// ---- Failures

TEST_F(DataListViewTest, ZeroEnvironmentCoefficientShowsOneBoxAndBuildsNoRecord)
{
    // The coefficient is set to zero after the frame and the view exist, so each value has to pick
    // up the current coefficients when it arrives.
    SetCoefficient(&GammaCoefficients::envCoefficient, 0.0f);
    m_bitDepth = 20.0f;
    // One answer is queued for ten failing values. They share one box key, and the count of boxes
    // below proves that the other nine stayed silent.
    m_prompts->ExpectBox(BoxResult::Ok);
    for (int i = 0; i < 10; ++i)
        Deliver(Value(50, 100.0f + static_cast<float>(i)));
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_EQ(m_prompts->Boxes()[0].request.singleKey, displays::kGammaCoefficientBoxKey);
    ASSERT_EQ(Rows().size(), 10u);
    // The row still appears, with its tolerance of half the 0.5 resolution and its time, but
    // without a value.
    EXPECT_EQ(Rows()[0], (ListRowTexts{"Gamma", "", "±0.25", kNowText}));
    EXPECT_TRUE(m_gamma.received.empty());
    EXPECT_TRUE(m_res.received.empty());
    EXPECT_EQ(DecodeLog().size(), 440u);
    EXPECT_EQ(m_view->History().size(), 10u);
    // Ten records of 44 bytes are logged, and the last keeps its uncorrected count of 100 + 9.
    EXPECT_FLOAT_EQ(m_view->History()[9].value, 109.0f);  // the count is kept
}

// The log is a plain sequence of 44-byte records. This test covers a file that ends inside a
// record, then a folder that vanishes while values keep coming, then its return.
TEST_F(DataListViewTest, DecodeLogKeepsTheRecordGridAndAMissingSaveFolderShowsOneBox)
{
    // A torn record: 89 bytes, the next record goes to offset 88.
    std::vector<uint8_t> torn(89, 0x5A);
    // 89 bytes are two whole records and one stray byte. The append falls back to 2 * 44 = 88 and
    // overwrites that byte, which gives 88 + 44 = 132; appending at 89 would shift every later
    // record.
    testenv::WriteFileBytes(m_dir / "Save/decode.log", torn);
    const _uPulseCode first = Deliver(Value(16, 1.0f, 0.1f));
    auto bytes = DecodeLog();
    ASSERT_EQ(bytes.size(), 132u);
    EXPECT_EQ(_uPulseCode::Read(bytes.data() + 88), first);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 88), std::vector<uint8_t>(88, 0x5A));

    fs::remove_all(m_dir / "Save");
    m_prompts->ExpectBox([](const platform::MessageBoxRequest& box) {
        EXPECT_NE(box.text.find("decode.log"), std::string::npos) << box.text;
        EXPECT_EQ(box.singleKey, displays::kDecodeLogBoxKey);
        return BoxResult::Ok;
    });
    // Three failed writes raise one box but are counted singly, and rows, posts and history go on
    // as if the file were there.
    Deliver(Value(50, 100.0f));
    Deliver(Value(50, 110.0f));
    Deliver(Value(50, 120.0f));
    EXPECT_EQ(m_prompts->Boxes().size(), 1u);
    EXPECT_FALSE(fs::exists(m_dir / "Save"));
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(m_gamma.received.size(), 3u);
    EXPECT_EQ(m_view->History().size(), 4u);
    EXPECT_EQ(m_view->DecodeLogFailures(), 3u);
    EXPECT_FALSE(m_frame->statusBar()->currentMessage().isEmpty());

    // Once the folder is back, appends go on and the count is cleared.
    fs::create_directory(m_dir / "Save");
    // The values that could not be written are not caught up on: the new file holds this one
    // record of 44 bytes.
    Deliver(Value(17, 5.0f));
    EXPECT_EQ(DecodeLog().size(), 44u);
    EXPECT_EQ(m_view->DecodeLogFailures(), 0u);
}

TEST_F(DataListViewTest, ReplayLeavesTheFileAloneAndTheReplayTimeFillsOnlyAnEmptyLastTime)
{
    const platform::OleDateTime block = platform::MakeDateTime({2023, 1, 2, 3, 4, 5});
    const platform::OleDateTime later = platform::MakeDateTime({2023, 1, 2, 3, 4, 9});
    // An empty list is untouched.
    m_view->Target().SendMessage(messages::WM_REPLAY_TIME, 0, 0, block);
    EXPECT_TRUE(Rows().empty());

    // Run mode 4 is the replay: rows get no time of their own and the decode log is not written.
    m_frame->Line().SetRunMode(4);
    Deliver(Value(16, 1.0f, 0.1f));
    Deliver(Value(17, 2.0f, 0.1f));
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[1].time, "");
    // The block's time goes to the last row alone. Once that cell is filled, the later time sent
    // next leaves it as it is.
    m_view->Target().PostMessage(messages::WM_REPLAY_TIME, 0, 0, block);
    QCoreApplication::processEvents();
    m_view->Target().SendMessage(messages::WM_REPLAY_TIME, 0, 0, later);
    EXPECT_EQ(Rows()[0].time, "");
    EXPECT_EQ(Rows()[1].time, "2023-01-02 03:04:05");
    EXPECT_EQ(Shown(1, 3), "2023-01-02 03:04:05");
    EXPECT_FALSE(fs::exists(m_dir / "Save/decode.log"));
    ASSERT_EQ(m_view->History().size(), 2u);
    // The history keeps the clock's time although the row shows the replayed one.
    EXPECT_EQ(m_view->History()[1].time, kNow);  // the time of receipt
}

TEST_F(DataListViewTest, WithoutTheLwdLibraryOneBoxAtATimeAndMinusOne)
{
    platform::Settings().SetValue(kLwdLibrarySetting, (m_dir / "no-such-lwd.so").string());
    m_view->SetLwdConverter([](int raw, const char* channel) { return TarvelDlg::CalVAR(raw, channel); });
    std::size_t queued = 0;
    std::size_t boxes = 0;
    // The handler runs while the first value is still being handled. The value fed here must be
    // queued, not processed at once, or its record would be mixed into the unfinished one.
    m_prompts->ExpectBox([&](const platform::MessageBoxRequest& box) {
        EXPECT_EQ(box.text, kLwdMissingText);
        // A further value while the box is open waits; the bridge adds no second box.
        _uPulseCode more = Value(214, 0, 0, 0, {1, 1});
        m_view->OnDecodedValue(more);
        queued = m_view->QueuedValues();
        boxes = m_prompts->Boxes().size();
        return BoxResult::Ok;
    });
    // The second box belongs to the queued value, which is handled after the first box has closed.
    m_prompts->ExpectBox(BoxResult::Ok);
    Deliver(Value(213, 0, 0, 0, {3, 10}));
    EXPECT_EQ(queued, 1u);
    EXPECT_EQ(boxes, 1u);
    ASSERT_EQ(Rows().size(), 2u);
    // A failed conversion gives -1, and that value still makes a row and a posted record.
    EXPECT_EQ(Rows()[0].value, "-1.00");
    EXPECT_EQ(Rows()[1].value, "-1.00");
    const auto res = m_res.Of<ResDepthRecord>(messages::WM_RES_RECORD);
    ASSERT_EQ(res.size(), 2u);
    EXPECT_FLOAT_EQ(res[0].first.channels[0], -1.0f);
}

}  // namespace
