#pragma once
// The job session: the program's start-up, the job file ("mwd配置文件", *.ini) with its coding
// table and correction settings, "Save/path.dat", the probe's calibration and data format, the
// gamma coefficients of "Save/depth.ini", and the database's Gamma table at a new job.

#include "core/survey/correction_settings.h"
#include "core/survey/pulse_mode_record.h"
#include "core/survey/survey_computation.h"
#include "shared/gamma_coefficients.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class CBiasSetDlg;
class CMainFrame;

class JobSession {
public:
    static constexpr const char* kJobFilter = "mwd配置文件(*.ini)|*.ini||";
    // Save/depth.ini: the seven gamma coefficients from this byte on.
    static constexpr std::size_t kGammaCoefficientOffset = 53;
    static constexpr const char* kDepthIniPath = "Save/depth.ini";
    // The whole of Save/depth.ini: its settings end with the seven coefficients.
    static constexpr std::size_t kDepthIniMaxBytes = kGammaCoefficientOffset + 7 * 4;
    static constexpr const char* kDatabasePath = "Data/GammaDecodeData.db";

    explicit JobSession(CMainFrame& frame);
    ~JobSession();
    JobSession(const JobSession&) = delete;
    JobSession& operator=(const JobSession&) = delete;

    // ---- Start-up

    // The previous job resumed or a new one chosen, then the run state of a fresh start and the
    // port opened. Once; nothing after the program was told to end.
    void OnStartup();
    void OnNewJobAtStartup();
    // The start-up step ran, or the program was told to end.
    bool StartupDone() const { return m_startupDone; }
    bool EndRequested() const { return m_endRequested; }

    // ---- The job

    void OnFileNew();
    void OnFileOpen();
    // Writes the job file and path.dat; a failure is shown.
    void SaveJob();
    void OpenDatabaseAndClearGamma();
    const std::string& JobPath() const { return m_jobPath; }
    // The job path and the frame's title.
    void SetJobPath(const std::string& path);
    const PulseModeRecord& JobRecord() const;
    // The job's table; the decoder's W follows it unless a replay is in force.
    void SetJobRecord(const PulseModeRecord& record);
    const CorrectionSettings& JobSettings() const;
    void SetJobSettings(const CorrectionSettings& settings);
    // The pump settings of the job's correction settings into the pipeline.
    void ApplyJobSettings();
    CBiasSetDlg& BiasDialog() { return *m_biasDlg; }

    // ---- Gamma coefficients: defaults, then Save/depth.ini when it can be read

    const GammaCoefficients& Coefficients() const { return m_coefficients; }
    void SetCoefficients(const GammaCoefficients& coefficients) { m_coefficients = coefficients; }
    void ResetGammaCoefficients();
    void ReadGammaCoefficients(const std::filesystem::path& file = kDepthIniPath);

    // ---- The probe

    int32_t DataFormat() const { return m_dataFormat; }
    void SetDataFormat(int32_t format) { m_dataFormat = format; }
    const ProbeCalibration& Calibration() const { return m_probeCalibration; }
    const CalibrationCoefficients& CalibrationCoeffs() const { return m_calibrationCoefficients; }
    void SetCalibration(const ProbeCalibration& calibration, const CalibrationCoefficients& coefficients);

private:
    void EndProgram();
    // The job file and path.dat for a job; false, after a box naming the file and the reason,
    // when either cannot be written.
    bool WriteJob(const std::string& path, const PulseModeRecord& record, const CorrectionSettings& settings);
    // A new job with the defaults at path, made current only once its files are written.
    bool StartNewJob(const std::string& path);
    void ResumeFailedBox(const std::string& reason);

    CMainFrame& m_frame;
    std::unique_ptr<CBiasSetDlg> m_biasDlg;
    std::string m_jobPath;
    GammaCoefficients m_coefficients = kDefaultGammaCoefficients;
    int32_t m_dataFormat = 1;
    ProbeCalibration m_probeCalibration{};
    CalibrationCoefficients m_calibrationCoefficients{};
    bool m_startupDone = false;
    bool m_endRequested = false;
    // Why Save/depth.ini was refused when the frame was made; shown at start-up.
    std::string m_coefficientsRefusal;
};
