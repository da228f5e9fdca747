#pragma once
// Window messages and timers for a window object. A window owns one MessageTarget, maps message
// numbers to handlers (the message map) and a timer handler; SendMessage calls the handler at
// once, PostMessage queues a copy of the payload for the UI thread (safe from any thread).
//
// Windows name their messages by MessageId (message_id.h), which carries the payload type: the
// handler gets the value, and sending or posting another type does not compile. The entry
// points by plain number serve messages that arrive by number (another process, a device
// notice) and the machinery's own tests; there a message that arrives with another type, or
// with none, is a programming error (PayloadMismatch below) that never reaches the handler.

#include "platform/message_id.h"

#include <QObject>

#include <any>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace platform {

class ManualTimers;

struct Message {
    uint32_t id = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    // A copy of the value or record the message is about, taken when it was sent or posted.
    // Receivers get it from a typed entry of the message map, never by trying types on it.
    std::any payload;
};

// A message reached a typed handler without the payload type the handler was mapped with.
struct PayloadMismatch {
    uint32_t id = 0;
    const std::type_info* expected = nullptr;
    const std::type_info* carried = nullptr;  // typeid(void) when the message carries no payload
};

// "window message 0x05F3 (WM_USER+499) carries float where its handler expects std::array<float, 10ul>"
std::string DescribePayloadMismatch(const PayloadMismatch& mismatch);

// What happens to a mismatch before the message is dropped (the handler is not called, the
// message's result is 0). Without an installed handler a debug build writes the description to
// stderr and aborts, and a release build writes it to stderr and goes on. Returns the handler it
// replaces; an empty one restores that default.
using PayloadMismatchHandler = std::function<void(const PayloadMismatch&)>;
PayloadMismatchHandler InstallPayloadMismatchHandler(PayloadMismatchHandler handler);

namespace message_payload {
template <class P>
struct Kind {
    using Value = P;
    static constexpr bool none = false;  // may the message carry nothing?
};
template <class T>
struct Kind<OrNone<T>> {
    using Value = T;
    static constexpr bool none = true;
};

// What a send or post of a message declared with payload P may pass: exactly the declared type
// (no conversion: the receiver looks for that type), a std::optional of it or nothing for an
// OrNone, nothing for void.
template <class P, class V>
constexpr bool CarriesValue()
{
    if constexpr (std::is_void_v<P>) {
        return false;
    } else {
        using T = typename Kind<P>::Value;
        using Given = std::remove_cvref_t<V>;
        return std::same_as<Given, T> || (Kind<P>::none && std::same_as<Given, std::optional<T>>);
    }
}
template <class P, class... V>
constexpr bool Carries()
{
    if constexpr (sizeof...(V) == 0)
        return std::is_void_v<P> || Kind<P>::none;
    else if constexpr (sizeof...(V) == 1)
        return (CarriesValue<P, V>() && ...);
    else
        return false;
}

// What a handler of a message declared with payload P may take besides the message: nothing
// for void, the value for a T, the value or a pointer to it (null: none) for an OrNone<T>.
template <class P, class F>
constexpr bool Handles()
{
    if constexpr (std::is_void_v<P>) {
        return std::is_invocable_r_v<intptr_t, F&, const Message&>;
    } else {
        using T = typename Kind<P>::Value;
        return std::is_invocable_r_v<intptr_t, F&, const T&, const Message&> ||
               (Kind<P>::none && std::is_invocable_r_v<intptr_t, F&, const T*, const Message&>);
    }
}

template <class V>
constexpr bool kIsOptional = false;
template <class T>
constexpr bool kIsOptional<std::optional<T>> = true;

// The copy a message carries: an empty optional carries nothing.
template <class V>
std::any ToAny(V&& value)
{
    if constexpr (kIsOptional<std::remove_cvref_t<V>>)
        return value ? std::any(*std::forward<V>(value)) : std::any();
    else
        return std::any(std::forward<V>(value));
}
}  // namespace message_payload

