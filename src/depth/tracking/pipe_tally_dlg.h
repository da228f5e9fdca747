#pragma once
// The pipe tally window ("钻具表", dialog 341): the joints in the order they go into the hole,
// their string lengths and kelly-down depths, the joint being drilled in teal. The depth dialog
// makes it once, hidden, and shows it on its button; Escape and the close box hide it. The
// table on screen is the working copy: "Save/pipelist.ini" changes only on "保存".

#include "depth/tracking/pipe_tally_file.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

class CEditListCtrl;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace depth {
class DepthTracker;
}

class CPipeListDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 341;
    static constexpr const char* kCaption = "钻具表";
    static constexpr int kTable = 1119;
    static constexpr int kAutoCorrect = 1093;      // "自动修正井深"
    static constexpr int kStartLengthEdit = 1117;  // "钻具起始长度(米)"
    static constexpr int kToleranceEdit = 1118;    // "调用误差"
    static constexpr int kComputeButton = 1120;    // "计算"
    static constexpr int kDeleteAllButton = 1121;  // "全部删除"
    static constexpr int kSaveButton = 3;          // "保存"
    // The file keeps cells of 10 UTF-16 units, so the editor stops there.
    static constexpr int kCellLimit = 10;

    // The depth dialog's fields (hole depth, kelly length, start length, auto-correct) are read
    // and written through the tracker.
    CPipeListDlg(depth::DepthTracker& depth, QWidget* parent, std::filesystem::path path = depth::kPipeTallyPath);
    ~CPipeListDlg() override;

    // Called by the depth dialog.
    bool MatchTallyDepth(float* correction, float* holeDepth, float currentHoleDepth);
    void HighlightCurrentPipe();
    void LoadPipeList();

    // Inserts an empty row (at the end for -1 or past the end) and renumbers from it.
    void InsertRow(int position);
    void OnCompute();
    void OnSave();
    void OnDeleteAll();
    // Redraws the rows: the table's delegate draws the current row white on teal.
    void OnCustomDraw();

    float Tolerance() const { return m_tolerance; }
    // The row being drilled, -1 none. It moves with its row when rows are inserted or deleted
    // above it and stays through a reload.
    int CurrentRow() const { return m_currentRow.isValid() ? m_currentRow.row() : -1; }
    CEditListCtrl* Table() const { return m_table; }
    QLineEdit* StartLengthEdit() const { return m_startEdit; }
    QLineEdit* ToleranceEdit() const { return m_toleranceEdit; }
    QCheckBox* AutoCorrectBox() const { return m_autoCorrectBox; }

private:
    void OnInitDialog();
    // Appends the file's rows (column 0 numbered) to the table.
    void AppendRows(const depth::PipeTallyFile& file);
    // Reads the file when it exists; a read failure is shown and gives nothing.
    std::optional<depth::PipeTallyFile> ReadFile(bool* exists);
    std::vector<float> KellyDownDepths() const;
    void Renumber(int fromRow);
    void SetCurrentRow(int row);
    // A strict number from an edit, or the refusal shown, the focus put there and nothing.
    std::optional<float> NumberIn(QLineEdit* edit);

    depth::DepthTracker& m_depth;
    std::filesystem::path m_path;
    CEditListCtrl* m_table = nullptr;
    QCheckBox* m_autoCorrectBox = nullptr;
    QLineEdit* m_startEdit = nullptr;
    QLineEdit* m_toleranceEdit = nullptr;
    float m_tolerance = depth::PipeTallyFile::kDefaultTolerance;
    QPersistentModelIndex m_currentRow;
};
