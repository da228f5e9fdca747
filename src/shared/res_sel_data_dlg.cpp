/*
 * Builds a fixed-size dialog of 34 check boxes from constant tables and moves their states to and
 * from a store the owner supplies. A box's place in kBoxes, its slot in m_boxes and its flag in
 * the selection share one index, so loading, saving and the group logic are plain index loops. The
 * constructor measures the font and creates the controls but loads nothing; OnInitDialog, which
 * ShowModal calls, fills the boxes. From then on the boxes hold the pending choice and m_selection
 * the last one loaded or stored.
 */
#include "shared/res_sel_data_dlg.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace {

// The place in kBoxes is the flag index, and identifiers do not follow it: index 28 has 1248 while
// index 29 has 1243. Look a box up by searching, not by subtracting a base identifier.
struct BoxSpec {
    int id;
    const char* label;
};

// In flag order.
constexpr std::array<BoxSpec, ResDisplaySelection::kFlagCount> kBoxes = {{
    {1235, "ALL"}, {1215, "S"},   {1216, "SU"},  {1217, "SD"},   {1218, "SL"},   {1219, "SR"},
    {1236, "ALL"}, {1220, "M"},   {1221, "MU"},  {1222, "MD"},   {1223, "ML"},   {1224, "MR"},
    {1237, "ALL"}, {1225, "D"},   {1226, "DU"},  {1227, "DD"},   {1228, "DL"},   {1229, "DR"},
    {1238, "ALL"}, {1230, "RGA"}, {1231, "RGU"}, {1232, "RGD"},  {1233, "RGL"},  {1234, "RGR"},
    {1239, "R"},   {1240, "AR"},  {1241, "RIMG"}, {1242, "GIMG"},
    {1248, "ALL"}, {1243, "GR"},  {1244, "GRU"}, {1245, "GRD"},  {1246, "GRL"},  {1247, "GRR"},
}};

// The five rows of "ALL" plus five channel boxes: first flag, group caption, group top.
struct WideGroup {
    std::size_t firstFlag;
    const char* caption;
    int y;
};
constexpr std::array<WideGroup, 5> kWideGroups = {{
    {0, "Shallow Res", 6},
    {6, "Medium Res", 31},
    {12, "Deep Res", 56},
    {18, "ResGamma", 81},
    {28, "AziGamma", 105},
}};
// Indexed by place within a wide group: 0 is the "ALL" box, 1 to 5 are its channels.
constexpr std::array<int, 6> kWideBoxX = {13, 55, 85, 117, 150, 188};
constexpr std::array<int, 6> kWideBoxWidth = {30, 28, 30, 31, 36, 36};

struct SmallGroup {
    std::size_t flag;
    const char* caption;
    int x;
    int width;
};
constexpr std::array<SmallGroup, 4> kSmallGroups = {{
    {24, "Normal Res", 7, 50},
    {25, "Boundary Res", 63, 52},
    {26, "8bin IMG Res", 121, 56},
    {27, "8bin IMG Gm", 183, 56},
}};

// Rounds to nearest with halves away from zero, for a positive denominator: 7 * 6 / 4 is 10.5 and
// gives (42 + 2) / 4 = 11, and -7 gives -11. The 64-bit product cannot overflow.
int MulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

const std::array<int, ResDisplaySelection::kFlagCount>& CResSelDataDlg::BoxIds()
{
    static const std::array<int, ResDisplaySelection::kFlagCount> ids = [] {
        std::array<int, ResDisplaySelection::kFlagCount> out{};
        for (std::size_t i = 0; i < kBoxes.size(); ++i)
            out[i] = kBoxes[i].id;
        return out;
    }();
    return ids;
}

CResSelDataDlg::CResSelDataDlg(ResSelectionStore store, QWidget* parent) : QDialog(parent), m_store(std::move(store))
{
    setObjectName(QStringLiteral("CResSelDataDlg"));
    setProperty("dialogId", kDialogId);
    setWindowTitle(QString::fromUtf8(kResSelectionCaption));
    setModal(true);

    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setPointSize(9);
    setFont(font);
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing the 52 letters' width by 26 gives twice the average width, and (n + 1) / 2 halves
    // it with rounding: 340 pixels give 13, then 7. Both base units must be set before
    // CreateControls, which maps every rectangle through them.
    m_baseX = std::max(1, (letters / 26 + 1) / 2);
    m_baseY = std::max(1, fm.height());

    CreateControls();
    setFixedSize(MapDialogRect(0, 0, 246, 175).size());
}

CResSelDataDlg::~CResSelDataDlg() = default;

