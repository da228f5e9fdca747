#pragma once
// Brings a SerialDevice's watch notifications to a window's message map on the UI thread.
// The watch thread posts to the notifier; on the UI thread the notifier sends the chosen
// message number to the target (lParam 0: data arrived, 1: the line hung up; wParam as given
// at Start, e.g. to tell devices apart) and, once the target's handler has returned,
// acknowledges the device so the watch looks at the line again. So exactly one notice is in
// flight and bytes the handler left queued bring the next notice at once.

#include "platform/message_target.h"
#include "platform/serial_device.h"

#include <QObject>

#include <cstdint>

namespace platform {

class SerialNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr intptr_t kDataArrived = 0;
    static constexpr intptr_t kHangUp = 1;

    explicit SerialNotifier(QObject* parent = nullptr);
    ~SerialNotifier() override;  // stops

    // Starts the device's watch thread. Both device and target must outlive the watch (until
    // Stop or destruction). False when the device is not open or already watched.
    bool Start(SerialDevice& device, MessageTarget& target, MessageId<void> messageId, uintptr_t wParam = 0);
    // Stops the watch thread and drops notices still queued: nothing reaches the target after
    // this returns. Safe when not started. Call it before closing the device.
    void Stop();
    bool IsRunning() const { return m_device != nullptr; }

protected:
    bool event(QEvent* e) override;

private:
    SerialDevice* m_device = nullptr;
    MessageTarget* m_target = nullptr;
    uint32_t m_messageId = 0;
    uintptr_t m_wParam = 0;
    uint64_t m_generation = 0;  // notices of an earlier Start are ignored
};

}  // namespace platform
