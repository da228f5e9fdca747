#pragma once
// Window messages and timers for a window object. A window owns one MessageTarget, maps message
// numbers to handlers (the message map) and a timer handler; SendMessage calls the handler at
// once, PostMessage queues a copy of the payload for the UI thread (safe from any thread).

#include <QObject>

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

struct Message {
    uint32_t id = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    // A copy of the value or record the message is about, taken when it was sent or posted.
    std::any payload;

    template <class T>
    const T* Payload() const { return std::any_cast<T>(&payload); }
};

class MessageTarget : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<intptr_t(const Message&)>;
    using TimerHandler = std::function<void(int timerId)>;

    explicit MessageTarget(QObject* parent = nullptr);
    ~MessageTarget() override;

    // Message map: one handler per message number (a later entry replaces an earlier one).
    void MapMessage(uint32_t id, Handler handler);
    bool HasHandler(uint32_t id) const;

    // Direct: the handler runs before this returns; 0 when nothing handles the message.
    intptr_t SendMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0, std::any payload = {});
    // Queued: handled later on the thread this target lives on. Safe to call from any thread
    // while the target exists. The payload is the sender's copy.
    void PostMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0, std::any payload = {});
    // Drops queued messages of one number (all numbers when id is 0).
    void RemovePostedMessages(uint32_t id = 0);

    // Timers by fixed id: setting an active id again restarts it; expiry calls the timer
    // handler on the UI thread; a killed timer never fires.
    void MapTimer(TimerHandler handler);
    void SetTimer(int timerId, int intervalMs);
    void KillTimer(int timerId);
    bool IsTimerActive(int timerId) const;

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    std::map<uint32_t, Handler> m_handlers;
    TimerHandler m_timerHandler;
    std::map<int, int> m_timers;  // fixed id -> Qt timer id

    // Posted messages carry a sequence number; RemovePostedMessages records a cut-off, and a
    // queued message at or below its number's cut-off is dropped when it comes up.
    bool IsDropped(uint32_t id, uint64_t sequence) const;
    std::atomic<uint64_t> m_postSequence{0};
    mutable std::mutex m_dropMutex;
    uint64_t m_dropAllUpTo = 0;
    std::map<uint32_t, uint64_t> m_dropUpTo;
};

}  // namespace platform
