#pragma once
// A splitter whose bars the user cannot drag: the pane sizes are set only by the program, as
// ideal sizes that RecalcLayout applies. Panes are separated by the usual 7-pixel gap until
// HideBars narrows it to 1 pixel.

#include <QSplitter>

#include <vector>

class CQorSplitterWnd : public QSplitter {
    Q_OBJECT

public:
    static constexpr int kDefaultGap = 7;
    static constexpr int kHiddenGap = 1;

    explicit CQorSplitterWnd(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Gap between panes 1 pixel.
    void HideBars();
    // The ideal size (pixels, not below 0) of a pane; applied by RecalcLayout.
    void SetIdealSize(int index, int size);
    int IdealSize(int index) const;
    // Applies the ideal sizes of all panes.
    void RecalcLayout();

protected:
    QSplitterHandle* createHandle() override;

private:
    std::vector<int> m_ideal;
};
