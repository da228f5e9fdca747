/*
 * Edits the frame's PrintHeaderSettings. The constructor copies the current settings into the
 * controls, OnOK() copies the controls back and accepts, and cancelling leaves the settings as
 * they were. The loading is done in the constructor alone, so a dialog object kept for a second
 * showing would not pick up later changes. The two lists work by position, with the numbers behind
 * their items held in kRanges and kScales.
 */
#include "depth/gamma_probe/print_set_dlg.h"

#include "core/frame/main_frame.h"
#include "shared/dialog_buttons.h"
#include "platform/qt_text.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Both tables must keep the order and length of the item texts given in the constructor: index 2
// is "300" here, and index 1 of kScales is "1:200". The index limits in OnOK() depend on the
// lengths too.
constexpr float kRanges[] = {100.0f, 150.0f, 300.0f, 500.0f};
constexpr float kScales[] = {100.0f, 200.0f, 500.0f};

// The item of a list that shows this value, or none.
template <std::size_t N>
int ItemOf(const float (&values)[N], float value)
{
    // Exact comparison works because these whole numbers are held exactly in a float. For kRanges,
    // 300 gives 2, while 250 gives -1, which leaves the combo box with nothing selected.
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

CPrintSetDlg::CPrintSetDlg(CMainFrame& frame, QWidget* parent) : QDialog(parent), m_frame(frame)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    auto label = [&](const char* text) { grid->addWidget(new QLabel(QString::fromUtf8(text), this), row, 0); };
    auto edit = [&](int id, const char* text, const std::string& value) {
        label(text);
        auto* e = new QLineEdit(platform::QtText(value), this);
        e->setObjectName(QStringLiteral("edit%1").arg(id));
        grid->addWidget(e, row++, 1);
    };
    auto list = [&](int id, const char* text, std::initializer_list<const char*> items) {
        label(text);
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("list%1").arg(id));
        for (const char* item : items)
            box->addItem(QString::fromUtf8(item));
        grid->addWidget(box, row++, 1);
        return box;
    };
    // Unlike edit and list, this does not advance row, so two radios can share a line; the caller
    // moves on with ++row.
    auto radio = [&](int id, const char* text, QButtonGroup* group, int column) {
        auto* r = new QRadioButton(QString::fromUtf8(text), this);
        r->setObjectName(QStringLiteral("radio%1").arg(id));
        group->addButton(r);
        grid->addWidget(r, row, column);
        return r;
    };

    const PrintHeader& header = m_frame.Variables().PrintHeaderSettings;
    edit(kWellEdit, "井号", header.wellNumber);
    edit(kCrewEdit, "队号", header.crewNumber);
    edit(kProbeEdit, "探管编号", header.probeNumber);
    auto* axis = new QButtonGroup(this);
    radio(kApiRadio, "伽马API", axis, 1)->setChecked(header.xAxisKind == 0);
    ++row;
    auto* depthKind = new QButtonGroup(this);
    // A depthKind other than 0 or 1 checks neither radio, and OnOK() then stores 0 unless the user
    // picks vertical.
    radio(kMeasuredRadio, "测深", depthKind, 0)->setChecked(header.depthKind == 0);
    radio(kVerticalRadio, "垂深", depthKind, 1)->setChecked(header.depthKind == 1);
    ++row;
    m_range = list(kRangeList, "量程", {"100", "150", "300", "500"});
    m_range->setCurrentIndex(ItemOf(kRanges, header.grFullScale));
    m_scale = list(kScaleList, "比例尺", {"1:100", "1:200", "1:500"});
    m_scale->setCurrentIndex(ItemOf(kScales, header.depthScale));
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    QPushButton* ok = AddDialogButton(this, buttons, kOkButton, "确定");
    QPushButton* cancel = AddDialogButton(this, buttons, kCancelButton, "取消");
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

CPrintSetDlg::~CPrintSetDlg() = default;

QLineEdit* CPrintSetDlg::Edit(int id) const
{
    return findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
}

QComboBox* CPrintSetDlg::List(int id) const
{
    return findChild<QComboBox*>(QStringLiteral("list%1").arg(id));
}

QRadioButton* CPrintSetDlg::Radio(int id) const
{
    return findChild<QRadioButton*>(QStringLiteral("radio%1").arg(id));
}

void CPrintSetDlg::OnOK()
{
    PrintHeader& header = m_frame.Variables().PrintHeaderSettings;
    header.wellNumber = Edit(kWellEdit)->text().toStdString();
    header.crewNumber = Edit(kCrewEdit)->text().toStdString();
    header.probeNumber = Edit(kProbeEdit)->text().toStdString();
    // With nothing selected the index is -1 and the old full scale is kept, so a value missing
    // from the list survives OK. The depth scale below works the same way.
    if (const int i = m_range->currentIndex(); i >= 0 && i < 4)
        header.grFullScale = kRanges[i];
    if (const int i = m_scale->currentIndex(); i >= 0 && i < 3)
        header.depthScale = kScales[i];
    header.xAxisKind = Radio(kApiRadio)->isChecked() ? 0 : 1;
    header.depthKind = Radio(kVerticalRadio)->isChecked() ? 1 : 0;
    // Accepting comes last, so a caller that sees Accepted finds the new settings already stored.
    accept();
}
