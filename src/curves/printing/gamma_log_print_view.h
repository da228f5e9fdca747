#pragma once
// The top-right pane: the name of the current layout on screen, and the printed gamma log.

#include "curves/printing/gamma_log_print.h"
#include "curves/tracks/curve_pane.h"

#include <QPainter>
#include <QPrinter>

#include <memory>

namespace tessaly {

// The top-right view, which prints the gamma log; the File menu's print commands always reach it.
class CTessalisView : public CCurvePane {
    Q_OBJECT
public:
    static constexpr const char* kHeaderPicture = ":/curves/header_picture.png";

    explicit CTessalisView(QWidget* parent = nullptr);
    ~CTessalisView() override;
    // The start values of the gamma print settings' numbers, which the frame gives its settings
    // as it builds this view: range 300, scale 500, natural gamma, measured depth.
    static void SetStartValues(GammaPrintSettingsRecord& settings);

    // File 57607 / Ctrl+P, 57609 / Ctrl+D and 57606 "打印设置(&R)...".
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintSetup();

    // ---- The job's steps, print and preview alike
    // Printing asks with the print dialog (false: cancelled); a preview asks nothing.
    bool OnPreparePrinting(bool preview);
    // The depth range of the frame's gammaPrintRecords at the printer's measures; the last page
    // (0 for a refused job, which leaves the depths alone).
    int OnBeginPrinting(const QPrinter& printer);
    // The refusal box of a job that cannot be printed (a bad depth, too many pages): true then.
    bool JobRefused();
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
