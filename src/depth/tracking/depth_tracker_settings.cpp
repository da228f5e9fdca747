// The depth tracker's settings file "Save/depth.ini": its fields in and out, the load and the
// save, and the hold on a file that could not be read.

#include "depth/tracking/depth_tracker.h"

#include "platform/file_io.h"

namespace depth {

std::string SettingsUnreadText(const std::filesystem::path& path, const std::string& reason)
{
    return "深度设置文件 \"" + path.string() + "\" 读取失败（" + reason +
           "），未载入其中的设置；读取成功或按“应用”之前不会改写该文件";
}

DepthSettings DepthTracker::CurrentSettings() const
{
    DepthSettings s;
    s.winchIndex = m_winchIndex;
    s.hookloadIndex = m_hookloadIndex;
    s.hookScale = m_hookScale;
    s.hookOffset = m_hookOffset;
    s.weightPerMetre = m_weightPerMetre;
    s.hookloadConstant = m_hookloadConstant;
    s.startLength = m_startLength;
    s.kellyLength = m_kellyLength;
    s.referenceDepth = m_referenceDepth;
    s.slipsThreshold = m_slipsThreshold;
    s.blockZero = m_blockZero;
    s.holeDepth = m_holeDepth;
    s.recordInterval = m_recordInterval;
    s.autoCorrect = static_cast<uint8_t>(m_autoCorrect);
    return s;
}

void DepthTracker::ApplySettings(const DepthSettings& s)
{
    m_winchIndex = s.winchIndex;
    m_hookloadIndex = s.hookloadIndex;
    m_hookScale = s.hookScale;
    m_hookOffset = s.hookOffset;
    m_weightPerMetre = s.weightPerMetre;
    m_hookloadConstant = s.hookloadConstant;
    m_startLength = s.startLength;
    m_kellyLength = s.kellyLength;
    m_referenceDepth = s.referenceDepth;
    m_slipsThreshold = s.slipsThreshold;
    m_blockZero = s.blockZero;
    m_holeDepth = s.holeDepth;
    m_recordInterval = s.recordInterval;
    m_autoCorrect = s.autoCorrect;
}

DepthResult DepthTracker::LoadDepthSettings()
{
    DepthResult result;
    if (platform::FileExists(m_paths.settings)) {
        std::string error;
        const auto bytes = m_readSettings(m_paths.settings, &error);
        if (!bytes) {
            // The command ends here: the fields stay as they are, and the file with them.
            m_settingsSaveHeld = true;
            result.failures.push_back({m_paths.settings, {}, SettingsUnreadText(m_paths.settings, error)});
            return result;
        }
        // Over the current values: a short file fills only the fields it holds.
        DepthSettings settings = CurrentSettings();
        settings.Read(*bytes);
        // The drawworks index is read first and its record loaded at once (with the index as it
        // stands when the file does not even hold that field).
        m_winchIndex = settings.winchIndex;
        const WinchCalibrationFile::LoadResult winch = LoadCalibration(m_winchIndex);
        if (!winch.error.empty())
            result.failures.push_back({m_paths.winch, {}, winch.error});
        if (winch.damage)
            result.failures.push_back({m_paths.winch, WinchDamagedText(m_paths.winch), *winch.damage});
        ApplySettings(settings);
    } else {
        // The defaults; the drum model stays as it is.
        const DepthSettings defaults;
        ApplySettings(defaults);
    }
    m_settingsSaveHeld = false;
    RecomputeHookload();
    m_lastLoggedDepth = m_holeDepth;
    return result;
}

std::optional<FileFailure> DepthTracker::SaveDepthSettings()
{
    if (m_settingsSaveHeld)
        return std::nullopt;
    DepthSettings settings = CurrentSettings();
    settings.coefficients = m_host.Coefficients();
    const std::vector<uint8_t> bytes = settings.Write();
    std::string error;
    // Whole or not at all: a short file would read back as defaults (hole depth 1000).
    if (!platform::AtomicWriteFile(m_paths.settings, bytes, &error))
        return FileFailure{m_paths.settings, kSettingsFailureText, error};
    return std::nullopt;
}

}  // namespace depth
