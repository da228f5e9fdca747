#include "displays/steering_frame.h"

#include <cstdio>

namespace displays {
namespace {

class FieldList {
public:
    void Int(int id, int value) { Add(id, "%d", value); }
    void Fixed1(int id, double value) { Add(id, "%0.1f", value); }
    void Fixed0(int id, double value) { Add(id, "%0.0f", value); }
    void Hex(int id, unsigned value) { Add(id, "%X", value); }
    std::vector<SteeringField> Take() { return std::move(m_fields); }

private:
    template <typename T>
    void Add(int id, const char* format, T value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, format, value);
        m_fields.push_back(SteeringField{id, buffer});
    }
    std::vector<SteeringField> m_fields;
};

void DecodeStatusGroup(const uint8_t* b, FieldList& f)
{
    switch (b[1]) {
    case 0:  // steering mode
        f.Int(1212, b[2]);
        f.Int(1213, b[3]);
        f.Int(1214, b[7]);
        break;
    case 1:  // hold mode
        f.Int(1215, b[2]);
        f.Int(1216, b[3]);
        f.Fixed1(1217, (b[4] * 256 + b[5]) * 0.1);
        f.Int(1218, b[6]);
        f.Int(1219, b[7]);
        break;
    case 2:  // reaming mode
        f.Int(1220, b[2]);
        f.Int(1221, b[7]);
        break;
    case 3:  // power system
        f.Int(1222, b[2] * 25);
        f.Int(1223, b[3]);
        f.Fixed1(1224, b[4] * 0.1);
        f.Int(1225, b[5]);
        f.Fixed1(1226, b[6] * 0.1);
        f.Int(1227, b[7]);
        break;
    case 4:  // motor drives
        f.Int(1228, b[2] * 100);
        f.Fixed1(1229, b[3] * 0.1);
        f.Int(1230, b[4] * 100);
        f.Fixed1(1231, b[5] * 0.1);
        f.Int(1232, b[6] * 100);
        f.Fixed1(1233, b[7] * 0.1);
        break;
    case 5:  // inclination survey
        f.Int(1234, static_cast<int16_t>(static_cast<uint16_t>(b[2] << 8 | b[3])));
        f.Fixed1(1235, b[4] * 0.2);
        f.Int(1236, b[5]);
        f.Int(1237, b[6]);
        f.Int(1238, b[7]);
        break;
    case 6:  // main control
        f.Int(1240, b[2]);
        f.Int(1241, b[3]);
        f.Fixed1(1242, b[4] * 0.5);
        f.Int(1243, b[5]);
        f.Int(1244, b[6]);
        break;
    default:
        break;  // no such group
    }
}

}  // namespace

std::vector<SteeringField> DecodeSteeringFrame(std::span<const uint8_t, kSteeringFrameSize> frame)
{
    const uint8_t* b = frame.data();
    FieldList f;
    switch (b[0]) {
    case 0xA1:  // real-time steering data
        f.Fixed1(1202, (b[1] * 256 + b[2]) * 0.1);
        f.Fixed1(1203, b[3] * 1.5);
        f.Fixed1(1204, b[4] * 0.5);
        f.Fixed1(1205, b[5] * 0.5);
        f.Fixed1(1206, b[6] * 0.5);
        f.Int(1207, b[7] * 25);
        break;
    case 0xA2:
        DecodeStatusGroup(b, f);
        break;
    case 0xA3:  // MWD status; little-endian, unlike A1
        f.Fixed0(1245, (b[1] + b[2] * 256) * 0.1);
        f.Fixed0(1246, (b[3] + b[4] * 256) * 0.1);
        f.Int(1247, b[5]);
        f.Hex(1248, b[6]);
        break;
    default:
        break;
    }
    return f.Take();
}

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
