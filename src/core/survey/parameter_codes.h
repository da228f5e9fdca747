#pragma once
// ParameterCode: the one-byte code of a telemetry parameter, shared by the coding table, the
// decoded values and the hand-off to Wits. Names are UTF-8 and exactly the texts the user sees.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The named codes, each with its display name. Plain bytes, so they compare and assign directly
// with the code byte of a coding-table entry, a decoded value or a window message. Every other
// code (1..15, 39..49, 56..207, 238..255) has no name.
namespace param_code {
// Directional probe.
inline constexpr uint8_t kInclination = 16;       // "井斜"
inline constexpr uint8_t kAzimuth = 17;           // "方位"
inline constexpr uint8_t kToolface = 18;          // "工具面": either kind; a decoded value reports 19 or 20
inline constexpr uint8_t kGravityToolface = 19;   // "重力工具面"
inline constexpr uint8_t kMagneticToolface = 20;  // "磁性工具面"
inline constexpr uint8_t kMagneticDip = 21;       // "地磁倾角"
inline constexpr uint8_t kProbeTemperature = 22;  // "探管温度"
inline constexpr uint8_t kBatteryVoltage = 23;    // "电池电压"
inline constexpr uint8_t kReferenceValue = 24;    // "参考值" (not offered)
// Accelerometer and magnetometer components and totals.
inline constexpr uint8_t kGravityX = 25;       // "Gx"
inline constexpr uint8_t kGravityY = 26;       // "Gy"
inline constexpr uint8_t kGravityZ = 27;       // "Gz"
inline constexpr uint8_t kMagneticX = 28;      // "Mx"
inline constexpr uint8_t kMagneticY = 29;      // "My"
inline constexpr uint8_t kMagneticZ = 30;      // "Mz"
inline constexpr uint8_t kGravityTotal = 31;   // "GT"
inline constexpr uint8_t kMagneticTotal = 32;  // "MT", total magnetic field
// The second set of sensor components (not offered).
inline constexpr uint8_t kSecondGravityX = 33;   // "gx"
inline constexpr uint8_t kSecondGravityY = 34;   // "gy"
inline constexpr uint8_t kSecondGravityZ = 35;   // "gz"
inline constexpr uint8_t kSecondMagneticX = 36;  // "mx"
inline constexpr uint8_t kSecondMagneticY = 37;  // "my"
inline constexpr uint8_t kSecondMagneticZ = 38;  // "mz"
// Gamma probe.
inline constexpr uint8_t kGammaTotal = 50;         // "GAMMA"
inline constexpr uint8_t kGammaUp = 51;            // "上GAMMA"
inline constexpr uint8_t kGammaDown = 52;          // "下GAMMA"
inline constexpr uint8_t kGammaLeft = 53;          // "左GAMMA"
inline constexpr uint8_t kGammaRight = 54;         // "右GAMMA"
inline constexpr uint8_t kAzimuthalGammaZip = 55;  // "方位伽马ZIP"
// LWD channels, 208..237: carried as raw symbols, converted by the LWD library.
inline constexpr uint8_t kLwdGammaAverage = 208;  // "GRA"
inline constexpr uint8_t kLwdGammaUp = 209;       // "GR_U"
inline constexpr uint8_t kLwdGammaRight = 210;    // "GR_R"
inline constexpr uint8_t kLwdGammaDown = 211;     // "GR_D"
inline constexpr uint8_t kLwdGammaLeft = 212;     // "GR_L"
inline constexpr uint8_t kLwdResShallow = 213;       // "RS_RT"
inline constexpr uint8_t kLwdResShallowUp = 214;     // "RSU_RT"
inline constexpr uint8_t kLwdResShallowDown = 215;   // "RSD_RT"
inline constexpr uint8_t kLwdResShallowLeft = 216;   // "RSL_RT"
inline constexpr uint8_t kLwdResShallowRight = 217;  // "RSR_RT"
inline constexpr uint8_t kLwdResMedium = 218;        // "RM_RT"
inline constexpr uint8_t kLwdResMediumUp = 219;      // "RMU_RT"
inline constexpr uint8_t kLwdResMediumDown = 220;    // "RMD_RT"
inline constexpr uint8_t kLwdResMediumLeft = 221;    // "RML_RT"
inline constexpr uint8_t kLwdResMediumRight = 222;   // "RMR_RT"
inline constexpr uint8_t kLwdResDeep = 223;          // "RD_RT"
inline constexpr uint8_t kLwdResDeepUp = 224;        // "RDU_RT"
inline constexpr uint8_t kLwdResDeepDown = 225;      // "RDD_RT"
inline constexpr uint8_t kLwdResDeepLeft = 226;      // "RDL_RT"
inline constexpr uint8_t kLwdResDeepRight = 227;     // "RDR_RT"
inline constexpr uint8_t kLwdResNormal = 228;        // "R_RT", seven channels R1..R7
inline constexpr uint8_t kLwdResBoundary = 229;      // "AR_RT", seven channels AR1..AR7
inline constexpr uint8_t kLwdResImage = 230;         // "RIMAG", eight channels
inline constexpr uint8_t kLwdRitStr = 231;           // "RIT_STR"
inline constexpr uint8_t kLwdResGammaAverage = 232;  // "GA_RT", the resistivity tool's gamma
inline constexpr uint8_t kLwdResGammaUp = 233;       // "GU_RT"
inline constexpr uint8_t kLwdResGammaDown = 234;     // "GD_RT"
inline constexpr uint8_t kLwdResGammaLeft = 235;     // "GL_RT"
inline constexpr uint8_t kLwdResGammaRight = 236;    // "GR_RT"
inline constexpr uint8_t kLwdGammaImage = 237;       // "GIMAG", eight channels
}  // namespace param_code

// The name of a code; "" for 0 and every code without a name.
std::string ParamCodeToName(uint8_t code);
// The exact inverse (case-sensitive, whole text): "" gives 0, any text that names no code 255.
uint8_t ParamNameToCode(std::string_view name);

// The 52 names the coding-table dialog offers, in its order.
inline constexpr int kOfferedParamCount = 52;
const std::array<std::string_view, kOfferedParamCount>& OfferedParamNames();
// The position of a name in the offered list; 255 for a name that is not offered.
uint8_t ParamNameToComboIndex(std::string_view name);
// The name at a position of the offered list; "" outside 0..51.
std::string ComboIndexToParamName(int index);
