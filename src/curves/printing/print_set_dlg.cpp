/*
 * Edits the gamma print settings in a modal dialog and exports a LAS file from the same inputs.
 * The dialog works on its own record, m_data, and DoDataExchange moves texts and axis choices
 * between it and the controls, which are found by object name. DoModal loads the settings file
 * before showing the dialog, so it is the entry to use instead of exec. OK copies m_data to the
 * frame's settings and writes the file, whereas the LAS export reads the controls but leaves the
 * frame's settings as they are.
 */
#include "curves/printing/print_set_dlg.h"

#include "curves/frame/main_frame.h"
#include "shared/cell_table_model.h"
#include "curves/tables/gamma_table_logic.h"
#include "curves/exports/las_export.h"
#include "curves/printing/print_settings_file.h"
#include "curves/tables/tessaly_list_view.h"
#include "curves/tables/typed_columns.h"
#include "platform/prompts.h"
#include "platform/qt_text.h"
#include "shared/typed_cells.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tessaly {

namespace {

using Record = GammaPrintSettingsRecord;

// The object name, such as "id1003", is the only link between an id and its control. Edit, Radio,
// Check and Button look it up again, so an id must be unique among controls of the same type.
QString IdName(int id)
{
    return QStringLiteral("id%1").arg(id);
}

// The parent owns the edit; the caller still has to put it in a layout.
QLineEdit* NewEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(IdName(id));
    return edit;
}

// The header edits of the left column, in their order there, with their labels.
struct LabelledEdit {
    int id;
    const char* label;
    // A pointer to member lets the static table name a field without having a record; EditTexts
    // later applies it to m_data.
    std::string Record::*text;
};

// This table drives both the form rows and the data exchange, so an entry added here is shown,
// loaded and read back without further code in this dialog. The entry order is the row order on
// screen, which is why the ids do not ascend.
const std::vector<LabelledEdit>& HeaderEdits()
{
    static const std::vector<LabelledEdit> kEdits = {
        {1003, "公司 Company", &Record::company},
        {1004, "井号 Well", &Record::well},
        {1005, "区块 Field", &Record::field},
        {1006, "地址 Location", &Record::location},
        {1007, "队号 Rig", &Record::rig},
        {1008, "国家 Country", &Record::country},
        {1015, "参考坐标 Ref.", &Record::refCoordinates},
        {1016, "地理坐标 Geo.", &Record::geoCoordinates},
        {1017, "地面坐标 Surface", &Record::surfaceCoordinates},
        {1018, "背景坐标 B.G.", &Record::backgroundCoordinates},
        {1019, "To Rotary Table", &Record::toRotaryTable},
        {1020, "Ground Level", &Record::groundLevel},
        {1068, "Geologist", &Record::geologist},
        {1069, "MWD/LWD", &Record::mwdLwd},
        {1060, "Depth Logged", &Record::depthLogged},
        {1061, "Scale", &Record::scaleText},
        {1062, "Hole.T", &Record::holeT},
        {1063, "G.R", &Record::gr},
        {1064, "M.W", &Record::mw},
        {1065, "P.V", &Record::pv},
        {1066, "Lost.W", &Record::lostW},
        {1067, "Spud Date", &Record::spudDate},
    };
    return kEdits;
}

// These two edits sit beside the axis boxes, not in the left column, so they are kept out of
// HeaderEdits and SingleTextIds appends them.
constexpr int kIdProbeNumber = 1014;
constexpr int kIdInterval = 1024;

}  // namespace

// Covers the edits that hold one text each. The hole and casing tables are left to EditTexts,
// since their fields are arrays.
std::vector<std::pair<int, std::string Record::*>> CPrintSetDlg::SingleTextIds()
{
    std::vector<std::pair<int, std::string Record::*>> ids;
    for (const LabelledEdit& edit : HeaderEdits())
        ids.emplace_back(edit.id, edit.text);
    ids.emplace_back(kIdProbeNumber, &Record::probeNumber);
    ids.emplace_back(kIdInterval, &Record::interval);
    return ids;
}

// The ids jump from 1023 to 1027 after the first row, so they are listed instead of being computed
// from the row number.
const std::array<CPrintSetDlg::TableRowIds, Record::kRows>& CPrintSetDlg::HoleRowIds()
{
    static constexpr std::array<TableRowIds, Record::kRows> kIds = {
        {{1021, 1022, 1023}, {1027, 1028, 1029}, {1030, 1031, 1032}, {1033, 1034, 1035}, {1036, 1037, 1038},
         {1039, 1040, 1041}}};
    return kIds;
}

