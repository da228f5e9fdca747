/*
 * Edits the options of the resistivity curves and keeps them in a file. ShowModal fills the lists
 * and loads the file into the controls; OnOK collects the controls, writes the file, has the main
 * frame reload it and closes. Check boxes and labels pass through m_enabled and m_labels by way of
 * UpdateData, while the channel and colour lists are read and set directly by index. The slot
 * number ties together the controls, these buffers and the stored options.
 */
#include "curves/tracks/curve_option_dlg.h"

#include "curves/tracks/colour_picker_cb.h"
#include "curves/tracks/curve_pane.h"
#include "curves/frame/main_frame.h"
#include "platform/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString IdName(int id)
{
    return QStringLiteral("id%1").arg(id);
}

// With 20 channels, 19 is selected, while 20 and -1 both clear the selection. OnOK then stores -1
// for that list.
void SelectEntry(QComboBox* list, int32_t index)
{
    // A number that names no entry leaves the list without a selection.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

}  // namespace

// The ids follow no formula, so they are listed: check, label, curve, colour. Curve and colour can
// be out of numeric order, as in slot 4, where the curve is 1047 and the colour 1046.
const std::array<CCurveOptionDlg::SlotIds, curves::kCurveSlotCount>& CCurveOptionDlg::ControlIds()
{
    static constexpr std::array<SlotIds, curves::kCurveSlotCount> kIds = {{
        {1028, 1029, 1031, 1030},
        {1033, 1034, 1035, 1032},
        {1037, 1038, 1039, 1036},
        {1041, 1042, 1043, 1040},
        {1044, 1045, 1047, 1046},
        {1049, 1050, 1051, 1048},
        {1053, 1054, 1055, 1052},
        {1057, 1058, 1059, 1056},
        {1060, 1061, 1063, 1062},
        {1065, 1066, 1067, 1064},
        {1069, 1070, 1071, 1068},
        {1073, 1074, 1075, 1072},
    }};
    return kIds;
}

CCurveOptionDlg::CCurveOptionDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CCurveOptionDlg"));
    setProperty("dialogId", kDialogId);
    setWindowTitle(QString::fromUtf8("绘图选项"));
    setModal(true);
    CreateControls();
}

void CCurveOptionDlg::CreateControls()
{
    auto* graphs = new QHBoxLayout;
    for (int graph = 1; graph <= 3; ++graph) {
        auto* box = new QGroupBox(QStringLiteral("Graph %1").arg(graph), this);
        auto* grid = new QGridLayout(box);
        for (int curve = 1; curve <= 4; ++curve) {
            // Graph 3, curve 2 is slot 4 * 2 + 1 = 9, which takes its ids from the tenth row of
            // ControlIds, starting with 1065.
            const int slot = curves::CurveSlot(graph, curve);
            const auto s = static_cast<std::size_t>(slot);
            const SlotIds& ids = ControlIds()[s];
            m_check[s] = new QCheckBox(box);
            m_check[s]->setObjectName(IdName(ids.check));
            m_label[s] = new QLineEdit(box);
            m_label[s]->setObjectName(IdName(ids.label));
            m_label[s]->setMinimumWidth(90);
            m_curve[s] = new QComboBox(box);
            m_curve[s]->setObjectName(IdName(ids.curve));
            m_colour[s] = new CColourPickerCB(box);
            m_colour[s]->setObjectName(IdName(ids.colour));
            grid->addWidget(m_check[s], curve - 1, 0);
            grid->addWidget(m_label[s], curve - 1, 1);
            grid->addWidget(m_curve[s], curve - 1, 2);
            grid->addWidget(m_colour[s], curve - 1, 3);
        }
        graphs->addWidget(box);
    }
    m_ok = new QPushButton(QString::fromUtf8("确定"), this);
    m_ok->setObjectName(IdName(1));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QString::fromUtf8("取消"), this);
    m_cancel->setObjectName(IdName(2));
    // OnOK closes the dialog itself, and only after a successful write, so the button is not tied
    // to accept. Cancel goes straight to reject and writes nothing.
    connect(m_ok, &QPushButton::clicked, this, &CCurveOptionDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(graphs);
    layout->addLayout(buttons);
}

// Runs at each showing. The channel lists must be filled before LoadOptions, because SelectEntry
// checks an index against the number of entries.
bool CCurveOptionDlg::OnInitDialog()
{
    UpdateData(false);
    for (QComboBox* list : m_curve) {
        // Without this a second showing would list the 20 channels twice.
        list->clear();
        for (std::string_view name : curves::CurveChannelNames())
            list->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        // Qt selects the first entry added to an empty box; this undoes it, so a slot without a
        // stored channel shows none.
        list->setCurrentIndex(-1);
    }
    LoadOptions();
    return true;
}

// open returns at once, so the outcome is handled in OnOK and not by the caller.
void CCurveOptionDlg::ShowModal()
{
    OnInitDialog();
    open();
}

// True copies the controls into m_enabled and m_labels, false copies them back. The check box
// knows two states, so a stored 5 shows as checked and is saved as 1.
void CCurveOptionDlg::UpdateData(bool saveAndValidate)
{
    for (std::size_t s = 0; s < curves::kCurveSlotCount; ++s) {
        if (saveAndValidate) {
            m_enabled[s] = m_check[s]->isChecked() ? 1 : 0;
            m_labels[s] = m_label[s]->text().toStdString();
        } else {
            m_check[s]->setChecked(m_enabled[s] != 0);
            m_label[s]->setText(QString::fromStdString(m_labels[s]));
        }
    }
}

void CCurveOptionDlg::LoadOptions()
{
    const std::optional<curves::CurveOptions> stored = curves::ReadCurveOptions(curves::kCurveOptionPath);
    // Check boxes and labels then keep what the buffers held before, and the channel lists stay
    // without a selection.
    if (!stored)
        return;
    for (std::size_t s = 0; s < curves::kCurveSlotCount; ++s) {
        m_enabled[s] = stored->enabled[s];
        m_labels[s] = stored->label[s];
        SelectEntry(m_curve[s], stored->curveIndex[s]);
        SelectEntry(m_colour[s], stored->colourIndex[s]);
    }
    // The loop above sets the two lists itself but leaves flags and labels in the buffers; this
    // brings them to the screen.
    UpdateData(false);
}

void CCurveOptionDlg::OnOK()
{
    UpdateData(true);
    curves::CurveOptions options;
    for (std::size_t s = 0; s < curves::kCurveSlotCount; ++s) {
        options.enabled[s] = m_enabled[s];
        options.label[s] = m_labels[s];
        // A list without a selection gives -1, which IsDrawable turns down, so the slot is saved
        // but not drawn.
        options.curveIndex[s] = m_curve[s]->currentIndex();
        options.colourIndex[s] = m_colour[s]->currentIndex();
    }
    std::string error;
    // Both failures return before the reload and accept, so the dialog stays open with the entries
    // intact and the frame keeps its current options.
    switch (curves::WriteCurveOptions(curves::kCurveOptionPath, options, &error)) {
    case curves::CurveOptionWrite::Written:
        break;
    case curves::CurveOptionWrite::LabelNotEncodable:
        platform::MessageBox("标签含有无法保存的字符", "", platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return;
    case curves::CurveOptionWrite::WriteFailed:
        platform::MessageBox(error, "", platform::BoxButtons::Ok, platform::BoxIcon::Error);
        return;
    }
    // The frame reads the file again, so this has to follow the write. A dialog that has no frame
    // among its parents just saves.
    if (tessaly::CMainFrame* frame = tessaly::ParentFrame(this))
        frame->LoadCurveOptions();
    accept();
}
