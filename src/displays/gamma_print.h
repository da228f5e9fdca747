#pragma once
// Printing and print preview of the gamma log of the dial pane.

class CPelorinView;

class CGammaLogPrint {
public:
    explicit CGammaLogPrint(CPelorinView& view) : m_view(view) {}

    CPelorinView& View() const { return m_view; }

private:
    CPelorinView& m_view;
};
