/*
 * Exercises message and timer delivery through MessageTarget in one process. Handlers are mapped
 * first; a send then runs its handler at once and returns its result, while a post waits in the
 * queue until the test turns the Qt event loop. Handlers record what they saw in local containers,
 * and the checks read those afterwards. Payloads travel as std::any, so several tests look at what
 * happens when the carried type differs from the one the handler takes. Timer tests run on Qt's
 * timers in real time, except one that steps a manual clock.
 */
#include "payload_mismatches.h"
#include "platform/message_target.h"
#include "platform/window_messages.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using platform::Message;
using platform::MessageTarget;
using platform::PayloadMismatch;
using platform::WM_USER;

namespace {

// A payload of a number and a string, so keeping it in the queue takes a real copy of the object.
struct DepthRecord {
    double depth = 0;
    std::string label;
};

constexpr uint32_t kFirst = WM_USER + 1;
constexpr uint32_t kSecond = WM_USER + 2;

}  // namespace

TEST(MessageTarget, PostedRecordArrivesAsItWasWhenPosted)
{
    MessageTarget target;
    std::vector<DepthRecord> received;
    target.MapMessage(kFirst, [&](const Message& m) {
        // The pointer form of any_cast gives null on a wrong type or an empty payload instead of
        // throwing, so a mismatch shows up as a failed check.
        const auto* record = std::any_cast<DepthRecord>(&m.payload);
        EXPECT_NE(record, nullptr);
        if (record)
            received.push_back(*record);
        return 0;
    });

    DepthRecord record{1234.5, "孔深"};
    target.PostMessage(kFirst, 0, 0, record);
    // Changing the record while the first post is still queued shows that the post took its own
    // copy: the first delivery must still hold 1234.5, the second -1.0.
    record.depth = -1.0;
    record.label = "changed";
    target.PostMessage(kFirst, 0, 0, record);
    EXPECT_TRUE(received.empty());  // queued, not run at once

    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].depth, 1234.5);
    EXPECT_EQ(received[0].label, "孔深");
    EXPECT_EQ(received[1].depth, -1.0);
}

TEST(MessageTarget, TypedHandlersGetTheirTypeOnlyAndAnythingElseIsReportedAndDropped)
{
    // Mismatches are collected here for as long as the recorder lives. In a debug build without
    // one, a wrong payload ends the process, as the death test below expects.
    testenv::RecordedPayloadMismatches mismatches;
    MessageTarget target;
    std::vector<std::string> labels;
    target.MapMessage<DepthRecord>(kFirst, [&](const DepthRecord& record, const Message& m) {
        labels.push_back(record.label);
        return m.lParam;
    });
    std::vector<std::string> optional;
    // The handler gets a null pointer when the message has no payload; a payload of another type
    // still never reaches it.
    target.MapMessageOrNone<std::string>(kSecond, [&](const std::string* text, const Message&) {
        optional.push_back(text ? *text : "none");
        return intptr_t{1};
    });

    EXPECT_EQ(target.SendMessage(kFirst, 0, 7, DepthRecord{12.5, "sent"}), 7);
    // A dropped message returns 0, which tells it apart from the handler's own result, the lParam
    // 7.
    EXPECT_EQ(target.SendMessage(kFirst, 0, 7, 12.5), 0);
    EXPECT_EQ(target.SendMessage(kFirst, 0, 7), 0);
    target.PostMessage(kFirst, 0, 7, DepthRecord{13.5, "posted"});
    target.PostMessage(kFirst, 0, 7, std::string("posted"));
    EXPECT_EQ(target.SendMessage(kSecond, 0, 0, std::string("text")), 1);
    EXPECT_EQ(target.SendMessage(kSecond), 1);  // none: allowed here
    EXPECT_EQ(target.SendMessage(kSecond, 0, 0, "text"), 0);  // a const char*, not a std::string
    QCoreApplication::processEvents();

    EXPECT_EQ(labels, (std::vector<std::string>{"sent", "posted"}));
    EXPECT_EQ(optional, (std::vector<std::string>{"text", "none"}));
    // The order is that of delivery, not of the calls: the double and the empty send are reported
    // at once, then the const char* send, and the posted string comes last because it is only
    // looked at in processEvents().
    ASSERT_EQ(mismatches.Ids(), (std::vector<uint32_t>{kFirst, kFirst, kSecond, kFirst}));
    const std::vector<PayloadMismatch>& list = mismatches.List();
    EXPECT_EQ(*list[0].carried, typeid(double));
    // std::any reports typeid(void) when it is empty, so that type stands for "no payload".
    EXPECT_EQ(*list[1].carried, typeid(void));
    EXPECT_EQ(*list[2].carried, typeid(const char*));
    EXPECT_EQ(*list[3].carried, typeid(std::string));
    EXPECT_EQ(*list[0].expected, typeid(DepthRecord));
    EXPECT_EQ(*list[2].expected, typeid(std::string));
}

