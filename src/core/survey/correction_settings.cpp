/*
 * Moves the seven correction settings to and from their 28-byte block and applies them to angles
 * for display. The reader and writer must keep the same offsets, while the two angle functions
 * leave the stored settings and the decoded value unchanged.
 */
#include "core/survey/correction_settings.h"

#include "platform/byte_io.h"
#include "shared/utilities.h"

void WriteCorrectionSettings(const CorrectionSettings& settings, uint8_t* out28)
{
    // Offsets count from the block, not the file: 12 here is 219 in the job file.
    platform::StoreF32(out28 + 0, settings.imo);
    platform::StoreF32(out28 + 4, settings.dao);
    platform::StoreF32(out28 + 8, settings.emv);
    platform::StoreI32(out28 + 12, settings.pumpThreshold);
    platform::StoreI32(out28 + 16, settings.settleTime);
    platform::StoreI32(out28 + 20, settings.azimuthDeclination);
    platform::StoreI32(out28 + 24, settings.toolfaceCorrection);
}

CorrectionSettings ReadCorrectionSettings(const uint8_t* in28)
{
    CorrectionSettings settings;
    settings.imo = platform::LoadF32(in28 + 0);
    settings.dao = platform::LoadF32(in28 + 4);
    settings.emv = platform::LoadF32(in28 + 8);
    settings.pumpThreshold = platform::LoadI32(in28 + 12);
    settings.settleTime = platform::LoadI32(in28 + 16);
    settings.azimuthDeclination = platform::LoadI32(in28 + 20);
    settings.toolfaceCorrection = platform::LoadI32(in28 + 24);
    return settings;
}

double CorrectedToolface(const CorrectionSettings& settings, double toolface)
{
    // Only exactly 1 switches the correction on. With toolface 10, IMO 5 and DAO 7.5,
    // NormalizeAngle360 receives -2.5.
    if (settings.toolfaceCorrection != 1)
        return toolface;
    // The two corrections are summed as floats, as they are stored.
    const float correction = settings.imo + settings.dao;
    return NormalizeAngle360(toolface - static_cast<double>(correction));
}

double CorrectedAzimuth(const CorrectionSettings& settings, double azimuth)
{
    if (settings.azimuthDeclination != 1)
        return azimuth;
    // The declination is added, whereas the toolface corrections are subtracted.
    return NormalizeAngle360(azimuth + static_cast<double>(settings.emv));
}
