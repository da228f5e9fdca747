/*
 * Routes window messages and timer expiries to the handlers a target has mapped. A sent message
 * runs its handler at once; a posted one travels as a Qt event with a sequence number and comes
 * back through event(), which checks it against the recorded cut-offs. Timers run on Qt or on a
 * ManualTimers clock, and both paths end in FireTimer. Target and clock hold plain pointers to
 * each other, so whichever goes first clears the other's link. Handlers are copied before they are
 * called, since one may replace itself.
 */
#include "platform/message_target.h"
#include "platform/window_messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

#include <cxxabi.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform {
namespace {

std::string TypeName(const std::type_info& type)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type.name();
    // The demangled text comes from malloc, hence free; name holds its own copy by now, and a null
    // after a failure is fine here.
    std::free(readable);
    return name;
}

std::mutex g_mismatchMutex;
PayloadMismatchHandler g_mismatchHandler;

void ReportByDefault(const PayloadMismatch& mismatch)
{
    const std::string text = DescribePayloadMismatch(mismatch);
#ifdef NDEBUG
    std::fprintf(stderr, "%s; the message is dropped\n", text.c_str());
#else
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
#endif
}

QEvent::Type PostedMessageType()
{
    // The static makes every call return the same type; registering again would give a new number
    // that event() doesn't recognise.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class PostedMessageEvent : public QEvent {
public:
    PostedMessageEvent(Message message, uint64_t sequence)
        : QEvent(PostedMessageType()), m_message(std::move(message)), m_sequence(sequence)
    {
    }
    const Message& message() const { return m_message; }
    uint64_t sequence() const { return m_sequence; }

private:
    Message m_message;
    uint64_t m_sequence;
};

}  // namespace

std::string DescribePayloadMismatch(const PayloadMismatch& mismatch)
{
    char number[48];
    std::snprintf(number, sizeof number, "0x%04X", static_cast<unsigned>(mismatch.id));
    std::string text = std::string("window message ") + number;
    // 0x05F3 is 1523, so with WM_USER at 1024 this adds "(WM_USER+499)".
    if (mismatch.id >= WM_USER)
        text += " (WM_USER+" + std::to_string(mismatch.id - WM_USER) + ")";
    // An empty std::any reports typeid(void), so that and a null pointer both read as no payload.
    const bool none = mismatch.carried == nullptr || *mismatch.carried == typeid(void);
    text += none ? " carries no payload" : " carries " + TypeName(*mismatch.carried);
    text += " where its handler expects ";
    text += mismatch.expected ? TypeName(*mismatch.expected) : std::string("a payload");
    return text;
}

PayloadMismatchHandler InstallPayloadMismatchHandler(PayloadMismatchHandler handler)
{
    std::lock_guard lock(g_mismatchMutex);
    return std::exchange(g_mismatchHandler, std::move(handler));
}

intptr_t MessageTarget::PayloadMismatched(const Message& message, const std::type_info& expected)
{
    const PayloadMismatch mismatch{message.id, &expected, &message.payload.type()};
    PayloadMismatchHandler handler;
    {
        // The lock covers just the copy. The handler runs unlocked, so it may call
        // InstallPayloadMismatchHandler without deadlocking.
        std::lock_guard lock(g_mismatchMutex);
        handler = g_mismatchHandler;
    }
    if (handler)
        handler(mismatch);
    else
        ReportByDefault(mismatch);
    return 0;
}

MessageTarget::MessageTarget(QObject* parent) : QObject(parent)
{
    PostedMessageType();  // register the event type once, on the first target's thread
}

MessageTarget::~MessageTarget()
{
    // Manual timers have no Qt id to kill; Forget removes them below, and takes this target off
    // the clock's list so the clock's destructor doesn't reach a dead object.
    for (const auto& [fixedId, qtId] : m_timers)
        if (qtId != kManualTimer)
            killTimer(qtId);
    if (m_manual != nullptr)
        m_manual->Forget(this);
}

