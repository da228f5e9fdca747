#pragma once
// The decoded-value list pane: tab strip, decoded-value list and survey list.
//
// Every decoded value goes through displays::ConvertDecodedValue and the view carries out the
// effects it returns, in order. Values that arrive while a box of that work keeps the event loop
// turning wait in a queue and are handled afterwards, in arrival order, so the work for one value
// is never interleaved with another's. Rows live in models of our own (no widget per row).

#include "core/telemetry/pulse_code.h"
#include "displays/decode_log.h"
#include "displays/decoded_value_conversion.h"
#include "displays/survey_list_texts.h"
#include "displays/wits_sender.h"
#include "platform/message_target.h"
#include "platform/ole_datetime.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CMainFrame;
class QTabBar;
class QTableView;
struct ProbeRealtimeRecord;

namespace platform {
class WindowLink;
}

// Rows of text over a fixed set of column headings; read-only (an edited label is discarded).
class CListTextModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Row = displays::ListRowTexts;

    explicit CListTextModel(QStringList headings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<Row>& Rows() const { return m_rows; }
    void Append(Row row);
    // Replaces every row at once (one reset, whatever the count).
    void Reset(std::vector<Row> rows);
    void Clear() { Reset({}); }
    // Column 0..3 of one row.
    void SetText(std::size_t row, int column, std::string text);

private:
    QStringList m_headings;
    std::vector<Row> m_rows;
};

class CDataListView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTabStripId = 7779;
    static constexpr int kDecodedListId = 7780;
    static constexpr int kSurveyListId = 7781;
    static constexpr int kTabStripHeight = 24;
    static constexpr int kFontPoints = 14;

    explicit CDataListView(CMainFrame& frame, QWidget* parent = nullptr);
    ~CDataListView() override;

    platform::MessageTarget& Target() { return m_target; }

    // One decoded value from the pulse decoder (the frame's record: it may be changed). A value
    // that arrives while another is being handled is copied and handled after it. `replayed`
    // says whether it was decoded from a replay; unset, the line's run mode at arrival decides.
    void OnDecodedValue(_uPulseCode& record, std::optional<bool> replayed = std::nullopt);
    // 0 the decoded-value list, 1 the survey list.
    void SetDisplayMode(int mode);

    // The directional probe's real-time record into the survey list and the dashboard.
    void OnSurveyData(const ProbeRealtimeRecord& record);
    // The replayed block's time into the last row when that row has none.
    void OnReplayTime(const platform::OleDateTime& time);
    // Rebuilds the list from the history for the selected tab.
    void OnTabChange();
    // Appends one record to "Save/decode.log"; a failure shows one box, later ones are counted.
    bool AppendDecodeLog(const _uPulseCode& record);
    // One row of a channel of a multi-channel LWD code (the row must exist).
    void ShowLwdChannel(std::size_t row, const displays::ListRowTexts& texts);
    void OnSize();

    // ---- What the pane holds, for the frame's commands and tests

    QTabBar* TabStrip() const { return m_tabs; }
    QTableView* DecodedList() const { return m_list; }
    QTableView* SurveyList() const { return m_survey; }
    const CListTextModel& DecodedModel() const { return *m_listModel; }
    const CListTextModel& SurveyModel() const { return *m_surveyModel; }
    const std::vector<_uPulseCode>& History() const { return m_history; }
    int DisplayMode() const { return m_displayMode; }
    const displays::DecodedValueState& ConversionState() const { return m_state; }
    uint64_t DecodeLogFailures() const { return m_decodeLog.FailuresSinceSuccess(); }
    std::size_t QueuedValues() const { return m_queue.size(); }
    const displays::WitsSender& Wits() const { return *m_wits; }

    // The LWD conversion (TarvelDlg::CalVAR unless replaced) and the clock of the time stamps
    // (local time, whole seconds, unless replaced).
    void SetLwdConverter(displays::LwdConverter convert);
    void SetClock(std::function<platform::OleDateTime()> clock);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void HandleValue(_uPulseCode& record, bool replayed);
    void CarryOut(const displays::DecodedValueEffect& effect);
    displays::DecodedValueContext Context(bool replayed) const;
    void AppendRow(const displays::ListRowTexts& texts);

    CMainFrame& m_frame;
    platform::MessageTarget m_target;
    QTabBar* m_tabs = nullptr;
    QTableView* m_list = nullptr;
    QTableView* m_survey = nullptr;
    CListTextModel* m_listModel = nullptr;
    CListTextModel* m_surveyModel = nullptr;
    int m_displayMode = 0;

    std::vector<_uPulseCode> m_history;
    displays::DecodedValueState m_state;
    displays::DecodeLog m_decodeLog;
    platform::WindowLink* m_link = nullptr;
    std::unique_ptr<displays::WitsSender> m_wits;
    displays::LwdConverter m_convert;
    std::function<platform::OleDateTime()> m_clock;

    // Re-entry guard and the values waiting for the current one to end.
    bool m_handling = false;
    std::deque<std::pair<_uPulseCode, bool>> m_queue;  // with its replayed flag
};
