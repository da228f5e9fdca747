#pragma once

#include "curves/tracks/curve_pane.h"

#include <QPainter>

#include <cstdint>

namespace tessaly {

// The title strip above the tracks: names, colours and ranges of their curves and the depth
// axis in use.
class TitleView : public CCurvePane, public CPlotPane {
    Q_OBJECT
public:
    explicit TitleView(QWidget* parent = nullptr);
    using CCurvePane::Target;

    intptr_t OnGmDataReady(const messages::GammaCurveSnapshot& records, const platform::Message& m);
    intptr_t OnResDataReady(const messages::ResPlotSnapshot& records, const platform::Message& m);
    void OnDraw(QPainter& painter);
    void DrawGmTitle(QPainter& painter, const QRect& client);
    void DrawResTitle(QPainter& painter, const QRect& client);

    // The full scales the strip shows, as the last data messages set them.
    int32_t GammaScale() const { return m_gammaScale; }
    int32_t ResScale() const { return m_resScale; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int32_t m_gammaScale = 100;
    int32_t m_resScale = 100;
};

}  // namespace tessaly
