#pragma once
// "解码记录": every decoded value recorded in "Save/decode.log", one row per record in file order.
// The user corrects a value or a precision in place (one positioned write of that record),
// clears the file, and exports the list to a workbook or the file to text. Each showing reads the
// file afresh and keeps no file open; the list is dropped when the dialog closes.

#include "displays/code_log_texts.h"
#include "displays/decoded_value_conversion.h"
#include "platform/message_target.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CListCell;
class CMainFrame;
class QPushButton;
class QTableView;
struct CellEditDone;

// The rows of the list, texts made once when the file is read (the file can hold hours of
// values, so the view asks only for what it shows).
class CCodeLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void SetRows(std::vector<displays::code_log::RowTexts> rows);
    void Clear();
    const displays::code_log::RowTexts& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    // UTF-8 text of a cell; empty outside the rows.
    std::string Text(int row, int column) const;
    void SetText(int row, int column, std::string text);

private:
    std::vector<displays::code_log::RowTexts> m_rows;
};

class CCodeLogDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 316;
    static constexpr int kCommandId = 32846;           // "数据记录" > "解码数据记录"
    static constexpr int IDC_LIST = 1041;              // "list1041"
    static constexpr int IDC_EXPORT_EXCEL = 1208;      // "button1208" "导出EXCEL"
    static constexpr int IDC_EXPORT_DATA = 1157;       // "button1157" "导出数据", the default button
    static constexpr int IDC_CLEAR_LOG = 1054;         // "button1054" "清空记录"
    // Template: 347 x 220 dialog units, "Microsoft Sans Serif" 10.
    static constexpr int kTemplateWidth = 347;
    static constexpr int kTemplateHeight = 220;
    // The editor opens this far right and down of the cell.
    static constexpr int kEditorOffset = 10;

    static constexpr const char* kTextFilter = "文本文件(*.txt)|*.txt||";
    static constexpr const char* kTextExtension = "txt";
    static constexpr const char* kClearQuestion = "继续操作将会删除解码记录，是否继续？";
    static constexpr const char* kWarningCaption = "警告！";
    static constexpr const char* kEmptyLogText = "解码记录为空！";
    static constexpr const char* kNoLogFileText = "未找到记录文件";
    static constexpr const char* kSavedText = "保存成功";
    static constexpr const char* kNotNumberText = "请输入一个数字，记录未修改。";

    explicit CCodeLogDlg(QWidget* parent = nullptr);
    ~CCodeLogDlg() override;

    // The LWD conversion (TarvelDlg::CalVAR unless set) and the record file (Save/decode.log
    // relative to the current directory unless set).
    void SetConverter(displays::LwdConverter convert) { m_convert = std::move(convert); }
    void SetLogPath(std::filesystem::path path) { m_logPath = std::move(path); }
    const std::filesystem::path& LogPath() const { return m_logPath; }

    // Loads the list and runs the dialog modally.
    int DoModal();
    // The same without the modal loop: hides the editor and loads the list from the file (tests
    // call it, then show()).
    void OnInitDialog();

    // Handlers, as the window system drives them.
    void OnItemActivate(int row, int column);
    intptr_t OnCellEditDone(const CellEditDone& done);
    intptr_t OnCellPaste(const platform::Message& message);
    void OnClearLog();
    void ExportExcel();
    // "导出数据": the record file as text.
    void ExportData();

    QTableView* List() const { return m_list; }
    CCodeLogModel& Model() { return m_model; }
    CListCell* Editor() const { return m_editor; }
    platform::MessageTarget& Target() { return m_target; }
    int EditRow() const { return m_editRow; }
    int EditColumn() const { return m_editColumn; }
    // Maps a rectangle of the template (dialog units) to pixels of the dialog's font.
    QRect MapDialogRect(int x, int y, int width, int height) const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void LoadList();
    bool WriteEditedNumber(int row, int column, float number);

    displays::LwdConverter m_convert;
    std::filesystem::path m_logPath;
    CCodeLogModel m_model;
    platform::MessageTarget m_target;
    QTableView* m_list = nullptr;
    CListCell* m_editor = nullptr;
    QPushButton* m_exportExcel = nullptr;
    QPushButton* m_exportData = nullptr;
    QPushButton* m_clearLog = nullptr;
    int m_baseX = 1;
    int m_baseY = 1;
    int m_editRow = -1;
    int m_editColumn = -1;
};

// Registers "解码数据记录" (32846); the dialog lives as long as the frame (its child, object name
// "dialog316").
void InstallCodeLogDialog(CMainFrame& frame);
// The frame's decode record dialog; nullptr before InstallCodeLogDialog.
CCodeLogDlg* FindCodeLogDialog(CMainFrame& frame);
