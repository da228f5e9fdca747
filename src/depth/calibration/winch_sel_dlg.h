#pragma once
// The calibration record picker (dialog 344, "选择标定数据"): lists the records of
// "Save/winch.ini" (mode 0) or "Save/hookload.ini" (mode 1), deletes the selected one from the
// file and copies it into the calibration dialog that showed it. Each calibration dialog holds
// one and sets the mode before every showing.

#include "depth/calibration/hookload_calibration.h"
#include "depth/calibration/winch_calibration.h"

#include <QDialog>

#include <cstdint>

class QTableWidget;
class QPushButton;

namespace depth {
class DepthTracker;
}

class CWinchSelDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 344;
    static constexpr const char* kCaption = "选择标定数据";
    static constexpr int kList = 1115;
    static constexpr int kDelete = 1113;  // "删除"
    static constexpr int kOk = 1114;      // "确定"
    static constexpr int kExit = 2;       // "退出"
    static constexpr int kWinchMode = 0;
    static constexpr int kHookloadMode = 1;
    static constexpr const char* kNoFileText = "文件未找到";

    // The calling dialog: takes the chosen record and shows it.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void TakeWinchRecord(const depth::WinchCalibration&) {}
        virtual void TakeHookloadRecord(const depth::HookloadCalibration&) {}
    };

    // The tracker gives the files and the depth dialog's record indexes.
    CWinchSelDlg(depth::DepthTracker& tracker, Owner& owner, QWidget* parent);
    ~CWinchSelDlg() override;

    void SetMode(int mode) { m_mode = mode; }
    int Mode() const { return m_mode; }
    // OnInitDialog, then the modal loop.
    int DoModal();

    void OnInitDialog();
    // NM_CLICK: the clicked row, -1 when the click hit no row.
    void OnClickList(int row);
    void OnDelete();
    void OnOK();

    QTableWidget* List() const { return m_list; }
    QPushButton* Button(int id) const;
    int SelectedRow() const { return m_selected; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class File>
    void FillList(const File& file);
    const std::filesystem::path& FilePath() const;
    // The record the depth dialog uses in this mode.
    int32_t DepthIndex() const;
    void SetDepthIndex(int32_t index);

    depth::DepthTracker& m_tracker;
    Owner& m_owner;
    int m_mode = kWinchMode;
    int m_selected = -1;
    QTableWidget* m_list = nullptr;
};
