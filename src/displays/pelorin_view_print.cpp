// The dial pane's print commands; the job itself is CGammaLogPrint's.
#include "displays/pelorin_view.h"

#include "displays/gamma_print.h"

void CPelorinView::OnFilePrint()
{
    Printing().FilePrint(true);
}

void CPelorinView::OnFilePrintPreview()
{
    Printing().FilePrintPreview();
}

intptr_t CPelorinView::OnPrintPreviewRequest(QWidget* owner)
{
    m_previewOwner = owner;
    Printing().SetPreviewOwner(owner);
    OnFilePrintPreview();
    return 1;
}
