#pragma once
// The gamma logs: "Save/gmdepth.log", every kept record byte for byte as it arrived, and the copy
// "Save/gmdepth_cz.log" for the curve editor, with values of 0 or less stored as 0. Both start
// with the 8-byte header (0, depth of the record whose arrival created them). Row i of the gamma
// list is record i of the main log; the copy drifts from it (a new job deletes only the main log,
// the curve editor rewrites the copy), so an edit finds its copy record by content.
// Also here: the rules that decide which records are kept, the list's cell texts and the curve
// points built from them, so the view only holds state, shows and asks.

#include "displays/depth_record_log.h"
#include "shared/gamma_depth_record.h"
#include "shared/gamma_plot_point.h"
#include "shared/message_ids.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace displays {

inline constexpr char kGammaLogPath[] = "Save/gmdepth.log";
inline constexpr char kGammaCopyLogPath[] = "Save/gmdepth_cz.log";
// Text of the box shown when a kept record cannot be written.
inline constexpr char kGammaErrorBoxText[] = "GammaView发现异常";

// ---- Keeping records

// Which channels are already logged at the current depth: total, up, down, left, right. Once
// for the whole program, all false at start.
using GammaChannelFlags = std::array<bool, 5>;

// The channel a parameter code guards (50 total; 51, 209 up; 52, 211 down; 53, 212 left;
// 54, 210 right), -1 for any other code.
int GammaChannelOfCode(int code);

enum class GammaKeepVerdict {
    Keep,
    NotDrilling,        // DrillState neither drilling nor re-measure
    NotFinite,          // depth or a value is inf or NaN: never written to a log
    AllChannelsLogged,  // same depth and all five channels logged
    ChannelLogged,      // same depth and the code's channel logged
};

struct GammaKeepDecision {
    GammaKeepVerdict verdict = GammaKeepVerdict::NotDrilling;
    // Flags after the depth test (cleared when the depth moved on by more than 0.005 m): what
    // stands when the record is dropped or its write fails.
    GammaChannelFlags flags{};
    // Flags once the record is written: those of its values above 0 set as well.
    GammaChannelFlags flagsIfWritten{};
};

// The keep rules for one record offered with its parameter code; lastDepth is the depth of the
// main log's last whole record (0 when it holds none). A record whose values are all 0 or less
// sets no flag, so the next one at that depth is still kept.
GammaKeepDecision DecideGammaKeep(const GammaDepthRecord& record, int code, float lastDepth,
                                  const GammaChannelFlags& flags);

// The copy's form of a record: values above 0 as they are, others 0; depth, DrillState and
// date-time as received; true vertical depth, reserved and spare bytes 0.
GammaDepthRecord MakeGammaCopyRecord(const GammaDepthRecord& record);

// ---- The list's texts and the curve

inline constexpr int kGammaColumnCount = 9;
// 0 row index, 1 depth "%0.2f", 2-6 total, up, down, left, right "%0.1f" (empty when 0 or
// less), 7 DrillState, 8 date-time "%Y-%m-%d %H:%M:%S". Empty text for other columns.
std::string FormatGammaCell(std::size_t row, const GammaDepthRecord& record, int column);

// Columns 1 to 6 of one row: depth, total, up, down, left, right.
using GammaCurveCells = std::array<std::string_view, 6>;

// The point of one row: every cell by the lax number reading, an empty value cell -1.0. The
// points carry the values as the list shows them (rounded, or as typed into an edited cell).
GammaPlotPoint GammaPlotPointFromCells(const GammaCurveCells& cells);
// Refills out with one point per row in order.
void BuildGammaCurve(std::span<const GammaCurveCells> rows, std::vector<GammaPlotPoint>& out);

// The curve as the gamma view posts it to the dial pane (WM_GM_DATA_READY): built for that post
// and never changed afterwards, so the dial pane keeps it as long as it likes.
using GammaCurveSnapshot = messages::GammaCurveSnapshot;

// ---- The two logs

class GammaLogs : public DepthLogPair<GammaDepthRecord> {
public:
    explicit GammaLogs(std::filesystem::path mainPath = kGammaLogPath, std::filesystem::path copyPath = kGammaCopyLogPath)
        : DepthLogPair(std::move(mainPath), std::move(copyPath))
    {
    }

    struct OfferResult {
        GammaKeepVerdict verdict = GammaKeepVerdict::NotDrilling;
        bool written = false;  // appended to both logs: add its row, post the curve, add the database row
        // A log could not be created, read or appended to: show kGammaErrorBoxText, reload the
        // list from the main log and post the curve again. mainAppended says whether the main
        // log took the record before the copy failed.
        bool failed = false;
        bool mainAppended = false;
        std::string error;
    };

    // One record offered to the view with its parameter code: creates missing logs with the
    // header (0, its depth) first, whatever happens next; then applies the keep rules and appends
    // the record to the main log and its copy form to the copy. flags is updated as the rules
    // leave it (a failed write sets no flag).
    OfferResult Offer(const GammaDepthRecord& record, int code, GammaChannelFlags& flags);

    // The text typed into cell (row, column), column 1 (depth) to 6 (right gamma). The number at
    // the start of the text is taken; no number there is refused, and so is an empty depth (an
    // empty value cell is 0, no measurement). The main log's record row gets the value; the copy
    // record that matches that record's content (values as the copy stores them, depth,
    // DrillState, date-time; a date of 0.0 never matches) gets it as the copy stores values,
    // trying first the record as far from the copy's end as the main record is from the main
    // log's end, else the match nearest the end.
    EditResult EditCell(std::size_t row, int column, std::string_view text);
};

}  // namespace displays
