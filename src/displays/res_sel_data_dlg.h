#pragma once
// Dialog 395 "电阻率数据显示选择": which channel columns the resistivity list shows. The 34 boxes
// mirror the flags of "Save/ResDataSel.ini"; each showing starts from the file, "保存" writes
// the boxes and has the owner apply them, "关闭" drops the changes.

#include "shared/res_display_selection.h"

#include <QDialog>

#include <array>
#include <filesystem>
#include <functional>

class QCheckBox;
class QGroupBox;
class QPushButton;

inline constexpr char kResSelectionPath[] = "Save/ResDataSel.ini";

class CResSelDataDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 395;
    static constexpr int kIdSave = 1;   // IDOK, the default button
    static constexpr int kIdClose = 2;  // IDCANCEL

    // The box identifier of each flag, in flag order.
    static const std::array<int, ResDisplaySelection::kFlagCount>& BoxIds();

    explicit CResSelDataDlg(QWidget* parent = nullptr);
    ~CResSelDataDlg() override;

    // Runs after a save took the boxes' flags (the owner applies them to its columns).
    void SetSavedHandler(std::function<void()> handler) { m_onSaved = std::move(handler); }

    // The flags as last loaded or saved (not the boxes).
    const ResDisplaySelection& Selection() const { return m_selection; }

    // Reads the flags from the file, or sets the default selection and creates the file when it
    // is missing. The boxes are left alone.
    void LoadSelection();
    // Loads the selection and sets every box from its flag.
    bool OnInitDialog();
    // Shows the dialog modally without a nested event loop; each showing starts from the file.
    void ShowModal();

    // "保存" / Enter: the boxes' flags are written (a vanished file is written anew) and applied;
    // the dialog stays open. A failed write changes nothing and says why.
    void OnSave();
    // An "ALL" box (its identifier): its five channel boxes follow its new state.
    void OnGroupAll(int allId);

    // The box of an identifier (1215..1248), nullptr for any other.
    QCheckBox* Box(int id) const;
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* CloseButton() const { return m_close; }

    // Dialog units of the template to pixels of the dialog's font.
    QRect MapDialogRect(int x, int y, int width, int height) const;

private:
    void CreateControls();

    ResDisplaySelection m_selection;
    std::array<QCheckBox*, ResDisplaySelection::kFlagCount> m_boxes{};
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    std::function<void()> m_onSaved;
    int m_baseX = 6;  // dialog base units of the font
    int m_baseY = 13;
};
