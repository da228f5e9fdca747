// The dial pane's print commands.
#include "displays/pelorin_view.h"

#include "displays/gamma_print.h"

void CPelorinView::OnFilePrint() {}

void CPelorinView::OnFilePrintPreview() {}

intptr_t CPelorinView::OnPrintPreviewRequest(QWidget* owner)
{
    m_previewOwner = owner;
    return 1;
}
