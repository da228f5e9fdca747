#pragma once
// The main program's variables that windows of several services share: the trajectory stations
// and the gamma print's header and points. The main frame owns the one set (reached through
// CMainFrame::Variables()); each starts empty with the frame and lives as long as it.

#include "shared/gamma_plot_point.h"
#include "shared/survey_station.h"

#include <cstdint>
#include <string>
#include <vector>

// The print header of the gamma log, changed only by the print settings dialog.
struct PrintHeader {
    float grFullScale = 0.0f;  // API at the right edge of the gamma track
    float depthScale = 0.0f;   // N of the depth scale 1 : N
    int32_t xAxisKind = 0;     // 0 gamma in API; kept for the settings dialog, not read here
    int32_t depthKind = 0;     // 0 measured depth, 1 true vertical depth
    std::string wellNumber;
    std::string crewNumber;
    std::string probeNumber;
};

struct ProgramVariables {
    // The stations of the trajectory table as last loaded, calculated or saved (MD, inclination,
    // azimuth, TVD, east, north from the cells; no increments). Only the trajectory dialog's
    // BuildStationVector writes it; the gamma memory history reads TVD from it.
    std::vector<SurveyStation> surveyStations;
    // The numbers get their start values when the dial pane's printing is set up
    // (displays::SetPrintHeaderDefaults).
    PrintHeader PrintHeaderSettings;
    // What the gamma log prints, in table order; empty: one blank page. Filled by the gamma
    // memory history's print command.
    std::vector<GammaPlotPoint> printPoints;
};