TEST(MessageTarget, AMismatchIsDescribedByItsNumberAndBothTypes)
{
    EXPECT_EQ(platform::DescribePayloadMismatch({kFirst, &typeid(int), &typeid(void)}),
              "window message 0x0401 (WM_USER+1) carries no payload where its handler expects int");
    // Numbers from WM_USER upwards also get their offset from it, as in WM_USER+1 for 0x0401;
    // 0x004A lies below and is printed alone. The expected type comes before the carried one in
    // the initializer.
    EXPECT_EQ(platform::DescribePayloadMismatch({platform::WM_COPYDATA.number, &typeid(double), &typeid(float)}),
              "window message 0x004A carries float where its handler expects double");
}

TEST(MessageTargetDeathTest, AWrongPayloadStopsADebugBuildNamingTheMessageAndTheType)
{
#ifdef NDEBUG
    GTEST_SKIP() << "a release build reports the mismatch and drops the message";
#else
    // The threadsafe style starts the test program afresh for the child instead of just forking,
    // so threads already running here cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MessageTarget target;
    target.MapMessage<DepthRecord>(kFirst, [](const DepthRecord&, const Message&) { return intptr_t{1}; });
    // The expected text is a regular expression, so the plus sign and the parentheses need
    // escaping. The send dies in the child process only, which leaves the target usable for the
    // next check.
    EXPECT_DEATH(target.SendMessage(kFirst, 0, 0, 3),
                 "window message 0x0401 \\(WM_USER\\+1\\) carries int where its handler expects "
                 "\\(anonymous namespace\\)::DepthRecord");
    EXPECT_DEATH(target.SendMessage(kFirst), "0x0401 .*carries no payload where its handler expects .*DepthRecord");
#endif
}

TEST(MessageTarget, PostsArriveInOrderAndSendIsDirect)
{
    MessageTarget target;
    std::vector<std::pair<uint32_t, uintptr_t>> order;
    target.MapMessage(kFirst, [&](const Message& m) {
        order.emplace_back(m.id, m.wParam);
        return 0;
    });
    target.MapMessage(kSecond, [&](const Message& m) {
        order.emplace_back(m.id, m.wParam);
        return static_cast<intptr_t>(m.wParam) + m.lParam;
    });
    EXPECT_TRUE(target.HasHandler(kFirst));
    EXPECT_FALSE(target.HasHandler(WM_USER + 99));

    for (uintptr_t i = 0; i < 5; ++i)
        target.PostMessage(i % 2 == 0 ? kFirst : kSecond, i);
    // Five posts are waiting when this send runs, yet its entry comes first in the order; 42 is
    // the handler's wParam 40 plus lParam 2.
    EXPECT_EQ(target.SendMessage(kSecond, 40, 2), 42);
    ASSERT_EQ(order.size(), 1u);  // the send ran before any post
    EXPECT_EQ(target.SendMessage(WM_USER + 99), 0);  // unmapped

    QCoreApplication::processEvents();
    ASSERT_EQ(order.size(), 6u);
    for (uintptr_t i = 0; i < 5; ++i) {
        // Index 0 belongs to the send, so post i is found at i + 1: even ones went to kFirst, odd
        // ones to kSecond, in one shared sequence.
        EXPECT_EQ(order[i + 1].second, i);
        EXPECT_EQ(order[i + 1].first, i % 2 == 0 ? kFirst : kSecond);
    }
}

