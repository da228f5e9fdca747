#pragma once
// Printing and print preview of the gamma log of the dial pane: the print job's steps on a
// QPrinter, the page loop both share, and the File commands that start them. The page itself is
// laid out by displays/gamma_print_layout.h; this side only measures texts and paints.

#include "displays/gamma_print_layout.h"

#include <QPointer>

#include <memory>

class CMainFrame;
class CPelorinView;
class QPainter;
class QPrinter;
class QWidget;

class CGammaLogPrint {
public:
    static constexpr int kPrintSetupCommand = 57606;
    static constexpr int kPrintCommand = 57607;
    static constexpr int kPrintDirectCommand = 57608;
    static constexpr int kPrintPreviewCommand = 57609;
    static constexpr const char* kLogoResource = ":/displays/logo_353.png";

    // Gives the print header its start values.
    explicit CGammaLogPrint(CPelorinView& view);
    ~CGammaLogPrint();
    CGammaLogPrint(const CGammaLogPrint&) = delete;
    CGammaLogPrint& operator=(const CGammaLogPrint&) = delete;

    CPelorinView& View() const { return m_view; }
    // The printer of every job; the set-up's and the print dialog's choices stay with it.
    QPrinter& Printer();

    // ---- The job's steps
    // Printing asks with the print dialog (false: cancelled); a preview asks nothing.
    bool OnPreparePrinting(bool preview);
    // The job's depth range into the view's print range; the page count
    // (0 for a refused job, which leaves the view's depths alone).
    int OnBeginPrinting(const QPrinter& printer);
    // The depth range and pages of the frame's printPoints at the printer's measures (or its
    // refusal).
    gamma_print::PrintJobRange JobRange(const QPrinter& printer) const;
    // Page (from 1) on painter, whose origin is the printable area's top-left.
    void OnPrint(QPainter& painter, const QPrinter& printer, int page);
    void OnEndPrinting() {}
    // The page loop on printer, print and preview alike; false when the printer cannot start.
    bool PrintDocument(QPrinter& printer);

    // ---- Commands
    // With the print dialog (57607) or without (57608).
    void FilePrint(bool withDialog = true);
    // The preview (57609); when it ends the dialog that asked for it is shown again.
    void FilePrintPreview();
    void FilePrintSetup();
    void OnEndPrintPreview();
    // The dialog a preview request came from (kept for every later preview).
    void SetPreviewOwner(QWidget* owner) { m_previewOwner = owner; }

    // Pages of the last job begun.
    int LastPageCount() const { return m_pages; }

    static gamma_print::PrintMeasures Measures(const QPrinter& printer);
    static void PaintPage(QPainter& painter, const displays::PrintPageLayout& page);

private:
    ProgramVariables& Variables() const;

    CPelorinView& m_view;
    std::unique_ptr<QPrinter> m_printer;
    QPointer<QWidget> m_previewOwner;
    gamma_print::PrintJobRange m_range;
    int m_pages = 1;
};

// The File print commands (57606 set-up, 57607 print, 57608 print at once, 57609 preview) reach
// the dial pane's printing.
void InstallPrintCommands(CMainFrame& frame, CPelorinView& view);
