/*
 * Edits the frame's gamma coefficients through a table that ties each edit to a member of
 * GammaCoefficients, so filling and reading the edits are loops over that table. OnInitDialog must
 * run before each showing, because it loads the values that OnOK starts from. OnOK checks the
 * whole set, hands it to the job session, and only then tries to update the settings file, so a
 * failed write does not take back the values in use.
 */
#include "depth/gamma_probe/gm_coe_dlg.h"

#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/job_session.h"
#include "core/frame/main_frame.h"
#include "depth/tracking/depth_settings.h"
#include "platform/file_io.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "shared/field_texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The member pointer lets one loop serve every coefficient. A new coefficient needs a row in
// kFields and its index in kExchangeOrder; without the index its edit would be shown but never
// read.
struct Field {
    int id;
    const char* label;
    float GammaCoefficients::*value;
};

// In declaration order (the file's order).
constexpr Field kFields[] = {
    {CGmCoeDlg::kEnvCoefficient, "环境补偿系数", &GammaCoefficients::envCoefficient},
    {CGmCoeDlg::kMudExtraCounts, "泥浆附加计数", &GammaCoefficients::mudExtraCounts},
    {CGmCoeDlg::kGammaZeroLength, "伽马探管零长", &GammaCoefficients::gammaZeroLength},
    {CGmCoeDlg::kDirZeroLength, "定向探管零长", &GammaCoefficients::dirZeroLength},
    {CGmCoeDlg::kNearBitZeroLength, "近钻头零长", &GammaCoefficients::nearBitZeroLength},
    {CGmCoeDlg::kLwdGammaZeroLength, "LWD伽马零长", &GammaCoefficients::lwdGammaZeroLength},
    {CGmCoeDlg::kLwdResZeroLength, "LWD电阻率零长", &GammaCoefficients::lwdResZeroLength},
};

// The data exchange's order: mud extra counts first.
constexpr int kExchangeOrder[] = {1, 0, 2, 3, 4, 5, 6};

}  // namespace

CGmCoeDlg::CGmCoeDlg(CMainFrame& frame, QWidget* parent, std::filesystem::path settingsPath)
    : QDialog(parent), m_frame(frame), m_settingsPath(std::move(settingsPath))
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const Field& f : kFields) {
        grid->addWidget(new QLabel(QString::fromUtf8(f.label), this), row, 0);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edit%1").arg(f.id));
        grid->addWidget(edit, row, 1);
        // The map gives access by control id only; the dialog owns the edits as their Qt parent
        // and deletes them.
        m_edits[f.id] = edit;
        ++row;
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("button1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("button2"));
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // OnOK does not call accept, so the dialog stays open after a save as well as after a refused
    // entry.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

CGmCoeDlg::~CGmCoeDlg() = default;

// An unknown id gives null here, whereas the at() lookups in the other methods would throw.
QLineEdit* CGmCoeDlg::Edit(int id) const
{
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

void CGmCoeDlg::OnInitDialog()
{
    // Taken from the frame at every showing, so entries abandoned with cancel do not reappear.
    m_values = m_frame.Job().Coefficients();
    // Six significant digits hide the noise of 32-bit storage: 0.1 held as a float shows as 0.1
    // and not as 0.100000001.
    for (const Field& f : kFields)
        m_edits.at(f.id)->setText(QString::fromStdString(platform::FormatC("%g", static_cast<double>(m_values.*f.value))));
}

void CGmCoeDlg::OnOK()
{
    // Every edit is read before anything is applied.
    GammaCoefficients values = m_values;
    // The order decides which bad entry is reported first: if both the mud extra counts and the
    // environment coefficient are unreadable, the message and the focus go to the mud extra
    // counts.
    for (int index : kExchangeOrder) {
        const Field& f = kFields[index];
        QLineEdit* edit = m_edits.at(f.id);
        const std::optional<double> number = platform::ParseDoubleStrict(edit->text().toStdU16String());
        // The test is made on the narrowed value: 1e39 is a finite double but lies beyond the
        // float range of about 3.4e38, so it is refused here.
        if (!number || !std::isfinite(static_cast<float>(*number))) {
            platform::MessageBox(kNotANumberText, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
            edit->setFocus();
            edit->selectAll();
            return;
        }
        values.*f.value = static_cast<float>(*number);
    }
    // Every gamma value is divided by it.
    if (values.envCoefficient == 0.0f) {
        // The comparison also uses the narrowed value, so an entry of 1e-50, which becomes 0 as a
        // float, is refused like a typed 0. Nothing has been applied yet at this point.
        platform::MessageBox(kZeroEnvText, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        m_edits.at(kEnvCoefficient)->setFocus();
        return;
    }
    m_values = values;
    // They apply to the next decoded value at once, whatever happens to the file.
    m_frame.Job().SetCoefficients(values);
    // Without a file the values still hold for the running program, and none is created here.
    if (!platform::FileExists(m_settingsPath)) {
        // The depth dialog's next settings save writes them.
        platform::MessageBox(kMissingText, kMissingCaption, platform::BoxButtons::Ok, platform::BoxIcon::Error);
        return;
    }
    std::string error;
    const auto bytes = platform::ReadWholeFile(m_settingsPath, depth::DepthSettings::kSize, &error);
    // The bytes just read are the base for the new content, so a failed read must stop before the
    // write; the || ensures this. Either failure leaves its reason in the same error text.
    if (!bytes || !platform::AtomicWriteFile(m_settingsPath, depth::WithCoefficients(*bytes, values), &error)) {
        platform::MessageBox(error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Error);
        return;
    }
    platform::MessageBox(kSavedText, CMainFrame::kTitle);
}

void InstallGammaCoefficientsCommand(CMainFrame& frame)
{
    // A long-lived member of the frame: made once, kept between showings.
    QPointer<CGmCoeDlg> dialog = new CGmCoeDlg(frame, &frame);
    frame.Shell().RegisterCommand(cmd::kGammaCoefficients, [dialog] {
        if (!dialog)
            return;
        // exec blocks until the dialog closes, so the edits have to be filled before it.
        dialog->OnInitDialog();
        dialog->exec();
    });
}