TEST(MessageTarget, PostFromAnotherThreadArrivesOnUiThread)
{
    MessageTarget target;
    QThread* const uiThread = QThread::currentThread();
    int received = 0;
    bool allOnUiThread = true;
    std::vector<int> values;
    // The handler runs on the UI thread alone, so the containers need no lock; the flag would turn
    // false on a single delivery elsewhere and stay so.
    target.MapMessage(kFirst, [&](const Message& m) {
        allOnUiThread = allOnUiThread && QThread::currentThread() == uiThread;
        values.push_back(*std::any_cast<int>(&m.payload));
        ++received;
        return 0;
    });

    std::thread worker([&target] {
        for (int i = 0; i < 200; ++i)
            target.PostMessage(kFirst, 0, 0, i);
    });
    // Joining before the event loop turns means that all 200 posts are queued without the UI
    // thread taking any, so posting must not wait for delivery.
    worker.join();
    QTRY_COMPARE_WITH_TIMEOUT(received, 200, 10000);
    EXPECT_TRUE(allOnUiThread);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(values[i], i);
}

TEST(MessageTarget, RemovePostedMessagesDropsOnlyQueuedOnesOfThatNumber)
{
    MessageTarget target;
    std::vector<uint32_t> seen;
    auto record = [&](const Message& m) {
        seen.push_back(m.id);
        return 0;
    };
    target.MapMessage(kFirst, record);
    target.MapMessage(kSecond, record);

    target.PostMessage(kFirst);
    target.PostMessage(kSecond);
    target.PostMessage(kFirst);
    // The queue holds first, second, first at this point; both firsts go and the second stays, so
    // the later post of kFirst arrives after it.
    target.RemovePostedMessages(kFirst);
    target.PostMessage(kFirst);  // posted after the removal: delivered
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (std::vector<uint32_t>{kSecond, kFirst}));

    seen.clear();
    target.PostMessage(kFirst);
    target.PostMessage(kSecond);
    // Without a number the removal covers every queued message, whatever its id.
    target.RemovePostedMessages();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty());
}

TEST(MessageTarget, HandlersMayPostAndRemapReentrantly)
{
    MessageTarget target;
    std::vector<std::string> log;
    target.MapMessage(kFirst, [&](const Message&) {
        log.push_back("first");
        // Posted from inside a handler, kSecond waits until this one has finished, hence "first
        // done" comes before "second". Its handler then sends kFirst, which by that time runs the
        // replacement and logs "first again".
        target.PostMessage(kSecond);
        // Replacing the running handler must not pull it from under itself.
        target.MapMessage(kFirst, [&](const Message&) {
            log.push_back("first again");
            return 0;
        });
        log.push_back("first done");
        return 0;
    });
    target.MapMessage(kSecond, [&](const Message&) {
        log.push_back("second");
        target.SendMessage(kFirst);
        return 0;
    });
    target.PostMessage(kFirst);
    QTRY_COMPARE_WITH_TIMEOUT(log.size(), size_t{4}, 10000);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "first done", "second", "first again"}));
}

