#pragma once
// The seven panes of the curve editor's frame. Each is its own class so that the tracks, the
// title strip, the two tables and the printing view can grow in place; they reach each other
// only through the frame's pane pointers (ParentFrame).

#include "curves/gamma_log_print.h"
#include "platform/message_target.h"

#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include <cstdint>
#include <memory>

class CCurveOptionDlg;
class CResSelDataDlg;

namespace tessaly {
class CMainFrame;

// The frame a pane lives in, nullptr outside one.
CMainFrame* ParentFrame(const QWidget* pane);

// What every pane has: a message target for the frame's direct messages, the focus for F6, and
// the editor's background.
class CCurvePane : public QWidget {
    Q_OBJECT
public:
    explicit CCurvePane(const char* className, QWidget* parent = nullptr);
    platform::MessageTarget& Target() { return m_target; }

protected:
    void paintEvent(QPaintEvent* e) override;
    platform::MessageTarget m_target;
};

// A pane that draws a table's plot vector: the tracks and the title strip. It keeps no copy:
// the vector is the table's, read again whenever the pane paints.
class CPlotPane : public CCurvePane {
    Q_OBJECT
public:
    explicit CPlotPane(const char* className, QWidget* parent = nullptr);
    // The address of the last plot vector received, and from which message.
    uintptr_t PlotVector() const { return m_plotVector; }
    uint32_t PlotMessage() const { return m_plotMessage; }
    int PlotMessageCount() const { return m_plotCount; }

private:
    uintptr_t m_plotVector = 0;
    uint32_t m_plotMessage = 0;
    int m_plotCount = 0;
};

class TitleView : public CPlotPane {
    Q_OBJECT
public:
    explicit TitleView(QWidget* parent = nullptr) : CPlotPane("TitleView", parent) {}
};

class CTessalyView1 : public CPlotPane {
    Q_OBJECT
public:
    explicit CTessalyView1(QWidget* parent = nullptr) : CPlotPane("CTessalyView1", parent) {}

    // 0: the gamma curves against measured depth, 1: against true vertical depth.
    int32_t m_yAxis = 0;
};

class TessalyView2 : public CPlotPane {
    Q_OBJECT
public:
    explicit TessalyView2(QWidget* parent = nullptr) : CPlotPane("TessalyView2", parent) {}
};

class TessalyView3 : public CPlotPane {
    Q_OBJECT
public:
    explicit TessalyView3(QWidget* parent = nullptr) : CPlotPane("TessalyView3", parent) {}
};

// The resistivity data table; it owns the channel selection and plot options dialogs.
class CResCurveListView : public CCurvePane {
    Q_OBJECT
public:
    explicit CResCurveListView(QWidget* parent = nullptr);
    ~CResCurveListView() override;

    // Sets the channel columns' widths from the selection; there are no columns yet.
    void ApplyColumnVisibility();
    int ColumnVisibilityApplied() const { return m_applied; }

    CResSelDataDlg& SelectionDialog() { return *m_selDlg; }
    CCurveOptionDlg& CurveOptionDialog() { return *m_curveOptionDlg; }

private:
    CResSelDataDlg* m_selDlg = nullptr;
    CCurveOptionDlg* m_curveOptionDlg = nullptr;
    int m_applied = 0;
};

// The top-right view, which prints the gamma log; the File menu's print commands always reach it.
class CTessalisView : public CCurvePane {
    Q_OBJECT
public:
    static constexpr const char* kHeaderPicture = ":/curves/header_picture.png";

    // Gives the gamma print settings' numbers their start values.
    explicit CTessalisView(QWidget* parent = nullptr);
    ~CTessalisView() override;

    // File 57607 / Ctrl+P, 57609 / Ctrl+D and 57606 "打印设置(&R)...".
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintSetup();

    // ---- The job's steps, print and preview alike
    // Printing asks with the print dialog (false: cancelled); a preview asks nothing.
    bool OnPreparePrinting(bool preview);
    // The depth range of g_gammaPrintRecords at the printer's measures; the last page.
    int OnBeginPrinting(const QPrinter& printer);
    // Page (from 1: the well header) on painter, in device pixels from the printable area's corner.
    void OnPrint(QPainter& painter, const QPrinter& printer, int page);
    void OnEndPrinting() {}
    // The one page loop of print and preview; false when the printer cannot start.
    bool PrintDocument(QPrinter& printer);

    static gamma_print::PrintMeasures Measures(const QPrinter& printer);
    static void PaintPage(QPainter& painter, const curves::LogPage& page);

    int PrintRequests() const { return m_printRequests; }
    int PreviewRequests() const { return m_previewRequests; }
    int MinDepth() const { return m_minDepth; }
    int MaxDepth() const { return m_maxDepth; }
    int LastPage() const { return m_job.lastPage; }
    // The printer of every job; the set-up's and the print dialog's choices stay with it.
    QPrinter& Printer() { return *m_printer; }

protected:
    // On screen: the name of the current layout.
    void paintEvent(QPaintEvent* e) override;

private:
    std::unique_ptr<QPrinter> m_printer;
    curves::GammaPrintJob m_job;
    int m_minDepth = 0;
    int m_maxDepth = 0;
    int m_printRequests = 0;
    int m_previewRequests = 0;
};

}  // namespace tessaly
