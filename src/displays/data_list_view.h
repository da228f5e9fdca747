#pragma once
// The decoded-value list pane: tab strip, decoded-value list and survey list.

#include "core/pulse_code.h"
#include "platform/message_target.h"

#include <QWidget>

class CMainFrame;

class CDataListView : public QWidget {
    Q_OBJECT

public:
    explicit CDataListView(CMainFrame& frame, QWidget* parent = nullptr);
    ~CDataListView() override;

    platform::MessageTarget& Target() { return m_target; }

    // One decoded value from the pulse decoder (the frame's record: it may be changed).
    void OnDecodedValue(_uPulseCode& record);
    // 0 the decoded-value list, 1 the survey list.
    void SetDisplayMode(int mode);

private:
    CMainFrame& m_frame;
    platform::MessageTarget m_target;
};
