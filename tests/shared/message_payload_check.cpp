// Not a test program: the tests in CMakeLists.txt compile this file. As it is, every message is
// sent, posted and mapped with the payload its id declares, and it must compile (the control).
// Built with -DMISMATCH=n it adds one use that disagrees with its id, which must not compile, and
// the compiler's error must point at that use (its line ends in "refused n").

#include "platform/message_target.h"
#include "shared/gamma_plot_point.h"
#include "shared/message_ids.h"

#include <QPointer>
#include <QWidget>

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#ifndef MISMATCH
#define MISMATCH 0
#endif

void UseMessagesAsDeclared(platform::MessageTarget& target, QWidget* owner)
{
    using platform::Message;
    target.MapMessage(messages::WM_DATA_UPDATE, [](const float*, const Message&) { return intptr_t{1}; });
    target.MapMessage(messages::pelorin::WM_GAMMA_DEPTH_CORRECTED, [](const float&, const Message&) { return intptr_t{1}; });
    target.MapMessage(messages::WM_CELL_PASTE, [](const Message&) { return intptr_t{1}; });
    target.MapMessage(messages::WM_GM_DATA_READY,
                      [](const messages::GammaCurveSnapshot&, const Message&) { return intptr_t{1}; });

    target.SendMessage(messages::WM_DATA_UPDATE, 0, 2, 7.5f);
    target.SendMessage(messages::WM_DATA_UPDATE, 0, 0);
    target.SendMessage(messages::WM_DATA_UPDATE, 0, 16, std::optional<float>(3.0f));
    target.SendMessage(messages::pelorin::WM_GAMMA_DEPTH_CORRECTED, 0, 0, 2.5f);
    target.PostMessage(messages::WM_CELL_PASTE);
    target.PostMessage(messages::WM_PRINT_PREVIEW_REQUEST, 0, 0, QPointer<QWidget>(owner));
    const auto curve = std::make_shared<const std::vector<GammaPlotPoint>>();
    target.PostMessage(messages::WM_GM_DATA_READY, 0, 0, curve);

#if MISMATCH == 1
    target.SendMessage(messages::WM_DATA_UPDATE, 0, 2, 7.5);  // a double where a float is declared: refused 1
#elif MISMATCH == 2
    const std::vector<GammaPlotPoint> member;
    target.PostMessage(messages::WM_GM_DATA_READY, 0, 0, &member);  // a member's address for a snapshot: refused 2
#elif MISMATCH == 3
    target.PostMessage(messages::WM_CELL_PASTE, 0, 0, 1);  // a payload on a message without one: refused 3
#elif MISMATCH == 4
    target.SendMessage(messages::pelorin::WM_GAMMA_DEPTH_CORRECTED, 0, 0);  // the correction left out: refused 4
#elif MISMATCH == 5
    target.MapMessage(messages::WM_GM_DATA_READY, [](const Message&) { return intptr_t{1}; });  // payload ignored: refused 5
#elif MISMATCH == 6
    target.PostMessage(messages::WM_DATA_UPDATE, 0, 2, std::any(7.5f));  // an untyped payload: refused 6
#elif MISMATCH == 7
    const uint32_t number = messages::WM_CELL_PASTE;  // an id is not a plain number: refused 7
    target.PostMessage(number);
#endif
}