const std::array<CPrintSetDlg::TableRowIds, Record::kRows>& CPrintSetDlg::CasingRowIds()
{
    static constexpr std::array<TableRowIds, Record::kRows> kIds = {
        {{1042, 1043, 1044}, {1045, 1046, 1047}, {1048, 1049, 1050}, {1051, 1052, 1053}, {1054, 1055, 1056},
         {1057, 1058, 1059}}};
    return kIds;
}

// Falls back to the table as parent when none is given. The table is not owned and may be null;
// the later uses test for that.
CPrintSetDlg::CPrintSetDlg(CTessalyListView* table, QWidget* parent)
    : QDialog(parent ? parent : table), m_table(table)
{
    setObjectName(QStringLiteral("CPrintSetDlg"));
    setProperty("dialogId", kDialogId);
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    // "MS Shell Dlg" 8, drawn in Liberation Sans; Chinese in Noto CJK.
    QFont font;
    font.setFamilies({QStringLiteral("MS Shell Dlg"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(8);
    setFont(font);
    // Only the two numbers are taken over here. They remain in m_data if the settings file cannot
    // be read and no list entry is chosen; the texts and axes are set in OnInitDialog.
    const GammaPrintSettingsRecord& settings = FrameVariables(this).GammaPrintSettings;
    m_data.range = settings.range;
    m_data.scale = settings.scale;
    CreateControls();
}

void CPrintSetDlg::CreateControls()
{
    // Left: the header edits.
    auto* header = new QFormLayout;
    for (const LabelledEdit& edit : HeaderEdits())
        header->addRow(QString::fromUtf8(edit.label), NewEdit(this, edit.id));

    // Right: the hole record over the casing record.
    const auto recordTable = [this](const char* title, const char* sizeHead,
                                    const std::array<TableRowIds, Record::kRows>& rows) {
        auto* box = new QGroupBox(QString::fromUtf8(title), this);
        auto* grid = new QGridLayout(box);
        grid->addWidget(new QLabel(QString::fromUtf8(sizeHead), box), 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("From  m"), box), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("To  m"), box), 0, 2);
        // Grid row 0 holds the heads, so record row 0 goes to grid row 1 and the sixth record row
        // to grid row 6.
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const int row = static_cast<int>(r) + 1;
            grid->addWidget(NewEdit(box, rows[r].size), row, 0);
            grid->addWidget(NewEdit(box, rows[r].from), row, 1);
            grid->addWidget(NewEdit(box, rows[r].to), row, 2);
        }
        return box;
    };
    auto* tables = new QVBoxLayout;
    tables->addWidget(recordTable("井眼尺寸记录", "井眼尺寸 mm", HoleRowIds()));
    tables->addWidget(recordTable("套管尺寸记录", "套管尺寸 mm", CasingRowIds()));

    // Bottom: the X-axis box with the LAS curves and the range, the Y-axis box with the scale,
    // the interval and the probe number.
    const auto radio = [](QWidget* box, const char* text, int id) {
        auto* button = new QRadioButton(QString::fromUtf8(text), box);
        button->setObjectName(IdName(id));
        return button;
    };
    const auto check = [](QWidget* box, const char* text, int id) {
        auto* button = new QCheckBox(QString::fromUtf8(text), box);
        button->setObjectName(IdName(id));
        return button;
    };
    auto* xBox = new QGroupBox(QStringLiteral("X-axis"), this);
    auto* xGrid = new QGridLayout(xBox);
    // The group ids 0 and 1 are the same numbers that DoDataExchange stores in xAxis: 0 for
    // natural gamma, 1 for azimuthal. The Y-axis group does the same with MD and TVD.
    auto* xGroup = new QButtonGroup(xBox);
    xGroup->addButton(radio(xBox, "自然伽马API", kIdXNatural), 0);
    xGroup->addButton(radio(xBox, "方位伽马API", kIdXAzimuthal), 1);
    xGrid->addWidget(xGroup->button(0), 0, 0);
    xGrid->addWidget(xGroup->button(1), 0, 1);
    xGrid->addWidget(check(xBox, "Gamma", kIdLasGamma), 1, 0);
    xGrid->addWidget(check(xBox, "H/L Gm", kIdLasHighLow), 1, 1);
    xGrid->addWidget(check(xBox, "L/R Gm", kIdLasLeftRight), 1, 2);
    xGrid->addWidget(check(xBox, "SR", 1072), 2, 0);
    xGrid->addWidget(check(xBox, "MR", 1073), 2, 1);
    xGrid->addWidget(check(xBox, "DR", 1074), 2, 2);
    // The list stays empty until OnInitDialog, which refills it each time the dialog is opened
    // through DoModal.
    m_range = new QComboBox(xBox);
    m_range->setObjectName(IdName(kIdRange));
    m_range->setEditable(true);
    xGrid->addWidget(new QLabel(QString::fromUtf8("量程Range"), xBox), 3, 0);
    xGrid->addWidget(m_range, 3, 1, 1, 2);

    auto* yBox = new QGroupBox(QStringLiteral("Y-axis"), this);
    auto* yGrid = new QGridLayout(yBox);
    auto* yGroup = new QButtonGroup(yBox);
    yGroup->addButton(radio(yBox, "MD", kIdYMd), 0);
    yGroup->addButton(radio(yBox, "TVD", kIdYTvd), 1);
    yGrid->addWidget(yGroup->button(0), 0, 0);
    yGrid->addWidget(yGroup->button(1), 0, 1);
    m_scale = new QComboBox(yBox);
    m_scale->setObjectName(IdName(kIdScale));
    m_scale->setEditable(true);
    yGrid->addWidget(new QLabel(QString::fromUtf8("比例Scale"), yBox), 1, 0);
    yGrid->addWidget(m_scale, 1, 1);

    auto* side = new QFormLayout;
    side->addRow(QString::fromUtf8("插值间隔"), NewEdit(this, kIdInterval));
    side->addRow(QString::fromUtf8("探管编号"), NewEdit(this, kIdProbeNumber));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(xBox);
    bottom->addWidget(yBox);
    bottom->addLayout(side);

    // The right edge: "LAS", "取消", "确定", one above the other.
    auto* buttons = new QVBoxLayout;
    // The order here is the order from top to bottom. Id 1 confirms and id 2 cancels, as connected
    // below.
    const std::pair<int, const char*> buttonTexts[] = {{kIdLas, "LAS"}, {2, "取消"}, {1, "确定"}};
    for (const auto& [id, text] : buttonTexts) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(IdName(id));
        buttons->addWidget(button);
    }
    buttons->addStretch();
    // Button finds its control by name, so this and the connections have to follow the loop that
    // creates and names them.
    Button(1)->setDefault(true);
    connect(Button(1), &QPushButton::clicked, this, &CPrintSetDlg::OnOK);
    connect(Button(2), &QPushButton::clicked, this, &QDialog::reject);
    connect(Button(kIdLas), &QPushButton::clicked, this, &CPrintSetDlg::OnExportLas);

    auto* upper = new QHBoxLayout;
    upper->addLayout(header, 1);
    upper->addLayout(tables, 1);
    auto* main = new QVBoxLayout;
    main->addLayout(upper);
    main->addLayout(bottom);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(main, 1);
    layout->addLayout(buttons);
    // 451 x 355 dialog units of the dialog's font.
    const QFontMetrics metrics(font());
    // A horizontal dialog unit is a quarter of the average character width and a vertical one an
    // eighth of the font height. With a width of 6 and a height of 13 this gives 676 by 576
    // pixels. Multiplying before dividing keeps the integer rounding to less than a pixel.
    resize(451 * metrics.averageCharWidth() / 4, 355 * metrics.height() / 8);
}

