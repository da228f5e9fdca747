#include "platform/serial_notifier.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace platform {
namespace {

QEvent::Type SerialNoticeType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class SerialNoticeEvent : public QEvent {
public:
    SerialNoticeEvent(WatchEvent what, uint64_t generation)
        : QEvent(SerialNoticeType()), m_what(what), m_generation(generation)
    {
    }
    WatchEvent what() const { return m_what; }
    uint64_t generation() const { return m_generation; }

private:
    WatchEvent m_what;
    uint64_t m_generation;
};

}  // namespace

SerialNotifier::SerialNotifier(QObject* parent) : QObject(parent)
{
    SerialNoticeType();
}

SerialNotifier::~SerialNotifier()
{
    Stop();
}

bool SerialNotifier::Start(SerialDevice& device, MessageTarget& target, MessageId<void> messageId, uintptr_t wParam)
{
    if (m_device || !device.IsOpen())
        return false;
    const uint64_t generation = ++m_generation;
    // Runs on the watch thread: only posts (postEvent is thread-safe); this object outlives
    // the thread because Stop joins it first.
    auto post = [this, generation](WatchEvent what) {
        QCoreApplication::postEvent(this, new SerialNoticeEvent(what, generation));
    };
    m_device = &device;
    m_target = &target;
    m_messageId = messageId.number;
    m_wParam = wParam;
    if (!device.StartWatch(post)) {
        m_device = nullptr;
        m_target = nullptr;
        return false;
    }
    return true;
}

void SerialNotifier::Stop()
{
    if (!m_device)
        return;
    m_device->StopWatch();
    QCoreApplication::removePostedEvents(this, SerialNoticeType());
    ++m_generation;
    m_device = nullptr;
    m_target = nullptr;
}

bool SerialNotifier::event(QEvent* e)
{
    if (e->type() != SerialNoticeType())
        return QObject::event(e);
    const auto* notice = static_cast<SerialNoticeEvent*>(e);
    // A notice from an earlier watch, or for a line closed without Stop, is dropped.
    if (!m_device || notice->generation() != m_generation || !m_device->IsOpen())
        return true;
    const uint64_t generation = m_generation;
    SerialDevice* device = m_device;
    QPointer<SerialNotifier> self(this);
    m_target->SendMessage(m_messageId, m_wParam,
                          notice->what() == WatchEvent::HangUp ? kHangUp : kDataArrived);
    // The handler may have stopped us, restarted us or deleted us; acknowledge only the watch
    // that sent this notice.
    if (self && m_device == device && m_generation == generation)
        device->Acknowledge();
    return true;
}

}  // namespace platform
