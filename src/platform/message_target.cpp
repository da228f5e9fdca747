#include "platform/message_target.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

#include <utility>

namespace platform {
namespace {

QEvent::Type PostedMessageType()
{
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

MessageTarget::MessageTarget(QObject* parent) : QObject(parent)
{
    PostedMessageType();  // register the event type once, on the first target's thread
}

MessageTarget::~MessageTarget()
{
    for (const auto& [fixedId, qtId] : m_timers)
        killTimer(qtId);
}

void MessageTarget::MapMessage(uint32_t id, Handler handler)
{
    m_handlers[id] = std::move(handler);
}

bool MessageTarget::HasHandler(uint32_t id) const
{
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
    const uint64_t sequence = ++m_postSequence;
    QCoreApplication::postEvent(
        this, new PostedMessageEvent(Message{id, wParam, lParam, std::move(payload)}, sequence));
}

void MessageTarget::RemovePostedMessages(uint32_t id)
{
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
    KillTimer(timerId);
    if (intervalMs < 0)
        return;
    const int qtId = startTimer(intervalMs, Qt::PreciseTimer);
    if (qtId != 0)
        m_timers[timerId] = qtId;
}

void MessageTarget::KillTimer(int timerId)
{
    const auto it = m_timers.find(timerId);
    if (it == m_timers.end())
        return;
    killTimer(it->second);
    m_timers.erase(it);
}

bool MessageTarget::IsTimerActive(int timerId) const
{
    return m_timers.count(timerId) != 0;
}

bool MessageTarget::event(QEvent* e)
{
    if (e->type() != PostedMessageType())
        return QObject::event(e);
    const auto* posted = static_cast<PostedMessageEvent*>(e);
    const Message& message = posted->message();
    if (IsDropped(message.id, posted->sequence()))
        return true;
    const auto it = m_handlers.find(message.id);
    if (it != m_handlers.end() && it->second) {
        Handler handler = it->second;
        handler(message);
    }
    return true;
}

void MessageTarget::timerEvent(QTimerEvent* e)
{
    for (const auto& [fixedId, qtId] : m_timers) {
        if (qtId != e->timerId())
            continue;
        const int id = fixedId;  // the handler may kill or reset timers
        if (m_timerHandler) {
            TimerHandler handler = m_timerHandler;
            handler(id);
        }
        return;
    }
    QObject::timerEvent(e);
}

}  // namespace platform
