#pragma once
// The curve editor's program-wide data that several windows share: the gamma print vector, the
// trajectory stations and the gamma print settings. Each exists, empty, before the main window
// and lives until the program ends.

#include "shared/gamma_plot_point.h"
#include "shared/survey_station.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One point of the gamma curves of the tables, tracks and printing.
using GmPlotRecord = GammaPlotPoint;

// Rebuilt when the print settings are confirmed; read by the printing.
extern std::vector<GmPlotRecord> g_gammaPrintRecords;
// Rebuilt by the trajectory reader; read by the gamma table's true-vertical-depth command.
extern std::vector<SurveyStation> g_surveyStations;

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

extern GammaPrintSettingsRecord GammaPrintSettings;

// All sixty texts empty (the numbers get their start values from the printing view).
void InitGammaPrintSettings();
// Releases the texts at exit.
void DestroyGammaPrintSettings();
