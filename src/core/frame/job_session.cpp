/*
 * Manages the current job: which file it lives in, how it is resumed, created, opened and saved,
 * and which settings follow from it. The pulse record stays in the pressure pipeline and the
 * correction settings in the bias dialog, so this class reads and writes them there. OnStartup
 * either resumes the job named in path.dat or has the user choose a new one, and only then resets
 * the run state and opens the port. Jobs are read into copies, and a new one is written to disk
 * before memory changes, so a failure leaves the current job standing.
 */
#include "core/frame/job_session.h"

#include "core/devices/device_replies.h"
#include "core/frame/frame_shell.h"
#include "core/frame/main_frame.h"
#include "core/frame/rig_line.h"
#include "core/survey/job_file.h"
#include "core/telemetry/pressure_pipeline.h"
#include "core/windows/bias_set_dlg.h"
#include "platform/qt_text.h"
#include "platform/byte_io.h"
#include "platform/file_error_text.h"
#include "platform/file_io.h"
#include "platform/prompts.h"
#include "platform/sqlite_database.h"
#include "shared/message_ids.h"

#include <QDebug>

#include <system_error>

JobSession::JobSession(CMainFrame& frame) : m_frame(frame), m_biasDlg(std::make_unique<CBiasSetDlg>(&frame))
{
    // A file that is too large is only noted at this point; OnStartup shows the message.
    ReadGammaCoefficients();
}

JobSession::~JobSession() = default;

const PulseModeRecord& JobSession::JobRecord() const
{
    return m_frame.Pipeline().JobTable();
}

void JobSession::SetJobRecord(const PulseModeRecord& record)
{
    m_frame.Pipeline().SetJobTable(record);
}

const CorrectionSettings& JobSession::JobSettings() const
{
    return m_biasDlg->Settings();
}

// The dialog holds the settings, but the pipeline is handed the pump threshold and settle time
// separately, so new settings must be followed by ApplyJobSettings to take effect there.
void JobSession::SetJobSettings(const CorrectionSettings& settings)
{
    m_biasDlg->SetSettings(settings);
    ApplyJobSettings();
}

void JobSession::ApplyJobSettings()
{
    const CorrectionSettings& settings = m_biasDlg->Settings();
    m_frame.Pipeline().SetPumpSettings(settings.pumpThreshold, settings.settleTime);
}

void JobSession::SetCalibration(const ProbeCalibration& calibration, const CalibrationCoefficients& coefficients)
{
    m_probeCalibration = calibration;
    m_calibrationCoefficients = coefficients;
}

// ---- Gamma coefficients

void JobSession::ResetGammaCoefficients()
{
    m_coefficients = kDefaultGammaCoefficients;
}

void JobSession::ReadGammaCoefficients(const std::filesystem::path& file)
{
    // Defaults go in first, so each early return below leaves a complete set. A missing file is
    // normal and leaves no message.
    ResetGammaCoefficients();
    m_coefficientsRefusal.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return;
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    switch (platform::ReadWholeFileCapped(file, kDepthIniMaxBytes, &bytes, &size)) {
    case platform::CappedFileRead::Read: break;
    case platform::CappedFileRead::TooLarge:
        // Not the depth settings: the defaults stand, and the start-up says so.
        m_coefficientsRefusal = platform::FileTooLargeText(file, kDepthIniMaxBytes) + "\n伽马系数使用默认值。";
        return;
    case platform::CappedFileRead::Failed: return;  // unreadable: the defaults stand
    }
    GammaCoefficients& c = m_coefficients;
    // The order is that of the values in the file, four bytes each from kGammaCoefficientOffset
    // on. If ten bytes follow that offset, the first two values are read and the third, which
    // would end at byte 12, keeps its default with all after it.
    float* fields[] = {&c.envCoefficient,    &c.mudExtraCounts,     &c.gammaZeroLength, &c.dirZeroLength,
                       &c.nearBitZeroLength, &c.lwdGammaZeroLength, &c.lwdResZeroLength};
    std::size_t offset = kGammaCoefficientOffset;
    for (float* field : fields) {
        // A value the file's end cuts keeps its default.
        if (offset + 4 > bytes.size())
            break;
        *field = platform::LoadF32(bytes.data() + offset);
        offset += 4;
    }
}

// ---- Start-up and jobs

