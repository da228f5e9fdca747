#pragma once
// Printing and print preview of the gamma log of the dial pane.

class CMainFrame;
class CPelorinView;

class CGammaLogPrint {
public:
    explicit CGammaLogPrint(CPelorinView& view) : m_view(view) {}

    CPelorinView& View() const { return m_view; }

private:
    CPelorinView& m_view;
};

// The File print commands (57606, 57607, 57609) reach the dial pane's printing.
void InstallPrintCommands(CMainFrame& frame, CPelorinView& view);
