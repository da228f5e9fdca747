// Feeds arbitrary bytes to the job-file and path.dat readers: they must never read past the end,
// allocate by an untrusted count, change what they report unchanged, or give back a job that
// does not write out as the bytes it came from.

#include "core/survey/job_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);

    PulseModeRecord record;
    record.roleE = 0xA5;  // a mark that only a taken record can clear
    CorrectionSettings settings;
    settings.settleTime = 0x5A5A5A5A;
    const PulseModeRecord recordBefore = record;
    const CorrectionSettings settingsBefore = settings;

    switch (ParseJobFile(bytes, record, settings)) {
    case JobParse::TooShort:
        if (size >= PulseModeRecord::kSize || !(record == recordBefore) || !(settings == settingsBefore))
            std::abort();
        break;
    case JobParse::RecordOnly:
        if (size < PulseModeRecord::kSize || size >= kJobFileSize || std::memcmp(&settings, &settingsBefore, sizeof settings) != 0)
            std::abort();
        if (std::memcmp(PulseModeRecordBytes(record).data(), data, PulseModeRecord::kSize) != 0)
            std::abort();
        break;
    case JobParse::RecordAndSettings:
        if (size < kJobFileSize || std::memcmp(JobFileBytes(record, settings).data(), data, kJobFileSize) != 0)
            std::abort();
        break;
    }

    if (const std::optional<std::string> path = ParsePathDat(bytes)) {
        // A path taken from the file writes back as the same units.
        const std::optional<std::vector<uint8_t>> again = PathDatBytes(*path);
        if (!again || again->size() > size || std::memcmp(again->data(), data, again->size()) != 0)
            std::abort();
    }
    return 0;
}