void JobSession::SetJobPath(const std::string& path)
{
    m_jobPath = path;
    m_frame.setWindowTitle(platform::QtText(path) + QStringLiteral(" - ") + QString::fromUtf8(CMainFrame::kTitle));
}

void JobSession::EndProgram()
{
    // Set before close() and checked by OnStartup, which must not go on to open the port once the
    // user has cancelled.
    m_endRequested = true;
    m_frame.close();
}

void JobSession::OnStartup()
{
    if (m_startupDone || m_endRequested)
        return;
    // Set before the first box, so a second call arriving while a box is open returns at once.
    m_startupDone = true;

    if (!m_coefficientsRefusal.empty())
        platform::MessageBox(m_coefficientsRefusal, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);

    bool resumed = false;
    std::string pathDatError;
    const std::optional<std::string> previous = ReadPathDat(kPathDatFile, &pathDatError);
    std::error_code ec;
    // A named file that is gone brings no question; the new-job dialog follows, after a warning
    // only when reading path.dat left an error text.
    if (previous && std::filesystem::is_regular_file(*previous, ec)) {
        const platform::BoxResult answer = platform::MessageBox(
            "是否要继续以前的工作？", "继续？", platform::BoxButtons::YesNo, platform::BoxIcon::Question);
        if (answer == platform::BoxResult::Yes) {
            // Copies are filled, starting from the current values, so a read that fails halfway
            // does not touch the job in memory.
            PulseModeRecord record = JobRecord();
            CorrectionSettings settings = JobSettings();
            std::string error;
            if (ReadJobFile(*previous, record, settings, &error)) {
                SetJobRecord(record);
                SetJobSettings(settings);
                SetJobPath(*previous);
                resumed = true;
            } else {
                // The new-job dialog comes next: the user must know that it starts afresh.
                ResumeFailedBox(error);
            }
        }
    } else if (!pathDatError.empty()) {
        ResumeFailedBox(pathDatError);
    }
    if (!resumed) {
        // Also reached when the user answers no. It returns either with a job written or with the
        // end requested.
        OnNewJobAtStartup();
        if (m_endRequested)
            return;
    }

    // The run state of a fresh start.
    m_frame.Shell().SetLayout(1);
    RigLine& line = m_frame.Line();
    line.ResetRunState();
    PressurePipeline& pipeline = m_frame.Pipeline();
    pipeline.OnBoxReply(boxreply::kAcquisitionAck, {}, runmode::kIdle);  // counter, pump state
    pipeline.ResetDecoder();
    m_dataFormat = 1;
    m_frame.Shell().ResetSwitches();
    SetJobRecord(JobRecord());  // W = byte 200
    CMainFrame::Post(m_frame.Windows().dialView, messages::WM_DATA_UPDATE, 0, 0);
    line.OpenPort(line.PortDialog().PortNumber());
    const WaveFileResult replayFile = pipeline.StartLastReplayFile();
    if (!replayFile)
        qDebug().noquote() << "Save/LastReplay.wfm not started:" << platform::QtText(replayFile.detail);
    m_frame.Shell().UpdateCommandStates();
}

namespace {

platform::FileDialogRequest JobFileDialog(bool save)
{
    return platform::FileDialogFor(save, JobSession::kJobFilter, "ini");
}

}  // namespace

void JobSession::ResumeFailedBox(const std::string& reason)
{
    platform::MessageBox("以前的工作无法继续：\n" + reason + "\n接下来将新建作业，新建后以前的记录将被删除。", {},
                         platform::BoxButtons::Ok, platform::BoxIcon::Warning);
}

