#pragma once
// Dialog 321 "轨迹计算": the trajectory table "Save/trace.trg" read-only in an eight-column list,
// and the stations built from it (the frame's surveyStations) for the gamma table's true vertical
// depths.
// A missing file keeps the stations; a damaged one lists its complete rows and keeps them too.

#include "shared/survey_station.h"

#include <QDialog>

class QTableWidget;

namespace tessaly {

class CTraceDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 321;
    static constexpr int kIdList = 1001;
    static constexpr char kTracePath[] = "Save/trace.trg";
    static constexpr char kCaption[] = "轨迹读取";
    static constexpr char kMissingText[] = "未找到轨迹文件！";
    static constexpr char kDamagedText[] = "轨迹文件已损坏！";

    explicit CTraceDlg(QWidget* parent = nullptr);

    // Reads the file into the list, then runs the dialog modally (closed by its close box or
    // Escape).
    int DoModal();
    void OnInitDialog();
    // Fills the list from the file and, when it was read whole, the stations.
    void LoadTrace();
    // The frame's surveyStations from the rows listed.
    void BuildStationVector();

    QTableWidget* List() const { return m_list; }

private:
    QTableWidget* m_list = nullptr;
    TraceTable m_rows;
};

}  // namespace tessaly
