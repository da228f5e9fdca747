// The gamma and resistivity curve panels of the dial pane and their scrolling.
#include "displays/pelorin_view.h"

#include "displays/gamma_log.h"

#include <QPainter>
#include <QScrollBar>

intptr_t CPelorinView::OnGammaRecords(const std::vector<GammaPlotPoint>* curve)
{
    m_pGammaCurve = curve;
    return curve && !curve->empty() ? 1 : 0;
}

intptr_t CPelorinView::OnResistivityRecords(const std::vector<ResDepthRecord>* plot)
{
    m_pResPlot = plot;
    return plot && !plot->empty() ? 1 : 0;
}

void CPelorinView::OnVScroll(int, int) {}
void CPelorinView::OnScrollBarAction(int) {}
void CPelorinView::DrawGammaPanel(QPainter&, const QRectF&) const {}
void CPelorinView::DrawResPanel(QPainter&, const QRectF&) const {}
void CPelorinView::DrawGammaHeader(QPainter&, const QRectF&) const {}
void CPelorinView::DrawGammaCurves(QPainter&, const QRectF&) const {}
void CPelorinView::DrawResHeader(QPainter&, const QRectF&) const {}
void CPelorinView::DrawResCurves(QPainter&, const QRectF&) const {}
void CPelorinView::PlaceScrollBar(const QRectF&) const {}
