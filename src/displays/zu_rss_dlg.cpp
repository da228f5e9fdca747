/*
 * Builds the steering data dialog from a static table and keeps its edit boxes up to date from
 * probe replies. The table gives each box its id, and the id map built from it is how decoded
 * fields find their box. Control runs in a loop while testing: the button starts a timer, each
 * tick sends a probe command, and the reply comes back through the route registered at
 * installation. Replies are taken only after the menu command has shown the dialog for the first
 * time.
 */
#include "displays/zu_rss_dlg.h"

#include "core/devices/device_payloads.h"
#include "core/devices/device_replies.h"
#include "core/frame/command_table.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <vector>

namespace {

struct Column {
    int editId;
    const char* caption;
};

// One group box of the dialog; its columns are laid out left to right in the order given.
struct Row {
    const char* group;  // group box caption; empty: none
    const char* name;
    std::vector<Column> columns;
};

// Built on the first call and shared afterwards. Edit ids must be unique across all rows, because
// the dialog keys its map by them and a repeated id would hide the earlier box. They must also
// match the ids the frame decoder gives out, or the decoded text is dropped.
const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows{
        {"", "导向实时数据",
         {{1202, "INC"}, {1203, "TF"}, {1204, "P1"}, {1205, "P2"}, {1206, "P3"}, {1207, "RPM"}}},
        {"A2M0", "导向模式", {{1212, "导向模式编号"}, {1213, "电机模式"}, {1214, "优先级"}}},
        {"A2M1", "稳斜模式",
         {{1215, "造斜力"}, {1216, "平移力"}, {1217, "倾斜角设置"}, {1218, "电机模式"}, {1219, "优先级"}}},
        {"A2M2", "划眼模式", {{1220, "电机模式"}, {1221, "优先级"}}},
        {"A2M3", "电源系统状态查询",
         {{1222, "逆变中控转速"}, {1223, "逆变输入电压"}, {1224, "逆变输入电流"}, {1225, "次级整流电压"},
          {1226, "次级整流电流"}, {1227, "电子节电源电压"}}},
        {"A2M4", "电机驱动状态查询",
         {{1228, "电机1转速"}, {1229, "电机1电流"}, {1230, "电机2转速"}, {1231, "电机2电流"}, {1232, "电机3转速"},
          {1233, "电机3电流"}}},
        {"A2M5", "测斜状态查询",
         {{1234, "TG值"}, {1235, "外套平均转速"}, {1236, "30s轴向震动峰值"}, {1237, "30s侧向震动峰值"},
          {1238, "温度"}}},
        {"A2M6", "主控状态查询",
         {{1240, "轴向冲击"}, {1241, "侧向冲击"}, {1242, "背压"}, {1243, "通信状态"}, {1244, "是否停钻"}}},
        {"A3RX", "查询MWD状态", {{1245, "INC"}, {1246, "TF"}, {1247, "最近次上传状态"}, {1248, "控制指令"}}},
    };
    return rows;
}

}  // namespace

CZuRssDlg::CZuRssDlg(CMainFrame& frame, QWidget* parent) : QDialog(parent), m_frame(frame), m_target(this)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(false);

    auto* layout = new QVBoxLayout(this);
    for (const Row& row : Rows()) {
        auto* box = new QGroupBox(QString::fromUtf8(row.group), this);
        auto* grid = new QGridLayout(box);
        // Grid row 0 holds the captions and row 1 the name and edit boxes, so column 0 of the
        // caption row stays empty.
        grid->addWidget(new QLabel(QString::fromUtf8(row.name), box), 1, 0);
        int column = 1;
        for (const Column& c : row.columns) {
            auto* caption = new QLabel(QString::fromUtf8(c.caption), box);
            caption->setAlignment(Qt::AlignCenter);
            auto* edit = new QLineEdit(box);
            edit->setObjectName(QStringLiteral("edit%1").arg(c.editId));
            edit->setMinimumWidth(70);
            grid->addWidget(caption, 0, column);
            grid->addWidget(edit, 1, column);
            m_edits[c.editId] = edit;
            ++column;
        }
        // The column index is now one past the last edit box; stretching that empty column keeps
        // short rows packed to the left.
        grid->setColumnStretch(column, 1);
        layout->addWidget(box);
    }

    auto* buttons = new QHBoxLayout;
    m_testButton = new QPushButton(QString::fromUtf8(kStartText), this);
    m_testButton->setObjectName(QStringLiteral("button%1").arg(kDataTestButton));
    // Dialog buttons are auto-default otherwise, and Enter in an edit box could then start or stop
    // the test.
    m_testButton->setAutoDefault(false);
    buttons->addWidget(m_testButton);
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("button1"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("button2"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_testButton, &QPushButton::clicked, this, [this] { OnDataTest(); });
    // No handlers of its own: both close (hide) the dialog.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_target.MapTimer([this](int id) { OnTimer(id); });
    // Must come after the loop above, as it colours the boxes held in the map.
    OnInitDialog();
}