// Gives null if no edit has this id. EditTexts passes the result on and DoDataExchange uses it
// without a check, so each id in the tables above needs its control.
QLineEdit* CPrintSetDlg::Edit(int id) const
{
    return findChild<QLineEdit*>(IdName(id));
}

QRadioButton* CPrintSetDlg::Radio(int id) const
{
    return findChild<QRadioButton*>(IdName(id));
}

QCheckBox* CPrintSetDlg::Check(int id) const
{
    return findChild<QCheckBox*>(IdName(id));
}

QPushButton* CPrintSetDlg::Button(int id) const
{
    return findChild<QPushButton*>(IdName(id));
}

// Pairs each edit with its text in m_data, 24 single ones and 36 table cells, 60 in all. Loading
// and saving both go through this list, so a field cannot be shown but forgotten on the way back.
// The pointers lead into this dialog's m_data and must not outlive it.
std::vector<std::pair<QLineEdit*, std::string*>> CPrintSetDlg::EditTexts()
{
    std::vector<std::pair<QLineEdit*, std::string*>> edits;
    for (const auto& [id, member] : SingleTextIds())
        edits.emplace_back(Edit(id), &(m_data.*member));
    for (std::size_t r = 0; r < Record::kRows; ++r) {
        edits.emplace_back(Edit(HoleRowIds()[r].size), &m_data.holeSize[r]);
        edits.emplace_back(Edit(HoleRowIds()[r].from), &m_data.holeFrom[r]);
        edits.emplace_back(Edit(HoleRowIds()[r].to), &m_data.holeTo[r]);
        edits.emplace_back(Edit(CasingRowIds()[r].size), &m_data.casingSize[r]);
        edits.emplace_back(Edit(CasingRowIds()[r].from), &m_data.casingFrom[r]);
        edits.emplace_back(Edit(CasingRowIds()[r].to), &m_data.casingTo[r]);
    }
    return edits;
}

