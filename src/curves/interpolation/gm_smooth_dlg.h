#pragma once
// Dialog 311 "伽马插值设置": the settings of a table's interpolation, shared by the gamma and the
// resistivity table. The start and end depth are shown read-only; the interval is typed and the
// box "随机数" switches the jitter. A long-lived member of its table: the values and the box keep
// what the last "确定" left. Controls carry their ids as object names ("id1002").

#include "curves/interpolation/interpolation_plan.h"

#include <QDialog>

#include <cstdint>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CGmSmoothDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 311;
    static constexpr const char* kCaption = "伽马插值设置";
    static constexpr int kFromEdit = 1000;
    static constexpr int kToEdit = 1001;
    static constexpr int kIntervalEdit = 1002;
    static constexpr int kRandomCheck = 1027;
    static constexpr const char* kIntervalNotPositiveText = "插值间隔必须大于0";

    explicit CGmSmoothDlg(QWidget* parent = nullptr);

    // Shows the table's interval and the stretch's depths and runs the dialog modally: on "确定"
    // the values then shown, on "取消" nothing.
    std::optional<curves::InterpolationSettings> Ask(float interval, float from, float to);
    // The values the last "确定" handed back (the start values before one).
    curves::InterpolationSettings Settings() const;

    // Writes "%0.3f" of the owning table's interval, start and end depth into the edits and sets
    // the box from m_random. Called before every showing.
    bool OnInitDialog(float interval, float from, float to);
    // "确定": reads the edits; an interval that is no number or not above 0 is refused with a box
    // and the dialog stays open. Otherwise the members take the values shown and it closes.
    void OnOK();

    QLineEdit* Edit(int id) const;
    QCheckBox* RandomCheck() const { return m_randomCheck; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    // The values handed back on "确定": those the edits show.
    float m_from = 0.0f;
    float m_to = 0.0f;
    float m_interval = 0.1f;
    int32_t m_random = 1;
    QLineEdit* m_fromEdit = nullptr;
    QLineEdit* m_toEdit = nullptr;
    QLineEdit* m_intervalEdit = nullptr;
    QCheckBox* m_randomCheck = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
