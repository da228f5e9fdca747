#pragma once
// The curve editor's About box and its icons (our own artwork, drawn here). In namespace
// tessaly: the main program has a CAboutDlg of its own.

#include <QDialog>
#include <QIcon>

namespace tessaly {

// Icon 338: the About box's picture and the window icon.
inline constexpr int kIdIconAbout = 338;
QIcon ProgramIcon();

// Dialog 100 "关于 Tessaly": the icon, "Tessaly V1.3.0", one further line and "确定".
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr char kVersionText[] = "Tessaly V1.3.0";
    static constexpr char kFurtherText[] = "随钻伽马与电阻率曲线编辑、绘图";
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tessaly
