/*
 * Turns one steering frame into the texts of the edit boxes it sets. Byte 0 picks a constant field
 * table, and for A2 byte 1 picks among seven; each row is then read, scaled and formatted in table
 * order. The tables hold the layout, while the list of box identifiers at the end is kept
 * separately and must follow them.
 */
#include "displays/steering_frame.h"

#include "platform/text.h"

#include <array>
#include <cstdio>

namespace displays {
namespace {

enum class Read { Byte, BigEndian, SignedBigEndian, LittleEndian };  // the 16-bit ones from `at` on
enum class Shown { Int, Fixed1, Fixed0, Hex };

// One edit box a frame sets: which bytes it reads, the scale it applies and how it is written.
struct FieldSpec {
    int editId;
    // Counted from the start of the frame, type byte included. A 16-bit read also takes at + 1, so
    // both must lie below kSteeringFrameSize.
    std::size_t at;
    double scale = 1.0;
    Shown shown = Shown::Int;
    Read read = Read::Byte;
};

using FieldTable = std::span<const FieldSpec>;

// Members a row leaves out keep their defaults: {1207, 7, 25} is byte 7 times 25, shown as a whole
// number.
constexpr FieldSpec kRealtime[] = {  // A1, real-time steering data
    {1202, 1, 0.1, Shown::Fixed1, Read::BigEndian},
    {1203, 3, 1.5, Shown::Fixed1},
    {1204, 4, 0.5, Shown::Fixed1},
    {1205, 5, 0.5, Shown::Fixed1},
    {1206, 6, 0.5, Shown::Fixed1},
    {1207, 7, 25},
};
constexpr FieldSpec kSteeringMode[] = {{1212, 2}, {1213, 3}, {1214, 7}};
constexpr FieldSpec kHoldMode[] = {
    {1215, 2}, {1216, 3}, {1217, 4, 0.1, Shown::Fixed1, Read::BigEndian}, {1218, 6}, {1219, 7},
};
constexpr FieldSpec kReamingMode[] = {{1220, 2}, {1221, 7}};
constexpr FieldSpec kPowerSystem[] = {
    {1222, 2, 25}, {1223, 3}, {1224, 4, 0.1, Shown::Fixed1}, {1225, 5}, {1226, 6, 0.1, Shown::Fixed1}, {1227, 7},
};
constexpr FieldSpec kMotorDrives[] = {
    {1228, 2, 100}, {1229, 3, 0.1, Shown::Fixed1}, {1230, 4, 100},
    {1231, 5, 0.1, Shown::Fixed1}, {1232, 6, 100}, {1233, 7, 0.1, Shown::Fixed1},
};
constexpr FieldSpec kInclinationSurvey[] = {
    {1234, 2, 1, Shown::Int, Read::SignedBigEndian}, {1235, 4, 0.2, Shown::Fixed1}, {1236, 5}, {1237, 6}, {1238, 7},
};
constexpr FieldSpec kMainControl[] = {{1240, 2}, {1241, 3}, {1242, 4, 0.5, Shown::Fixed1}, {1243, 5}, {1244, 6}};
// A2: the status group in byte 1.
constexpr std::array<FieldTable, 7> kStatusGroups = {
    kSteeringMode, kHoldMode, kReamingMode, kPowerSystem, kMotorDrives, kInclinationSurvey, kMainControl,
};
constexpr FieldSpec kMwdStatus[] = {  // A3; little-endian, unlike A1
    {1245, 1, 0.1, Shown::Fixed0, Read::LittleEndian},
    {1246, 3, 0.1, Shown::Fixed0, Read::LittleEndian},
    {1247, 5},
    {1248, 6, 1, Shown::Hex},
};

int RawValue(const uint8_t* b, const FieldSpec& field)
{
    const std::size_t i = field.at;
    switch (field.read) {
    case Read::Byte: return b[i];
    case Read::BigEndian: return b[i] * 256 + b[i + 1];
    // The cast to int16_t brings in the sign: bytes FF 38 give 65336, read as -200.
    case Read::SignedBigEndian: return static_cast<int16_t>(static_cast<uint16_t>(b[i] << 8 | b[i + 1]));
    case Read::LittleEndian: return b[i] + b[i + 1] * 256;
    }
    return 0;
}

SteeringField Decode(const uint8_t* b, const FieldSpec& field)
{
    const int raw = RawValue(b, field);
    // C-locale formatting: the program's locale may use a decimal comma.
    std::string text;
    switch (field.shown) {
    // The cast drops any fraction, so rows shown as Int use whole scales; raw 12 at scale 25 gives
    // "300".
    case Shown::Int: text = platform::FormatC("%d", static_cast<int>(raw * field.scale)); break;
    case Shown::Fixed1: text = platform::FormatC("%0.1f", raw * field.scale); break;
    // Rounds instead of cutting: raw 1237 at scale 0.1 is 123.7 and shows "124".
    case Shown::Fixed0: text = platform::FormatC("%0.0f", raw * field.scale); break;
    // The scale is not applied here; raw 10 shows "A", without padding.
    case Shown::Hex: text = platform::FormatC("%X", static_cast<unsigned>(raw)); break;
    }
    return SteeringField{field.editId, text};
}

FieldTable FieldsOf(const uint8_t* b)
{
    switch (b[0]) {
    case 0xA1: return kRealtime;
    case 0xA2: return b[1] < kStatusGroups.size() ? kStatusGroups[b[1]] : FieldTable();  // none above 6
    case 0xA3: return kMwdStatus;
    default: return {};
    }
}

}  // namespace

// An unknown type or status group gives an empty result, so no box is set.
std::vector<SteeringField> DecodeSteeringFrame(std::span<const uint8_t, kSteeringFrameSize> frame)
{
    const uint8_t* b = frame.data();
    std::vector<SteeringField> fields;
    for (const FieldSpec& field : FieldsOf(b))
        fields.push_back(Decode(b, field));
    return fields;
}

// The gaps, 1208 to 1211 and 1239, are identifiers that no table sets.
const std::vector<int>& SteeringEditIds()
{
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        for (int id = 1202; id <= 1207; ++id)
            v.push_back(id);
        for (int id = 1212; id <= 1238; ++id)
            v.push_back(id);
        for (int id = 1240; id <= 1248; ++id)
            v.push_back(id);
        return v;
    }();
    return ids;
}

}  // namespace displays