CZuRssDlg::~CZuRssDlg() = default;

void CZuRssDlg::OnInitDialog()
{
    for (auto& [id, edit] : m_edits) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, EditBackground());
        edit->setPalette(palette);
    }
}

// Only the first call moves the window, so a place the user dragged it to is kept. That call also
// opens the gate for probe replies, which stays open when the dialog is hidden later.
void CZuRssDlg::ShowFromMenu()
{
    if (!m_created) {
        m_created = true;
        move(kScreenX, kScreenY);
    }
    show();
    raise();
}

QLineEdit* CZuRssDlg::Edit(int id) const
{
    // A lookup with find adds no entry for an unknown id, which indexing the map would do.
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

// Sets just the boxes this frame's kind covers; the others keep the text of earlier frames.
void CZuRssDlg::ShowSteeringFrame(std::span<const uint8_t, displays::kSteeringFrameSize> frame)
{
    for (const displays::SteeringField& field : displays::DecodeSteeringFrame(frame)) {
        if (QLineEdit* edit = Edit(field.editId))
            edit->setText(QString::fromStdString(field.text));
    }
}

bool CZuRssDlg::Testing() const
{
    return m_target.IsTimerActive(kTestTimer);
}

void CZuRssDlg::OnDataTest()
{
    // The button's caption holds the toggle state, so each branch must change the timer and the
    // caption together.
    if (m_testButton->text() == QString::fromUtf8(kStartText)) {
        m_target.SetTimer(kTestTimer, kTestPeriodMs);
        m_testButton->setText(QString::fromUtf8(kStopText));
    } else {
        m_target.KillTimer(kTestTimer);
        m_testButton->setText(QString::fromUtf8(kStartText));
    }
}

// Sends the request and returns; the answer arrives separately through the steering route.
void CZuRssDlg::OnTimer(int timerId)
{
    if (timerId == kTestTimer)
        m_frame.Line().SendProbeCommand(probecmd::kSteeringTest);
}

void InstallRssDialog(CMainFrame& frame)
{
    // The frame owns the dialog as its Qt parent, while the two handlers below hold a guarded
    // pointer. It turns null when the dialog is destroyed, so a late command or reply does
    // nothing.
    QPointer<CZuRssDlg> dialog = new CZuRssDlg(frame, &frame);
    frame.Shell().RegisterCommand(cmd::kRssData, [dialog] {
        if (dialog)
            dialog->ShowFromMenu();
    });
    frame.Line().AddRoute(DeviceKind::Probe, probereply::kSteering, [dialog](const DeviceFrame& reply) {
        // Until its window was first made the dialog takes nothing; a short payload is refused.
        if (!dialog || !dialog->WindowCreated())
            return false;
        const auto payload = reply.Payload();
        if (payload.size() < displays::kSteeringFrameSize)
            return false;
        // The decoder takes a span of exactly 8 bytes, which the array provides. Of a longer
        // payload only the first 8 bytes are used; the size check above keeps the copy within the
        // payload.
        std::array<uint8_t, displays::kSteeringFrameSize> copy{};
        std::copy_n(payload.begin(), copy.size(), copy.begin());
        dialog->ShowSteeringFrame(copy);
        return true;
    });
}