void JobSession::OnNewJobAtStartup()
{
    // A job whose files cannot be written is not taken and nothing is deleted: the dialog comes
    // again until a job is written or the user cancels.
    for (;;) {
        const std::optional<std::string> chosen = platform::FileDialog(JobFileDialog(true));
        if (!chosen || chosen->empty()) {
            EndProgram();
            return;
        }
        if (StartNewJob(*chosen))
            break;
    }

    // One file that cannot be removed does not keep the others from being tried; the failure only
    // goes to the debug log.
    for (const char* log : {"Save/depth.log", "Save/depth2.log", "Save/gmdepth.log", "Save/resDepth.log",
                            "Save/decode.log", "Save/pipelist.ini", "Save/sxmsg.log"}) {
        std::string error;
        if (!platform::RemoveFile(log, &error))
            qDebug().noquote() << "not deleted:" << platform::QtText(error);
    }
    std::error_code ec;
    // The dialog reloads after the removal, so with the file gone it falls back to its defaults,
    // and the coefficients held here are reset to match. Without a depth.ini both are left as they
    // are.
    if (std::filesystem::exists(kDepthIniPath, ec)) {
        std::string error;
        if (!platform::RemoveFile(kDepthIniPath, &error))
            qDebug().noquote() << "not deleted:" << platform::QtText(error);
        if (FrameShell::DepthDialog* depth = m_frame.Shell().GetDepthDialog())
            depth->LoadDepthSettings();
        ResetGammaCoefficients();
    }
    const FrameShell::DisplayPanes& panes = m_frame.Shell().Panes();
    if (panes.clearGamma)
        panes.clearGamma();
    if (panes.clearResistivity)
        panes.clearResistivity();
    OpenDatabaseAndClearGamma();
}

bool JobSession::StartNewJob(const std::string& path)
{
    // The files come first: when they cannot be written, the function returns before record,
    // settings or path change.
    if (!WriteJob(path, DefaultPulseModeRecord(), CorrectionSettings{}))
        return false;
    SetJobRecord(DefaultPulseModeRecord());
    SetJobSettings(CorrectionSettings{});
    SetJobPath(path);
    return true;
}

void JobSession::OnFileNew()
{
    // Unlike the new job at start-up, this one deletes no logs and leaves the gamma table and the
    // display lists alone.
    const std::optional<std::string> chosen = platform::FileDialog(JobFileDialog(true));
    if (!chosen || chosen->empty())
        return;
    // One that cannot be written leaves the current job as it is.
    StartNewJob(*chosen);
}

void JobSession::OnFileOpen()
{
    const std::optional<std::string> chosen = platform::FileDialog(JobFileDialog(false));
    if (!chosen || chosen->empty())
        return;
    PulseModeRecord record = JobRecord();
    CorrectionSettings settings = JobSettings();
    std::string error;
    if (!ReadJobFile(*chosen, record, settings, &error)) {
        platform::MessageBox(error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
        return;
    }
    SetJobRecord(record);
    SetJobSettings(settings);
    SetJobPath(*chosen);
}

void JobSession::SaveJob()
{
    // The job stays in memory whatever the files did.
    WriteJob(m_jobPath, JobRecord(), JobSettings());
}

bool JobSession::WriteJob(const std::string& path, const PulseModeRecord& record, const CorrectionSettings& settings)
{
    // path.dat names only a job that was written.
    std::string error;
    // The short-circuit leaves path.dat untouched when the job file fails, and error holds the
    // text of whichever write failed.
    if (!WriteJobFile(path, record, settings, &error) || !WritePathDat(path, &error)) {
        platform::MessageBox("作业文件未能保存：\n" + error, {}, platform::BoxButtons::Ok, platform::BoxIcon::Error);
        return false;
    }
    return true;
}

void JobSession::OpenDatabaseAndClearGamma()
{
    std::error_code ec;
    if (!std::filesystem::exists(kDatabasePath, ec))
        return;
    std::string error;
    {
        platform::SqliteDatabase db;
        if (!db.OpenExisting(kDatabasePath, &error)) {
            db.Close();
            platform::MessageBox("数据库连接失败.\n错误信息：" + error, "       添加失败       ",
                                 platform::BoxButtons::Ok, platform::BoxIcon::Warning);
            return;
        }
        platform::SqliteStatement statement = db.Prepare("DELETE FROM Gamma", &error);
        const bool done = statement.IsValid() && statement.Run();
        // An invalid statement means that Prepare failed and was given error to fill; a statement
        // that failed while running has to be asked for its own text, and this before Finalize
        // ends it.
        if (!done && statement.IsValid())
            error = statement.Error();
        // The statement is finalized before the close, because SQLite does not fully close a
        // connection that still has open statements.
        statement.Finalize();
        db.Close();
        if (done)
            return;
    }
    // Shown once the database is closed.
    platform::MessageBox(error, "       初始化失败       ", platform::BoxButtons::Ok, platform::BoxIcon::Warning);
}