void MessageTarget::MapMessage(uint32_t id, Handler handler)
{
    m_handlers[id] = std::move(handler);
}

bool MessageTarget::HasHandler(uint32_t id) const
{
    // An entry holding an empty function counts as no handler, so mapping an empty Handler unmaps
    // the message.
    const auto it = m_handlers.find(id);
    return it != m_handlers.end() && it->second;
}

intptr_t MessageTarget::SendMessage(uint32_t id, uintptr_t wParam, intptr_t lParam, std::any payload)
{
    const auto it = m_handlers.find(id);
    if (it == m_handlers.end() || !it->second)
        return 0;
    // A copy: the handler may remap its own message while it runs.
    Handler handler = it->second;
    Message message{id, wParam, lParam, std::move(payload)};
    return handler(message);
}

void MessageTarget::PostMessage(uint32_t id, uintptr_t wParam, intptr_t lParam, std::any payload)
{
    // Numbers start at 1, so the initial cut-off of 0 drops nothing. Qt owns the event once it is
    // posted.
    const uint64_t sequence = ++m_postSequence;
    QCoreApplication::postEvent(
        this, new PostedMessageEvent(Message{id, wParam, lParam, std::move(payload)}, sequence));
}

void MessageTarget::RemovePostedMessages(uint32_t id)
{
    // The queue itself isn't touched. After posts 1 to 3 the cut-off is 3: those are discarded
    // when they come up, while a later post gets 4 and is delivered.
    const uint64_t upTo = m_postSequence.load();
    std::lock_guard lock(m_dropMutex);
    if (id == 0)
        m_dropAllUpTo = upTo;
    else
        m_dropUpTo[id] = upTo;
}

bool MessageTarget::IsDropped(uint32_t id, uint64_t sequence) const
{
    std::lock_guard lock(m_dropMutex);
    if (sequence <= m_dropAllUpTo)
        return true;
    const auto it = m_dropUpTo.find(id);
    return it != m_dropUpTo.end() && sequence <= it->second;
}

void MessageTarget::MapTimer(TimerHandler handler)
{
    m_timerHandler = std::move(handler);
}

void MessageTarget::SetTimer(int timerId, int intervalMs)
{
    // Killing first makes a repeated set a restart, and means a negative interval just stops the
    // timer.
    KillTimer(timerId);
    if (intervalMs < 0)
        return;
    if (m_manual != nullptr) {
        m_manual->Set(this, timerId, intervalMs);
        m_timers[timerId] = kManualTimer;
        m_intervals[timerId] = intervalMs;
        return;
    }
    const int qtId = startTimer(intervalMs, Qt::PreciseTimer);
    // Qt returns 0 when it could not start a timer; nothing is recorded then, so IsTimerActive
    // stays false.
    if (qtId != 0) {
        m_timers[timerId] = qtId;
        m_intervals[timerId] = intervalMs;
    }
}

void MessageTarget::KillTimer(int timerId)
{
    const auto it = m_timers.find(timerId);
    if (it == m_timers.end())
        return;
    if (it->second == kManualTimer) {
        if (m_manual != nullptr)
            m_manual->Kill(this, timerId);
    } else {
        killTimer(it->second);
    }
    m_timers.erase(it);
    m_intervals.erase(timerId);
}

void MessageTarget::UseTimers(ManualTimers* clock)
{
    if (m_manual == clock)
        return;
    // Timers on the old clock are dropped, not moved. Qt timers already running carry on, because
    // m_timers records for each one where it runs.
    if (m_manual != nullptr) {
        m_manual->Forget(this);
        ForgetManualTimers();
    }
    m_manual = clock;
    if (clock != nullptr)
        clock->m_targets.push_back(this);
}