// A horizontal dialog unit is a quarter of m_baseX, a vertical one an eighth of m_baseY. With 6
// and 13, the 246 x 175 dialog becomes 369 x 284 pixels.
QRect CResSelDataDlg::MapDialogRect(int x, int y, int width, int height) const
{
    return QRect(MulDiv(x, m_baseX, 4), MulDiv(y, m_baseY, 8), MulDiv(width, m_baseX, 4), MulDiv(height, m_baseY, 8));
}

void CResSelDataDlg::CreateControls()
{
    // Group boxes first, so the boxes drawn over them stay on top.
    const auto group = [this](const char* caption, int x, int y, int width, int height) {
        // The dialog is the parent and so deletes the widget; the raw pointers kept in m_boxes,
        // m_save and m_close own nothing.
        auto* g = new QGroupBox(QString::fromUtf8(caption), this);
        g->setObjectName(QString::fromUtf8(caption));
        g->setGeometry(MapDialogRect(x, y, width, height));
    };
    for (const WideGroup& g : kWideGroups)
        group(g.caption, 7, g.y, 233, 23);
    for (const SmallGroup& g : kSmallGroups)
        group(g.caption, g.x, 130, g.width, 23);

    const auto box = [this](std::size_t flag, int x, int y, int width) {
        auto* b = new QCheckBox(QString::fromUtf8(kBoxes[flag].label), this);
        b->setObjectName(QStringLiteral("id%1").arg(kBoxes[flag].id));
        b->setProperty("controlId", kBoxes[flag].id);
        b->setGeometry(MapDialogRect(x, y, width, 10));
        m_boxes[flag] = b;
    };
    for (const WideGroup& g : kWideGroups) {
        for (std::size_t i = 0; i < 6; ++i)
            box(g.firstFlag + i, kWideBoxX[i], g.y + 9, kWideBoxWidth[i]);
        const int allId = kBoxes[g.firstFlag].id;
        // clicked fires for the user's click but not for setChecked, so filling the boxes in
        // OnInitDialog does not trigger the group logic and overwrite single channels.
        connect(m_boxes[g.firstFlag], &QCheckBox::clicked, this, [this, allId] { OnGroupAll(allId); });
    }
    for (const SmallGroup& g : kSmallGroups)
        box(g.flag, g.x + 6, 139, g.width - 10);

    const auto button = [this](const char* text, int id, int x) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QStringLiteral("id%1").arg(id));
        b->setProperty("controlId", id);
        b->setGeometry(MapDialogRect(x, 157, 50, 14));
        return b;
    };
    m_save = button("保存", kIdSave, 132);
    m_close = button("关闭", kIdClose, 189);
    // Push buttons in a dialog are auto-default, so Enter would close the dialog while this one
    // has the focus.
    m_close->setAutoDefault(false);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &CResSelDataDlg::OnSave);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

QCheckBox* CResSelDataDlg::Box(int id) const
{
    const auto& ids = BoxIds();
    const auto it = std::find(ids.begin(), ids.end(), id);
    return it == ids.end() ? nullptr : m_boxes[static_cast<std::size_t>(it - ids.begin())];
}

void CResSelDataDlg::LoadSelection()
{
    if (m_store.load)
        m_store.load(m_selection);
}

bool CResSelDataDlg::OnInitDialog()
{
    LoadSelection();
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(m_selection.flags[i] != 0);
    return true;
}

void CResSelDataDlg::ShowModal()
{
    // Fills the boxes before they become visible, which also discards unsaved ticks from an
    // earlier showing.
    OnInitDialog();
    show();
    raise();
    activateWindow();
}

void CResSelDataDlg::OnSave()
{
    // Collected in a local, so a refused save leaves m_selection at its former flags.
    ResDisplaySelection chosen;
    for (std::size_t i = 0; i < m_boxes.size(); ++i)
        chosen.flags[i] = m_boxes[i]->isChecked() ? 1 : 0;
    // The choice must not look saved when it was not.
    if (m_store.save && !m_store.save(chosen))
        return;
    // Must come before the handler, which may read Selection() and has to find the new flags
    // there.
    m_selection = chosen;
    if (m_onSaved)
        m_onSaved();
}

// Finds the group by the identifier of its first box: 1236 is flag 6, so boxes 7 to 11 follow. An
// identifier that heads no wide group changes nothing. "ALL" is a flag of its own and is saved
// like the others.
void CResSelDataDlg::OnGroupAll(int allId)
{
    for (const WideGroup& g : kWideGroups) {
        if (kBoxes[g.firstFlag].id != allId)
            continue;
        const bool checked = m_boxes[g.firstFlag]->isChecked();
        for (std::size_t i = 1; i < 6; ++i)
            m_boxes[g.firstFlag + i]->setChecked(checked);
        return;
    }
}
