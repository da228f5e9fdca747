#pragma once
// The window messages of the programs: each number with what its messages carry, declared once
// here and used by sender and receiver alike (platform/message_id.h), so that a message posted
// with another payload than its receiver maps does not compile. Payloads are copies or snapshots
// nobody changes afterwards, never the address of a sender's member.
//
// A number that means different things to different receivers has a name per meaning: WM_USER+508
// is one message in each program (each sees only its own), and WM_USER+498 carries a dashboard
// value to the dashboard and the depth dialog but the probe's realtime record to the
// decoded-value list.

#include "platform/message_id.h"
#include "platform/window_messages.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QWidget;
template <class T>
class QPointer;

struct CellEditDone;
struct GammaDepthRecord;
struct GammaPlotPoint;
struct ProbeRealtimeRecord;
struct ResDepthRecord;
struct _uPulseCode;
namespace platform {
struct OleDateTime;
}  // namespace platform

namespace messages {

using platform::MessageId;
using platform::OrNone;
using platform::WM_USER;

// Point vectors handed to the plots: built for the message and never changed afterwards, so a
// receiver may keep them as long as it likes.
using GammaCurveSnapshot = std::shared_ptr<const std::vector<GammaPlotPoint>>;
using ResPlotSnapshot = std::shared_ptr<const std::vector<ResDepthRecord>>;
// The waveform view's ten samples of one block (MPa).
using WaveSamples = std::array<float, 10>;

// Wits
constexpr MessageId<void> WM_SOCKET_EVENT{WM_USER + 100};

// Pelorin and Tessaly
// The in-place editor's commit: the cell and the text as typed.
constexpr MessageId<CellEditDone> WM_CELL_EDIT_DONE{WM_USER + 401};
constexpr MessageId<void> WM_CELL_PASTE{WM_USER + 402};
// The gamma curve, to Pelorin's dashboard from the gamma view and to Tessaly's tracks and title
// strip from the gamma table.
constexpr MessageId<GammaCurveSnapshot> WM_GM_DATA_READY{WM_USER + 505};

// Pelorin
constexpr MessageId<void> WM_FRAME_STARTUP{WM_USER + 497};
// The value of dashboard item lParam, or none for a repaint only.
constexpr MessageId<OrNone<float>> WM_DATA_UPDATE{WM_USER + 498};
// The same number to the decoded-value list: the probe's realtime record, lParam 0.
constexpr MessageId<ProbeRealtimeRecord> WM_REALTIME_DATA_UPDATE{WM_USER + 498};
constexpr MessageId<WaveSamples> WM_WAVE_SAMPLES{WM_USER + 499};
// wParam 1: decoded from a replay.
constexpr MessageId<_uPulseCode> WM_DECODED_RECORD{WM_USER + 500};
constexpr MessageId<GammaDepthRecord> WM_GAMMA_RECORD{WM_USER + 501};
// The window the preview belongs to, or none.
constexpr MessageId<OrNone<QPointer<QWidget>>> WM_PRINT_PREVIEW_REQUEST{WM_USER + 506};
constexpr MessageId<platform::OleDateTime> WM_REPLAY_TIME{WM_USER + 507};
// wParam the float's bits, lParam the item; it crosses to the Wits program, so no payload.
constexpr MessageId<void> WM_WITS_SURVEY_VALUE{WM_USER + 510};
constexpr MessageId<ResDepthRecord> WM_RES_RECORD{WM_USER + 511};
constexpr MessageId<ResPlotSnapshot> WM_RES_PLOT_READY{WM_USER + 512};
// lParam SerialNotifier::kDataArrived or kHangUp.
constexpr MessageId<void> WM_SERIAL_RX{WM_USER + 522};

namespace pelorin {
// The tally correction (m) by which both gamma logs were stretched.
constexpr MessageId<float> WM_GAMMA_DEPTH_CORRECTED{WM_USER + 508};
}  // namespace pelorin

namespace tessaly {
// The resistivity plot vector, to the tracks and the title strip from the resistivity table.
constexpr MessageId<ResPlotSnapshot> WM_RES_DATA_READY{WM_USER + 508};
}  // namespace tessaly

}  // namespace messages