// True reads the controls into m_data, false shows m_data in the controls. Range, scale and the
// LAS check boxes are not handled here; OnInitDialog, OnOK and OnExportLas deal with them.
void CPrintSetDlg::DoDataExchange(bool saveAndValidate)
{
    for (const auto& [edit, text] : EditTexts()) {
        if (saveAndValidate)
            *text = edit->text().toStdString();
        else
            edit->setText(platform::QtText(*text));
    }
    // In each id pair the position is the stored value, so the ids must stay in the order 0, 1.
    const std::pair<int32_t*, std::array<int, 2>> groups[] = {{&m_data.xAxis, {kIdXNatural, kIdXAzimuthal}},
                                                              {&m_data.yAxis, {kIdYMd, kIdYTvd}}};
    for (const auto& [value, ids] : groups) {
        // Reading gives 1 or 0 for the checked button and -1 if neither is checked.
        if (saveAndValidate) {
            *value = Radio(ids[1])->isChecked() ? 1 : Radio(ids[0])->isChecked() ? 0 : -1;
        } else {
            // A value that names no button checks none.
            for (int b = 0; b < 2; ++b) {
                QRadioButton* button = Radio(ids[static_cast<std::size_t>(b)]);
                button->setAutoExclusive(false);
                button->setChecked(*value == b);
                button->setAutoExclusive(true);
            }
        }
    }
}

int CPrintSetDlg::DoModal()
{
    // Has to come before exec, which blocks until the dialog closes.
    OnInitDialog();
    return exec();
}

// Works in two passes. The first sets a plain state from m_data with no range or scale chosen,
// which is what remains if the file cannot be read; the second replaces it with the file's values.
bool CPrintSetDlg::OnInitDialog()
{
    DoDataExchange(false);
    m_scale->clear();
    // OnOK uses the chosen index to look up PrintScales(), and the ranges below work likewise with
    // PrintRanges(). The entries must therefore stay in the order of those lists.
    for (const char* item : {"1:100", "1:200", "1:500"})
        m_scale->addItem(QString::fromLatin1(item));
    m_range->clear();
    for (const char* item : {"100", "150", "300", "500", "800", "1000"})
        m_range->addItem(QString::fromLatin1(item));
    // Qt selects the first entry when items are added to an empty combo box. Without this reset,
    // OK would store the first scale and range though nobody had picked them.
    m_scale->setCurrentIndex(-1);
    m_range->setCurrentIndex(-1);
    // The LAS choices are not part of the settings, so these three are ticked again at each
    // opening.
    for (int id : {kIdLasGamma, kIdLasHighLow, kIdLasLeftRight})
        Check(id)->setChecked(true);

    // A file that cannot be read counts as missing.
    GammaPrintSettingsRecord& settings = FrameVariables(this).GammaPrintSettings;
    // The file is read straight into the frame's record, not into m_data. A successful read
    // therefore takes effect at once and stays even if the dialog is cancelled.
    if (!curves::ReadPrintSettings(curves::kPrintSettingsPath, settings))
        return true;
    // Only a blank text is filled in, so one entered by the user is kept. The text is made from
    // the measured depths of the first and last table rows: with 120 rows these are rows 0 and
    // 119.
    if (settings.depthLogged.empty()) {
        const int last = m_table ? m_table->RowCount() - 1 : -1;
        // Row -1 stands for no table or no rows and gives an empty text, so neither case touches
        // the table.
        const auto md = [this](int row) {
            return row >= 0 ? m_table->CellText(row, curves::kColMd).toStdString() : std::string();
        };
        settings.depthLogged = curves::DepthLoggedText(md(last >= 0 ? 0 : -1), md(last));
    }
    // Runs before the numbers are copied and turned into list indexes, so that m_data and the
    // lists get the validated values.
    curves::ValidateRangeAndScale(settings);
    m_data.range = settings.range;
    m_data.scale = settings.scale;
    m_data.xAxis = settings.xAxis;
    m_data.yAxis = settings.yAxis;
    m_range->setCurrentIndex(curves::PrintRangeIndex(m_data.range));
    m_scale->setCurrentIndex(curves::PrintScaleIndex(m_data.scale));
    // Derived from the number each time, which replaces whatever scale text the file held, so the
    // printed text and the scale agree.
    settings.scaleText = curves::ScaleText(settings.scale);
    // Both calls list the texts in the same order, so entry t is the same field in each record.
    // Only texts are copied this way; the four numbers were assigned above.
    const auto from = curves::PrintTextsInFileOrder(std::as_const(settings));
    const auto to = curves::PrintTextsInFileOrder(m_data);
    for (std::size_t t = 0; t < from.size(); ++t)
        *to[t] = *from[t];
    // Shows the loaded values; the exchange at the top ran before the file was read.
    DoDataExchange(false);
    return true;
}

