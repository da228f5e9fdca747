#pragma once
// The job's seven correction settings, the last 28 bytes of the job file (offset 207):
//
//   207 float IMO   211 float DAO   215 float EMV       (degrees)
//   219 int32 pump on/off threshold, kPa                223 int32 pump settle time, blocks
//   227 int32 azimuth declination switch (1 on)         231 int32 toolface correction switch (1 on)

#include <cstddef>
#include <cstdint>

struct CorrectionSettings {
    static constexpr std::size_t kSize = 28;
    static constexpr std::size_t kJobFileOffset = 207;

    float imo = 0.0f;                 // "工具面修正(IMO)"
    float dao = 0.0f;                 // "工具面修正(DAO)"
    float emv = 0.0f;                 // "东磁偏角(EMV)"
    int32_t pumpThreshold = 2000;     // "开关泵压强门限", kPa
    int32_t settleTime = 5;           // "开关泵稳定时间", seconds (pressure blocks)
    int32_t azimuthDeclination = 1;   // "显示时对方位补偿磁偏角"
    int32_t toolfaceCorrection = 1;   // "显示时对工具面补偿系统误差"

    bool operator==(const CorrectionSettings&) const = default;
};
static_assert(sizeof(CorrectionSettings) == CorrectionSettings::kSize);

void WriteCorrectionSettings(const CorrectionSettings& settings, uint8_t* out28);
CorrectionSettings ReadCorrectionSettings(const uint8_t* in28);

// The toolface the displays show: NormalizeAngle360(toolface - (IMO + DAO)) when the toolface
// switch is 1, otherwise the toolface as decoded.
double CorrectedToolface(const CorrectionSettings& settings, double toolface);
// The azimuth the displays show and Wits gets: NormalizeAngle360(azimuth + EMV) when the
// declination switch is 1, otherwise the azimuth as decoded.
double CorrectedAzimuth(const CorrectionSettings& settings, double azimuth);
