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
    s.winchIndex = m_state.winchIndex;
    s.hookloadIndex = m_state.hookloadIndex;
    s.hookScale = m_state.hookScale;
    s.hookOffset = m_state.hookOffset;
    s.weightPerMetre = m_state.weightPerMetre;
    s.hookloadConstant = m_state.hookloadConstant;
    s.startLength = m_state.startLength;
    s.kellyLength = m_state.kellyLength;
    s.referenceDepth = m_state.referenceDepth;
    s.slipsThreshold = m_state.slipsThreshold;
    s.blockZero = m_state.blockZero;
    s.holeDepth = m_state.holeDepth;
    s.recordInterval = m_state.recordInterval;
    s.autoCorrect = static_cast<uint8_t>(m_state.autoCorrect);
    return s;
}

void DepthTracker::ApplySettings(const DepthSettings& s)
{
    m_state.winchIndex = s.winchIndex;
    m_state.hookloadIndex = s.hookloadIndex;
    m_state.hookScale = s.hookScale;
    m_state.hookOffset = s.hookOffset;
    m_state.weightPerMetre = s.weightPerMetre;
    m_state.hookloadConstant = s.hookloadConstant;
    m_state.startLength = s.startLength;
    m_state.kellyLength = s.kellyLength;
    m_state.referenceDepth = s.referenceDepth;
    m_state.slipsThreshold = s.slipsThreshold;
    m_state.blockZero = s.blockZero;
    m_state.holeDepth = s.holeDepth;
    m_state.recordInterval = s.recordInterval;
    m_state.autoCorrect = s.autoCorrect;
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
        m_state.winchIndex = settings.winchIndex;
        const WinchCalibrationFile::LoadResult winch = LoadCalibration(m_state.winchIndex);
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
    m_state.lastLoggedDepth = m_state.holeDepth;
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
