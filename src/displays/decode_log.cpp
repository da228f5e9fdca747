/*
 * Reads the log of fixed-size decode records and appends to it, turning a failed append into a box
 * text and a count of failures in a row.
 */
#include "displays/decode_log.h"

#include <array>
#include <span>
#include <utility>

namespace displays {

WholeLogRead ReadDecodeLog(const std::filesystem::path& path)
{
    return ReadWholeLog(path, 0, _uPulseCode::kSize, kMaxDecodeLogRecords);
}

DecodeLog::DecodeLog(std::filesystem::path path) : m_log(std::move(path), 0, _uPulseCode::kSize) {}

DecodeLog::AppendResult DecodeLog::Append(const _uPulseCode& record)
{
    AppendResult result;
    const std::array<uint8_t, _uPulseCode::kSize> bytes = record.Bytes();
    if (m_log.Append(bytes, std::span<const uint8_t>{}, &result.error)) {
        m_failures = 0;
        result.ok = true;
        return result;
    }
    // Tested before the increment: three failures in a row give showBox true, false, false and
    // counts 1, 2, 3.
    result.showBox = m_failures == 0;
    result.failures = ++m_failures;
    result.boxText = "无法打开或创建解码记录文件 \"" + m_log.path().string() + "\"：" + result.error;
    return result;
}

}  // namespace displays
