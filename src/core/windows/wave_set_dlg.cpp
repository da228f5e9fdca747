/*
 * Turns three typed pressures and a checkbox into one set of limits and passes it to the decoder,
 * the frame's settings, the view and the display line. The constructor builds the controls, wires
 * the button and fills in the defaults; after that OnOK does the work. It runs all its checks
 * before it stores or sends a value, so the applied settings change as a whole or not at all.
 * Frame and view are plain pointers, tested for null before use.
 */
#include "core/windows/wave_set_dlg.h"

#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/windows/wave_view.h"
#include "platform/prompts.h"
#include "platform/text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

QLineEdit* MakeEdit(QWidget* parent, const char* name, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setProperty("controlId", id);
    edit->setMinimumWidth(90);
    return edit;
}

QString IntText(int32_t value)
{
    return QString::fromStdString(platform::FormatC("%d", static_cast<int>(value)));
}

}  // namespace

CWaveSetDlg::CWaveSetDlg(CMainFrame* frame, CWaveView* view, QWidget* parent)
    : QDialog(parent ? parent : static_cast<QWidget*>(frame)), m_frame(frame), m_view(view)
{
    setObjectName(QStringLiteral("CWaveSetDlg"));
    setWindowTitle(QString::fromUtf8("波形设置"));
    setModal(false);

    m_upper = MakeEdit(this, "editUpper", IDC_UPPER);
    m_lower = MakeEdit(this, "editLower", IDC_LOWER);
    m_threshold = MakeEdit(this, "editThreshold", IDC_THRESHOLD);
    m_automaticBox = new QCheckBox(QString::fromUtf8("自动"), this);
    m_automaticBox->setObjectName(QStringLiteral("checkAutomatic"));
    m_automaticBox->setProperty("controlId", IDC_AUTOMATIC);
    m_apply = new QPushButton(QString::fromUtf8("应用"), this);
    m_apply->setObjectName(QStringLiteral("buttonApply"));
    m_apply->setProperty("controlId", 1);
    m_apply->setDefault(true);

    // The grid has no parent yet; layout->addLayout below takes it over.
    auto* grid = new QGridLayout;
    auto addRow = [&](int row, const char* label, QLineEdit* edit) {
        auto* text = new QLabel(QString::fromUtf8(label), this);
        text->setBuddy(edit);
        grid->addWidget(text, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(new QLabel(QStringLiteral("kPa"), this), row, 2);
    };
    addRow(0, "波形上限压强", m_upper);
    addRow(1, "波形下限压强", m_lower);
    addRow(2, "波形检测阈值", m_threshold);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_automaticBox);
    bottom->addStretch();
    bottom->addWidget(m_apply);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(bottom);

    // "应用" keeps the dialog open, so it is not wired to accept().
    connect(m_apply, &QPushButton::clicked, this, &CWaveSetDlg::OnOK);

    // Has to come last, because it writes into the edits and the checkbox created above.
    OnInitDialog();
}

void CWaveSetDlg::OnInitDialog()
{
    // The same member defaults start m_limits, so fields and applied settings agree until the
    // first apply.
    const waveview::WaveLimits defaults;
    m_automaticBox->setChecked(true);
    m_upper->setText(IntText(defaults.upperKPa));
    m_lower->setText(IntText(defaults.lowerKPa));
    m_threshold->setText(IntText(defaults.thresholdKPa));
}

bool CWaveSetDlg::OnOK()
{
    // 1. The three fields, each a whole number; the first bad one refuses the whole apply.
    std::optional<int> values[3];
    // This order must match the member order of WaveLimits, which is filled by position below.
    QLineEdit* const edits[3] = {m_upper, m_lower, m_threshold};
    // All three fields must parse even with the box ticked, although the automatic values then
    // replace the lower limit and the threshold.
    for (int i = 0; i < 3; ++i) {
        values[i] = platform::ParseIntStrict(edits[i]->text().toStdString());
        if (!values[i]) {
            platform::MessageBox(kNotAWholeNumber, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
            edits[i]->setFocus(Qt::OtherFocusReason);
            edits[i]->selectAll();
            return false;
        }
    }
    waveview::WaveLimits limits{*values[0], *values[1], *values[2]};
    const bool automatic = m_automaticBox->isChecked();

    // 2. "自动": lower limit and threshold follow the upper limit.
    if (automatic)
        limits = waveview::AutomaticLimits(limits.upperKPa);

    // The view's scale divides by upper − lower.
    if (!waveview::LimitsUsable(limits)) {
        // With automatic limits this refuses an upper limit of zero or less: 0 gives a lower limit
        // of 0, and -100 gives 5.
        platform::MessageBox(kUpperNotAboveLower, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        m_upper->setFocus(Qt::OtherFocusReason);
        m_upper->selectAll();
        return false;
    }
    // Written back only after the check, so the edits show what is applied: an upper limit of 400
    // puts -20 and 200 there.
    if (automatic) {
        m_lower->setText(IntText(limits.lowerKPa));
        m_threshold->setText(IntText(limits.thresholdKPa));
    }
    m_limits = limits;
    m_automatic = automatic;

    // 3. The decoder's minimum pulse amplitude, MPa.
    if (m_frame) {
        // From kPa to MPa: a threshold of 200 becomes 0.2.
        m_frame->Pipeline().Decoder().SetMinAmplitude(static_cast<float>(static_cast<double>(limits.thresholdKPa) / 1000.0));
        m_frame->Wave().upperKPa = limits.upperKPa;
        m_frame->Wave().lowerKPa = limits.lowerKPa;
        m_frame->Wave().thresholdKPa = limits.thresholdKPa;
        m_frame->Wave().automatic = automatic;
    }
    // 4. The view's scale.
    if (m_view) {
        // The result can be ignored, since SetLimits refuses by the same LimitsUsable test passed
        // above. It repaints only on a change, so the update() below makes every apply repaint.
        m_view->SetLimits(limits);
        m_view->update();
    }
    // 5. The driller's display's waveform range (command 5).
    if (m_frame)
        m_frame->Line().SendDisplayWaveRange(static_cast<float>(limits.upperKPa), static_cast<float>(limits.lowerKPa));
    return true;
}
