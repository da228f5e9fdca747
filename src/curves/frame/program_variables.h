#pragma once
// The curve editor's variables that several windows share: the gamma print vector, the
// trajectory stations and the gamma print settings. The main frame owns the one set (reached
// through CMainFrame::Variables(), or FrameVariables from a window inside it); each starts empty
// with the frame and lives as long as it.

#include "shared/gamma_plot_point.h"
#include "shared/survey_station.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One point of the gamma curves of the tables, tracks and printing.
using GmPlotRecord = GammaPlotPoint;

// The one set of gamma print settings, fields in their declared order.
struct GammaPrintSettingsRecord {
    static constexpr std::size_t kRows = 6;

    float range = 0.0f;  // gamma full scale, API
    float scale = 0.0f;  // depth scale 1 : scale
    int32_t xAxis = 0;   // 0 natural gamma, 1 azimuthal gamma
    int32_t yAxis = 0;   // 0 measured depth, 1 true vertical depth
    // The sixty texts, UTF-8.
    std::string well, rig, probeNumber, company, field, location, country;
    std::string refCoordinates, geoCoordinates, surfaceCoordinates, backgroundCoordinates;
    std::string toRotaryTable, groundLevel, geologist, mwdLwd, depthLogged, scaleText;
    std::string holeT, gr, mw, pv, lostW, spudDate;
    std::array<std::string, kRows> holeSize, holeFrom, holeTo;
    std::array<std::string, kRows> casingSize, casingFrom, casingTo;
    std::string interval;
};

namespace tessaly {

struct ProgramVariables {
    // Rebuilt when the print settings are confirmed; read by the printing.
    std::vector<GmPlotRecord> gammaPrintRecords;
    // Rebuilt by the trajectory reader; read by the gamma table's true-vertical-depth command.
    std::vector<SurveyStation> surveyStations;
    // The one set of gamma print settings: the sixty texts empty, the four numbers given their
    // start values by the printing view (CTessalisView::SetStartValues) as the frame builds it.
    GammaPrintSettingsRecord GammaPrintSettings;
};

}  // namespace tessaly
