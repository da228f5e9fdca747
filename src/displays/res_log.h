#pragma once
// The resistivity logs: "Save/resDepth.log" and the copy "Save/resDepth_cz.log" for the curve
// editor, each the 8-byte header (0, depth of the record whose arrival created it) and every kept
// 252-byte record byte for byte as it arrived. Row i of the resistivity list is record i of the
// main log; edits and deletes change only the main log (the curve editor owns the copy's rewrites).
// Also here: the keep rules with their 29 channel flags, the list's cell texts and the plot
// vector of shallow, medium and deep resistivity built from the list.

#include "displays/depth_record_log.h"
#include "shared/message_ids.h"
#include "shared/res_depth_record.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace displays {

inline constexpr char kResLogPath[] = "Save/resDepth.log";
inline constexpr char kResCopyLogPath[] = "Save/resDepth_cz.log";

// ---- Keeping records

inline constexpr std::size_t kResFlagCount = 29;
// Which channels (or image groups) are already logged at the current depth; all false when the
// view is created.
using ResChannelFlags = std::array<bool, kResFlagCount>;

// Flag of a record channel: channels 0-19 one each, R1-R7 20, AR1-AR7 21, RIMG1-8 22, G1-8 23,
// GR, GU, GD, GL, GRR 24 to 28.
std::size_t ResFlagOfChannel(std::size_t channel);
// Flag a parameter code guards (213-227 0-14, 232-236 15-19, 228 20, 229 21, 230 22, 237 23,
// 50 24, 51/209 25, 52/211 26, 53/212 27, 54/210 28); -1 for any other code.
int ResFlagOfCode(int code);

enum class ResKeepVerdict {
    Keep,
    NotDrilling,        // DrillState neither drilling nor re-measure
    NotFinite,          // depth or a channel is inf or NaN: never written to a log
    AllChannelsLogged,  // same depth and all 29 flags set
    ChannelLogged,      // same depth and the code's flag set
    NoChannel,          // no channel above 0: no row, nothing written
};

struct ResKeepDecision {
    ResKeepVerdict verdict = ResKeepVerdict::NotDrilling;
    // The flags as the rules leave them: cleared when the depth moved on by more than 0.005 m,
    // and for a kept record those of its channels above 0 set, before it is written (they stay
    // set when the write then fails).
    ResChannelFlags flags{};
};

// The keep rules for one record offered with its parameter code; lastDepth is the depth of the
// main log's last whole record (0 when it holds none).
ResKeepDecision DecideResKeep(const ResDepthRecord& record, int code, float lastDepth,
                              const ResChannelFlags& flags);

// ---- The list's texts and the plot vector

inline constexpr int kResColumnCount = 59;
inline constexpr int kResStateColumn = 57;
inline constexpr int kResTimeColumn = 58;
// 0 row index, 1 depth "%.2f", 2-56 channel (column - 2) "%0.1f" (empty when 0 or less),
// 57 DrillState, 58 date-time "%Y-%m-%d %H:%M:%S". Empty text for other columns.
std::string FormatResCell(std::size_t row, const ResDepthRecord& record, int column);

// Columns 1 (depth), 2 (RS), 7 (RM) and 12 (RD) of one row.
struct ResPlotCells {
    std::string_view depth;
    std::string_view rs;
    std::string_view rm;
    std::string_view rd;
};

// Refills out as the dashboard's plot vector: one
// all-zero buffer for all rows; per row its depth, and RS, RM, RD each only when the cell's
// number is at least 1.0, so a point may carry an earlier row's value of a channel; a point is
// added for a row that set at least one of the three.
void BuildResPlot(std::span<const ResPlotCells> rows, std::vector<ResDepthRecord>& out);

// The plot vector as the resistivity view posts it to the dial pane (WM_RES_PLOT_READY): built
// for that post and never changed afterwards, so the dial pane keeps it as long as it likes.
using ResPlotSnapshot = messages::ResPlotSnapshot;

// ---- The two logs

class ResLogs : public DepthLogPair<ResDepthRecord> {
public:
    explicit ResLogs(std::filesystem::path mainPath = kResLogPath, std::filesystem::path copyPath = kResCopyLogPath)
        : DepthLogPair(std::move(mainPath), std::move(copyPath))
    {
    }

    struct OfferResult {
        ResKeepVerdict verdict = ResKeepVerdict::NotDrilling;
        bool written = false;  // appended to both logs: add its row and post the curve
        // A log could not be created, read or appended to: show boxText, reload the list from
        // the main log and post the curve again. mainAppended says whether the main log took the
        // record before the copy failed.
        bool failed = false;
        bool mainAppended = false;
        std::string error;    // the system's reason
        std::string boxText;  // the message for the box
    };

    // One record offered to the view with its parameter code: creates missing logs with the
    // header (0, its depth) first, whatever happens next; then applies the keep rules and appends
    // the record unchanged to the main log and the copy. flags is updated as the rules leave it.
    OfferResult Offer(const ResDepthRecord& record, int code, ResChannelFlags& flags);

    // The text typed into cell (row, column), column 1 (depth) to 51 (channel 49); the gamma
    // columns 52 to 56, the state and the time are refused. The number at the start of the text
    // is taken; no number there is refused, and so is an empty depth (an empty channel cell is 0,
    // no measurement). Only that field of record row of the main log changes.
    EditResult EditCell(std::size_t row, int column, std::string_view text);
};

}  // namespace displays