// Drops the timers that ran on the manual clock, which has gone or been replaced.
void MessageTarget::ForgetManualTimers()
{
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->second == kManualTimer) {
            // The interval goes first, while the iterator still gives the id; erase then returns
            // the next entry to visit.
            m_intervals.erase(it->first);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

void MessageTarget::FireTimer(int timerId)
{
    if (m_timerHandler) {
        TimerHandler handler = m_timerHandler;
        handler(timerId);
    }
}

ManualTimers::~ManualTimers()
{
    // The link is cleared directly: UseTimers(nullptr) would call Forget and erase from m_targets
    // during this loop.
    for (MessageTarget* target : m_targets) {
        target->ForgetManualTimers();
        target->m_manual = nullptr;
    }
}

void ManualTimers::Set(MessageTarget* target, int timerId, int intervalMs)
{
    Kill(target, timerId);
    const int64_t interval = std::max(1, intervalMs);  // a 0 timer still lets time pass
    m_entries.push_back({target, timerId, interval, m_now + interval, m_order++});
}

void ManualTimers::Kill(MessageTarget* target, int timerId)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.target == target && e.timerId == timerId; });
}

void ManualTimers::Forget(MessageTarget* target)
{
    std::erase_if(m_entries, [&](const Entry& e) { return e.target == target; });
    std::erase(m_targets, target);
}

int64_t ManualTimers::NextDue() const
{
    // -1 stands for nothing found yet. A handler running inside Advance can see 0, when another
    // timer is due at the same moment.
    int64_t next = -1;
    for (const Entry& e : m_entries)
        if (next < 0 || e.due - m_now < next)
            next = e.due - m_now;
    return next;
}

void ManualTimers::Advance(int64_t ms)
{
    // A negative ms counts as 0, so time doesn't run backwards. From 0, with periods of 10 and 25,
    // Advance(30) fires at 10, 20, 25 and 30.
    const int64_t end = m_now + std::max<int64_t>(0, ms);
    for (;;) {
        // The earliest expiry due by the end; a handler may set or kill any timer.
        auto next = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->due <= end && (next == m_entries.end() || it->due < next->due ||
                                   (it->due == next->due && it->order < next->order)))
                next = it;
        if (next == m_entries.end())
            break;
        m_now = next->due;
        // Rescheduled before the handler runs, so a kill or reset from inside it acts on the new
        // expiry and isn't overwritten afterwards.
        next->due += next->interval;
        // A renewed timer queues behind others due at the same time: with periods 10 and 20 set in
        // that order, the 20 one fires first at 20.
        next->order = m_order++;
        // Copied out because the handler may add or erase entries, which invalidates next.
        MessageTarget* target = next->target;
        const int timerId = next->timerId;
        target->FireTimer(timerId);
    }
    m_now = end;
}

bool MessageTarget::IsTimerActive(int timerId) const
{
    return m_timers.count(timerId) != 0;
}

int MessageTarget::TimerInterval(int timerId) const
{
    const auto it = m_intervals.find(timerId);
    return it == m_intervals.end() ? -1 : it->second;
}

bool MessageTarget::event(QEvent* e)
{
    if (e->type() != PostedMessageType())
        return QObject::event(e);
    const auto* posted = static_cast<PostedMessageEvent*>(e);
    const Message& message = posted->message();
    if (IsDropped(message.id, posted->sequence()))
        return true;
    // The handler is looked up on delivery, not when posting, so a mapping made in between
    // applies. Without one the message is consumed silently.
    const auto it = m_handlers.find(message.id);
    if (it != m_handlers.end() && it->second) {
        Handler handler = it->second;
        handler(message);
    }
    return true;
}

void MessageTarget::timerEvent(QTimerEvent* e)
{
    // Qt reports its own timer id, so the fixed id is found by searching the values. The loop must
    // end after FireTimer, as the handler may have changed m_timers.
    for (const auto& [fixedId, qtId] : m_timers) {
        if (qtId != e->timerId())
            continue;
        FireTimer(fixedId);  // a copy: the handler may kill or reset timers
        return;
    }
    QObject::timerEvent(e);
}

}  // namespace platform
