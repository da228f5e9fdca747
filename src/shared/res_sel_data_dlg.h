#pragma once
// Dialog 395 "电阻率数据显示选择": which resistivity channel columns a list shows. The 34 boxes
// mirror the flags of a ResDisplaySelection, which the owner's store keeps (where and by which
// rules is the owner's business); each showing starts from the store, "保存" has the store keep
// the boxes and the owner apply them, "关闭" drops the changes.

#include "shared/res_display_selection.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QPushButton;

class CResSelDataDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 395;
    static constexpr int kIdSave = 1;   // IDOK, the default button
    static constexpr int kIdClose = 2;  // IDCANCEL

    // The box identifier of each flag, in flag order.
    static const std::array<int, ResDisplaySelection::kFlagCount>& BoxIds();

    // A store without load leaves the flags as they are; one without save keeps every choice.
    explicit CResSelDataDlg(ResSelectionStore store, QWidget* parent = nullptr);
    ~CResSelDataDlg() override;

    // Runs after a save took the boxes' flags (the owner applies them to its columns).
    void SetSavedHandler(std::function<void()> handler) { m_onSaved = std::move(handler); }

    // The flags as last loaded or saved (not the boxes).
    const ResDisplaySelection& Selection() const { return m_selection; }

    // Has the store fill the flags. The boxes are left alone.
    void LoadSelection();
    // Loads the selection and sets every box from its flag.
    bool OnInitDialog();
    // Shows the dialog modally without a nested event loop; each showing starts from the store.
    void ShowModal();

    // "保存" / Enter: the store keeps the boxes' flags, which become the selection and are
    // applied; the dialog stays open. A save the store refuses changes nothing (the store says
    // why).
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

    ResSelectionStore m_store;
    ResDisplaySelection m_selection;
    std::array<QCheckBox*, ResDisplaySelection::kFlagCount> m_boxes{};
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    std::function<void()> m_onSaved;
    int m_baseX = 6;  // dialog base units of the font
    int m_baseY = 13;
};