void CPrintSetDlg::OnOK()
{
    DoDataExchange(true);
    // An index of -1 means nothing was chosen and keeps the scale already in m_data. The upper
    // bound guards the lookup if the combo box has more entries than the list. The range follows
    // the same rule.
    if (const int scale = m_scale->currentIndex(); scale >= 0 && scale < static_cast<int>(curves::PrintScales().size()))
        m_data.scale = curves::PrintScales()[static_cast<std::size_t>(scale)];
    if (const int range = m_range->currentIndex(); range >= 0 && range < static_cast<int>(curves::PrintRanges().size()))
        m_data.range = curves::PrintRanges()[static_cast<std::size_t>(range)];

    // A text the file cannot hold refuses the whole save; nothing changes.
    if (!curves::EncodeGbkLines(curves::PrintSettingsLines(m_data))) {
        platform::MessageBox(kNotEncodableText, kCaption, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        // The dialog stays open with the inputs in place so the text can be corrected. The check
        // stands before the assignment below because the frame's record must not take what the
        // file cannot store.
        return;
    }
    GammaPrintSettingsRecord& settings = FrameVariables(this).GammaPrintSettings;
    // Assigned before writing, so the next print uses the new values even when the file cannot be
    // written.
    settings = m_data;
    std::string error;
    if (curves::WritePrintSettings(curves::kPrintSettingsPath, settings, &error) !=
        curves::LineWriteResult::Written) {
        // The settings hold for this run.
        platform::MessageBox(kNotSavedText, kCaption, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
    }
    // Reached after a failed write too; of the two warnings only the encoding one keeps the dialog
    // open.
    accept();
}

void CPrintSetDlg::OnExportLas()
{
    // Checked before anything is read from the dialog, so a failure ends the export with m_data
    // unchanged. Without a table there are no cells to check and the export goes on.
    if (m_table != nullptr && !TypedCellsRead(m_table->Model(), curves::kGammaInterpolatedColumns))
        return;
    // The export uses what is in the edits now, saved or not.
    DoDataExchange(true);
    curves::LasExportRequest request;
    curves::LasSettings& las = request.settings;
    las.company = m_data.company;
    las.well = m_data.well;
    las.field = m_data.field;
    las.location = m_data.location;
    las.country = m_data.country;
    las.interval = m_data.interval;
    las.yAxis = m_data.yAxis;
    las.gamma = Check(kIdLasGamma)->isChecked();
    las.highLow = Check(kIdLasHighLow)->isChecked();
    las.leftRight = Check(kIdLasLeftRight)->isChecked();
    las.date = m_clock();
    // This is the well name in the frame's record, while las.well is the one in the edit. They
    // differ if the user has typed a new name without pressing OK.
    request.savedWell = FrameVariables(this).GammaPrintSettings.well;

    curves::LasTable table;
    // Without a table the LasTable keeps its default state and is still passed to ExportLas.
    if (m_table != nullptr) {
        const CCellTableModel& model = m_table->Model();
        table.rows = static_cast<std::size_t>(model.RowCount());
        // Cells are fetched on demand instead of being copied beforehand. The lambda holds the
        // model by reference, which works because ExportLas is called before this function
        // returns.
        table.cell = [&model](std::size_t row, curves::LasColumn column, std::string& text) {
            // Indexed by the numeric value of LasColumn, so the entries must follow the order of
            // that enum. A value added there needs an entry here, or the lookup runs past the end.
            static constexpr int kColumnOf[] = {curves::kColMd,   curves::kColTvd,  curves::kColTotal, curves::kColUp,
                                                curves::kColDown, curves::kColLeft, curves::kColRight};
            text = model.Utf8Text(static_cast<int>(row), kColumnOf[static_cast<int>(column)]);
        };
    }
    // The box covers just this status; the dialog stays open after the export whatever the result.
    if (curves::ExportLas(request, table).status == curves::LasExportStatus::NotEncodable)
        platform::MessageBox(kNotEncodableText, kCaption, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
}

}  // namespace tessaly
