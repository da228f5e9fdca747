#pragma once
// "脉冲模式设定": edits the job's coding table, which the frame holds (JobRecord). Every opening
// reloads it from the job file; list edits reach the table whenever CommitEdit runs (tab change,
// a click elsewhere, save), the other controls only on save. "保存并写入探管" writes bytes
// 0..206 of the job file and starts the probe write; "读取解码设置" asks the probe for its table,
// and the frame's completed read-back refreshes the dialog. The dialog stays open on both.
//
// The dialog chains itself into the line's coding-table read handler for its life; the frame must
// outlive it (the frame holds it as a member).

#include "core/devices/probe_transfer.h"
#include "core/survey/pulse_mode_record.h"
#include "platform/message_target.h"

#include <QDialog>

#include <functional>
#include <string>

class CMainFrame;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTableWidget;

class CCodeSetDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 310;
    // Controls; each control's objectName is given beside it.
    static constexpr int IDC_TAB = 1028;              // "tab1028", tabs "序列1".."序列6"
    static constexpr int IDC_LIST = 1026;             // "list1026"
    static constexpr int IDC_PULSE_WIDTH = 1000;      // "combo1000"
    static constexpr int IDC_ROLE_A = 1001;           // "combo1001"
    static constexpr int IDC_ROLE_B = 1015;           // "combo1015"
    static constexpr int IDC_ROLE_C = 1016;           // "combo1016"
    static constexpr int IDC_ROLE_D = 1018;           // "combo1018"
    static constexpr int IDC_ROLE_E = 1019;           // "combo1019"
    static constexpr int IDC_COUNT_A = 1002;          // "edit1002" (spin box, spin 1004)
    static constexpr int IDC_COUNT_B = 1003;          // "edit1003" (spin 1005)
    static constexpr int IDC_PUMP_ON_WAIT = 1006;     // "edit1006" (spin 1007)
    static constexpr int IDC_PUMP_OFF_WAIT = 1008;    // "edit1008" (spin 1009)
    static constexpr int IDC_TF_THRESHOLD = 1010;     // "edit1010" (spin 1011)
    static constexpr int IDC_TF_BAND = 1012;          // "edit1012" (spin 1013)
    static constexpr int IDC_FLOW_SWITCH = 1014;      // "check1014" "流量开关"
    static constexpr int IDC_GYRO = 1017;             // "check1017" "旋转陀螺"
    static constexpr int IDC_READ_BACK = 1029;        // "button1029" "读取解码设置"
    // "保存并写入探管" is "buttonOk" (IDOK), "退出" is "buttonExit" (IDCANCEL).
    static constexpr int IDC_INPLACE = 7778;          // "7778", the in-place list over a cell
    static constexpr int IDM_SEQUENCE_MENU = 313;     // "menu313": "编辑", "添加新参数", "删除该参数"

    static constexpr int kSaveTimer = 1;
    static constexpr int kSaveTimerMs = 5000;
    // List columns.
    static constexpr int kColumnIndex = 0;
    static constexpr int kColumnName = 1;
    static constexpr int kColumnSymbols = 2;
    static constexpr int kColumnRepeats = 3;
    static constexpr int kColumnCheck = 4;

    explicit CCodeSetDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~CCodeSetDlg() override;

    // Opening: tab "序列4", the job file's table, the decoder's W, the save button by run mode.
    void OnInitDialog();
    // OnInitDialog, then the dialog modally until "退出".
    int DoModal();

    // Reads bytes 0..206 of the job file into the frame's table and fills every control. A file
    // that is missing or too short keeps the table in memory (shown) and a box gives the reason.
    void LoadFromJobFile();
    // The in-place list over a cell of columns 1..3 (any open one is dropped first).
    void ShowInplaceCombo(int row, int column);
    // Takes an open in-place list's choice into its cell, then the list into the shown sequence.
    void CommitEdit();

    // The sequence the list shows (1..6).
    int ShownSequence() const { return m_shownSequence; }
    // The open in-place list, or null.
    QComboBox* InplaceCombo() const { return m_inplace; }
    QMenu* SequenceMenu() const { return m_menu; }
    platform::MessageTarget& Timers() { return m_timers; }

public slots:
    // Closing ("退出", Esc, the caption's button) keeps what was committed.
    void reject() override;
    void OnOK();
    void OnReadFromProbe();
    void OnEditCell();
    void OnAddParam();
    void OnDeleteParam();
    void OnFlowSwitchClicked();
    void OnGyroClicked();
    void OnTimer(int timerId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FillControls();
    void FillList();
    void OnTabChanged(int index);
    void OnListClick(int row, int column);
    void OnListItemActivate(int row, int column);
    void OnListRightClick(const QPoint& pos);
    void OnListPressOutsideRows();
    void InsertRowAt(int row);
    void DeleteRow(int row);
    void Renumber();
    void DropInplaceCombo();
    void OnCodingTableRead(const CodingReadOutcome& outcome);

    CMainFrame& m_frame;
    platform::MessageTarget m_timers;
    std::function<void(const CodingReadOutcome&)> m_previousReadHandler;

    int m_shownSequence = 4;
    int m_editRow = -1;
    int m_editColumn = -1;
    int m_rightClickRow = -1;
    int m_rightClickColumn = -1;
    int m_lastClickedRow = -1;
    // False while byte 205 holds a value the two boxes cannot show and the user has not
    // touched them: the byte is then kept on save.
    bool m_flowModeShown = true;

    QTabBar* m_tabs = nullptr;
    QTableWidget* m_list = nullptr;
    QComboBox* m_inplace = nullptr;
    QMenu* m_menu = nullptr;
    QComboBox* m_pulseWidth = nullptr;
    QComboBox* m_roles[5] = {};
    QSpinBox* m_countA = nullptr;
    QSpinBox* m_countB = nullptr;
    QSpinBox* m_pumpOnWait = nullptr;
    QSpinBox* m_pumpOffWait = nullptr;
    QSpinBox* m_threshold = nullptr;
    QSpinBox* m_band = nullptr;
    QCheckBox* m_flowSwitch = nullptr;
    QCheckBox* m_gyro = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_readBack = nullptr;
    QPushButton* m_exit = nullptr;
};