TEST(MessageTarget, QueuedMessagesOfADestroyedTargetAreDiscarded)
{
    // Declared outside the block so that it outlives the target, and a delivery that came too late
    // would still be counted.
    int received = 0;
    {
        auto target = std::make_unique<MessageTarget>();
        target->MapMessage(kFirst, [&](const Message&) { return ++received; });
        target->PostMessage(kFirst, 0, 0, std::string("payload"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 0);
}

TEST(MessageTarget, TimerSetTwiceRunsAsOneTimer)
{
    MessageTarget target;
    std::vector<int> expiries;
    target.MapTimer([&](int id) {
        expiries.push_back(id);
        target.KillTimer(id);  // one expiry each, so a second running timer would show
    });
    target.SetTimer(7, 30);
    target.SetTimer(7, 30);  // restart, not a second timer
    EXPECT_TRUE(target.IsTimerActive(7));
    QTRY_VERIFY_WITH_TIMEOUT(!expiries.empty(), 10000);
    // Ten intervals of 30 ms, so a second timer under the same id would have expired by now and
    // added another 7.
    QTest::qWait(300);  // room for a stray second timer to fire
    EXPECT_EQ(expiries, std::vector<int>{7});
    EXPECT_FALSE(target.IsTimerActive(7));
}

TEST(MessageTarget, KilledTimerNeverFiresAndIdsAreReported)
{
    MessageTarget target;
    QThread* const uiThread = QThread::currentThread();
    std::map<int, int> expiries;
    bool onUiThread = true;
    target.MapTimer([&](int id) {
        onUiThread = onUiThread && QThread::currentThread() == uiThread;
        ++expiries[id];
        // Only the first expiry of timer 2 does the killing; timer 1 has a shorter interval and is
        // normally running by then.
        if (id == 2 && expiries[id] == 1)
            target.KillTimer(1);  // a handler killing another timer
    });
    target.SetTimer(3, 5);
    target.KillTimer(3);
    target.SetTimer(1, 10);
    target.SetTimer(2, 40);
    target.SetTimer(4, 20);
    // Six expiries at 20 ms take about 120 ms, well past the 40 ms at which timer 2 first fires
    // and kills timer 1.
    QTRY_VERIFY_WITH_TIMEOUT(expiries[4] >= 6, 10000);
    // count() is used because expiries[3] would itself insert an entry.
    EXPECT_EQ(expiries.count(3), 0u);
    EXPECT_GE(expiries[2], 1);
    EXPECT_FALSE(target.IsTimerActive(1));
    EXPECT_FALSE(target.IsTimerActive(3));
    const int afterKill = expiries[1];
    QTest::qWait(100);
    EXPECT_EQ(expiries[1], afterKill);  // killed from the other handler: silent from then on
    EXPECT_TRUE(onUiThread);
}

// Timers on a manual clock fire only as it advances: in time order (at the same time, the one
// armed first), periodic ones each interval, a restart counting from the restart, a killed one
// never; the target's own checks still hold.
TEST(ManualTimers, ExpiriesFollowTheClockAlone)
{
    MessageTarget target;
    platform::ManualTimers clock;
    target.UseTimers(&clock);
    std::vector<std::pair<int64_t, int>> fired;
    target.MapTimer([&](int id) {
        fired.emplace_back(clock.Now(), id);
        if (id == 2)
            target.KillTimer(2);  // one-shot by its handler, as the program's time-outs are
        // Timer 3 also fires at 600 and 900; the time check keeps those from restarting timer 1
        // again.
        if (id == 3 && clock.Now() == 300)
            target.SetTimer(1, 500);  // a handler restarting another timer
    });
    target.SetTimer(1, 100);
    target.SetTimer(2, 250);
    target.SetTimer(3, 300);
    target.SetTimer(4, 50);
    target.KillTimer(4);
    EXPECT_TRUE(target.IsTimerActive(1));
    EXPECT_FALSE(target.IsTimerActive(4));
    // NextDue() is the time left from now, not a point on the clock; at time 0 the two are the
    // same.
    EXPECT_EQ(clock.NextDue(), 100);

    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_TRUE(fired.empty());  // the wall clock moves nothing

    clock.Advance(99);
    EXPECT_TRUE(fired.empty());
    clock.Advance(1);
    EXPECT_EQ(fired, (std::vector<std::pair<int64_t, int>>{{100, 1}}));
    clock.Advance(900);
    // At 300 timers 1 and 3 are both due. Timer 3 was armed at 0 and timer 1 re-armed at 200, so 3
    // goes first, and its restart moves timer 1 to 300 + 500 = 800, which is why there is no {300,
    // 1}.
    const std::vector<std::pair<int64_t, int>> expected = {
        {100, 1}, {200, 1}, {250, 2}, {300, 3}, {600, 3}, {800, 1}, {900, 3}};  // 3 restarted 1 at 300
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(target.IsTimerActive(2));
    EXPECT_EQ(clock.Now(), 1000);
    EXPECT_EQ(clock.NextDue(), 200);  // timer 3 at 1200

    // Back on Qt's timers: the clock's own stop, and a new one runs in real time.
    target.UseTimers(nullptr);
    // Timers 1 and 3 were still running on the manual clock, so an empty list after 5000 more
    // shows that the switch stopped them.
    fired.clear();
    clock.Advance(5000);
    EXPECT_TRUE(fired.empty());
    target.SetTimer(5, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!fired.empty(), 10000);
    // Only the id is compared, as the time in the pair still comes from the manual clock.
    EXPECT_EQ(fired.front().second, 5);
}