class MessageTarget : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<intptr_t(const Message&)>;
    using TimerHandler = std::function<void(int timerId)>;

    explicit MessageTarget(QObject* parent = nullptr);
    ~MessageTarget() override;

    // Message map: one handler per message number (a later entry replaces an earlier one).
    //
    // By id, as windows do: handler(const Message&) for a message without payload,
    // handler(const T&, const Message&) for a T, and for an OrNone<T> either
    // handler(const T*, const Message&) (null: none) or handler(const T&, const Message&) for a
    // window that only takes the value (none is then a mismatch).
    template <class P, class F>
        requires(message_payload::Handles<P, F>())
    void MapMessage(MessageId<P> id, F handler);

    // By plain number, for what arrives by number (another program's messages) and the
    // machinery's own tests. This form reads no payload: it is for messages that carry none, or
    // whose payload the handler passes on without reading it.
    void MapMessage(uint32_t id, Handler handler);
    // A message that carries a T: handler(const T& value, const Message&) -> intptr_t.
    template <class T, class F>
        requires std::is_invocable_r_v<intptr_t, F&, const T&, const Message&>
    void MapMessage(uint32_t id, F handler);
    // A message that carries a T or nothing: handler(const T* value, const Message&) -> intptr_t,
    // value null when there is no payload. A payload of another type is still a mismatch.
    template <class T, class F>
        requires std::is_invocable_r_v<intptr_t, F&, const T*, const Message&>
    void MapMessageOrNone(uint32_t id, F handler);
    bool HasHandler(uint32_t id) const;

    // Direct: the handler runs before this returns; 0 when nothing handles the message.
    // By id the payload is exactly the declared type, an optional of it or nothing for an
    // OrNone, nothing for void (message_payload::Carries); anything else does not compile.
    template <class P, class... V>
        requires(message_payload::Carries<P, V...>())
    intptr_t SendMessage(MessageId<P> id, uintptr_t wParam = 0, intptr_t lParam = 0, V&&... value)
    {
        return SendMessage(id.number, wParam, lParam, message_payload::ToAny(std::forward<V>(value))...);
    }
    intptr_t SendMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0, std::any payload = {});
    // Queued: handled later on the thread this target lives on. Safe to call from any thread
    // while the target exists. The payload is the sender's copy.
    template <class P, class... V>
        requires(message_payload::Carries<P, V...>())
    void PostMessage(MessageId<P> id, uintptr_t wParam = 0, intptr_t lParam = 0, V&&... value)
    {
        PostMessage(id.number, wParam, lParam, message_payload::ToAny(std::forward<V>(value))...);
    }
    void PostMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0, std::any payload = {});
    // Drops queued messages of one number (all numbers when id is 0).
    void RemovePostedMessages(uint32_t id = 0);

    // Timers by fixed id: setting an active id again restarts it; expiry calls the timer
    // handler on the UI thread; a killed timer never fires.
    void MapTimer(TimerHandler handler);
    void SetTimer(int timerId, int intervalMs);
    void KillTimer(int timerId);
    bool IsTimerActive(int timerId) const;
    // The period of an active timer in ms; -1 when it is not active.
    int TimerInterval(int timerId) const;
    // Timers set from now on run on this clock instead of Qt's (null: Qt's again); see
    // ManualTimers below.
    void UseTimers(ManualTimers* clock);

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    // Reports the mismatch (see InstallPayloadMismatchHandler); the message's result, 0.
    static intptr_t PayloadMismatched(const Message& message, const std::type_info& expected);

    friend class ManualTimers;
    void FireTimer(int timerId);

    std::map<uint32_t, Handler> m_handlers;
    TimerHandler m_timerHandler;
    std::map<int, int> m_timers;  // fixed id -> Qt timer id, or kManualTimer
    std::map<int, int> m_intervals;  // fixed id -> period (ms) of the active timer
    static constexpr int kManualTimer = -1;
    ManualTimers* m_manual = nullptr;
    void ForgetManualTimers();

    // Posted messages carry a sequence number; RemovePostedMessages records a cut-off, and a
    // queued message at or below its number's cut-off is dropped when it comes up.
    bool IsDropped(uint32_t id, uint64_t sequence) const;
    std::atomic<uint64_t> m_postSequence{0};
    mutable std::mutex m_dropMutex;
    uint64_t m_dropAllUpTo = 0;
    std::map<uint32_t, uint64_t> m_dropUpTo;
};

// A clock for the timers of the targets that use it: time stands still until Advance moves it,
// and every expiry due by then fires in time order (a periodic timer again each interval), on
// the calling thread. Periods and time-outs are then checked without the wall clock.
class ManualTimers {
public:
    ManualTimers() = default;
    ~ManualTimers();  // the targets' timers on this clock stop; the targets go back to Qt's
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    void Advance(int64_t ms);
    int64_t Now() const { return m_now; }
    // Milliseconds from now to the next expiry; -1 when no timer runs on this clock.
    int64_t NextDue() const;

private:
    friend class MessageTarget;
    struct Entry {
        MessageTarget* target = nullptr;
        int timerId = 0;
        int64_t interval = 1;
        int64_t due = 0;
        uint64_t order = 0;  // same due time: the one set first fires first
    };
    void Set(MessageTarget* target, int timerId, int intervalMs);
    void Kill(MessageTarget* target, int timerId);
    void Forget(MessageTarget* target);

    std::vector<Entry> m_entries;
    std::vector<MessageTarget*> m_targets;
    int64_t m_now = 0;
    uint64_t m_order = 0;
};

template <class T, class F>
    requires std::is_invocable_r_v<intptr_t, F&, const T&, const Message&>
void MessageTarget::MapMessage(uint32_t id, F handler)
{
    static_assert(std::same_as<T, std::decay_t<T>>, "map the payload's own type");
    MapMessage(id, Handler([handler = std::move(handler)](const Message& m) mutable -> intptr_t {
        if (const T* value = std::any_cast<T>(&m.payload))
            return handler(*value, m);
        return PayloadMismatched(m, typeid(T));
    }));
}

template <class T, class F>
    requires std::is_invocable_r_v<intptr_t, F&, const T*, const Message&>
void MessageTarget::MapMessageOrNone(uint32_t id, F handler)
{
    static_assert(std::same_as<T, std::decay_t<T>>, "map the payload's own type");
    MapMessage(id, Handler([handler = std::move(handler)](const Message& m) mutable -> intptr_t {
        if (!m.payload.has_value())
            return handler(static_cast<const T*>(nullptr), m);
        if (const T* value = std::any_cast<T>(&m.payload))
            return handler(value, m);
        return PayloadMismatched(m, typeid(T));
    }));
}

template <class P, class F>
    requires(message_payload::Handles<P, F>())
void MessageTarget::MapMessage(MessageId<P> id, F handler)
{
    if constexpr (std::is_void_v<P>) {
        MapMessage(id.number, Handler(std::move(handler)));
    } else {
        using T = typename message_payload::Kind<P>::Value;
        if constexpr (message_payload::Kind<P>::none &&
                      std::is_invocable_r_v<intptr_t, F&, const T*, const Message&>)
            MapMessageOrNone<T>(id.number, std::move(handler));
        else
            MapMessage<T>(id.number, std::move(handler));
    }
}

}  // namespace platform
