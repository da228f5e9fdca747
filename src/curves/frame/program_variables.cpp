/*
 * Holds the shared print and survey variables, and clears the settings' texts alike on init and on
 * destroy.
 */
#include "curves/frame/program_variables.h"

#include <utility>

std::vector<GmPlotRecord> g_gammaPrintRecords;
std::vector<SurveyStation> g_surveyStations;
GammaPrintSettingsRecord GammaPrintSettings;

namespace {

// Fresh texts (their memory handed back), the four numbers kept.
void ReplaceTexts()
{
    // A new record starts with empty texts, so only the numbers need copying.
    GammaPrintSettingsRecord fresh;
    fresh.range = GammaPrintSettings.range;
    fresh.scale = GammaPrintSettings.scale;
    fresh.xAxis = GammaPrintSettings.xAxis;
    fresh.yAxis = GammaPrintSettings.yAxis;
    GammaPrintSettings = std::move(fresh);
}

}  // namespace

void InitGammaPrintSettings()
{
    ReplaceTexts();
}

void DestroyGammaPrintSettings()
{
    ReplaceTexts();
}
