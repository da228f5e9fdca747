// Decoding of the rotary-steerable tool's status frames into the dialog's edit texts.

#include "displays/steering_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

using displays::DecodeSteeringFrame;
using displays::SteeringField;
using Frame = std::array<uint8_t, 8>;

// Each case pairs eight raw bytes with the complete field list expected from them. The vectors are
// compared whole, so a missing, extra or reordered field fails just as a wrong text does.
TEST(SteeringFrame, EachKindAndGroupSetsItsEditsWithTheirScalesAndFormats)
{
    struct Case {
        const char* name;
        Frame frame;
        std::vector<SteeringField> want;
    };
    // In the first case 0x007B is 123 tenths, 0x3C is 60 x 1.5 = 90.0, 0x0A is 10 x 0.5 = 5.0 and
    // 0x10 is 16 x 25 = 400. The A3 case has its low byte first: 7B 00 is again 123 tenths but
    // shows as 12, and 10 0E is 3600 tenths, shown as 360. An unknown kind or a group above 6
    // gives an empty list, not an error.
    const std::vector<Case> cases{
        {"A1 real-time: big-endian INC, scaled TF and pressures, RPM x25",
         {0xA1, 0x00, 0x7B, 0x3C, 0x0A, 0x14, 0x1E, 0x10},
         {{1202, "12.3"}, {1203, "90.0"}, {1204, "5.0"}, {1205, "10.0"}, {1206, "15.0"}, {1207, "400"}}},
        {"A2 group 5: signed TG, speed x0.2, shocks, temperature",
         {0xA2, 0x05, 0xFF, 0x9C, 0x32, 0x07, 0x08, 0x2D},
         {{1234, "-100"}, {1235, "10.0"}, {1236, "7"}, {1237, "8"}, {1238, "45"}}},
        {"A3 MWD status: little-endian, no decimals, hex command, byte 7 unused",
         {0xA3, 0x7B, 0x00, 0x10, 0x0E, 0x01, 0xAB, 0x00},
         {{1245, "12"}, {1246, "360"}, {1247, "1"}, {1248, "AB"}}},
        {"A2 group 0: bytes 2, 3 and 7", {0xA2, 0x00, 3, 4, 9, 9, 9, 5}, {{1212, "3"}, {1213, "4"}, {1214, "5"}}},
        {"A2 group 1: big-endian angle x0.1",
         {0xA2, 0x01, 10, 20, 0x01, 0x2C, 2, 3},
         {{1215, "10"}, {1216, "20"}, {1217, "30.0"}, {1218, "2"}, {1219, "3"}}},
        {"A2 group 2: only bytes 2 and 7", {0xA2, 0x02, 6, 1, 1, 1, 1, 9}, {{1220, "6"}, {1221, "9"}}},
        {"A2 group 3: speed x25, currents x0.1",
         {0xA2, 0x03, 40, 200, 15, 180, 255, 24},
         {{1222, "1000"}, {1223, "200"}, {1224, "1.5"}, {1225, "180"}, {1226, "25.5"}, {1227, "24"}}},
        {"A2 group 4: speeds x100, currents x0.1",
         {0xA2, 0x04, 30, 12, 31, 13, 32, 14},
         {{1228, "3000"}, {1229, "1.2"}, {1230, "3100"}, {1231, "1.3"}, {1232, "3200"}, {1233, "1.4"}}},
        {"A2 group 6: back pressure x0.5, byte 7 unused",
         {0xA2, 0x06, 1, 2, 7, 4, 5, 99},
         {{1240, "1"}, {1241, "2"}, {1242, "3.5"}, {1243, "4"}, {1244, "5"}}},
        {"A2 group 7 is no group", {0xA2, 0x07, 1, 2, 3, 4, 5, 6}, {}},
        {"A2 group 255 is no group", {0xA2, 0xFF, 1, 2, 3, 4, 5, 6}, {}},
        {"kind A4 is ignored", {0xA4, 0x00, 0x7B, 0x3C, 0x0A, 0x14, 0x1E, 0x10}, {}},
        {"kind 00 is ignored", {0x00, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"A1 at its limits", {0xA1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         {{1202, "6553.5"}, {1203, "382.5"}, {1204, "127.5"}, {1205, "127.5"}, {1206, "127.5"}, {1207, "6375"}}},
        {"A2 group 5 TG at the signed limits", {0xA2, 0x05, 0x80, 0x00, 0, 0, 0, 0},
         {{1234, "-32768"}, {1235, "0.0"}, {1236, "0"}, {1237, "0"}, {1238, "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeSteeringFrame(c.frame), c.want);
    }
}

TEST(SteeringFrame, EveryDecodedIdIsAnEditOfTheDialog)
{
    // Both iterators must belong to one container, so SteeringEditIds has to hand out lasting
    // storage and not a new copy per call.
    const std::set<int> known(displays::SteeringEditIds().begin(), displays::SteeringEditIds().end());
    // The set drops duplicates, so equal sizes prove that no id is listed twice.
    EXPECT_EQ(known.size(), displays::SteeringEditIds().size());
    // 1239 is a gap in the numbering: group 5 ends at 1238 and group 6 starts at 1240.
    EXPECT_FALSE(known.contains(1239));
    // Kind and group stay uint8_t because the braces of Frame refuse a narrowing from an int
    // variable. Byte 1 selects a group for A2 alone; for A1 and A3 it is part of the first value.
    for (uint8_t kind : {0xA1, 0xA2, 0xA3})
        for (uint8_t group = 0; group < 7; ++group)
            for (const SteeringField& f : DecodeSteeringFrame(Frame{kind, group, 1, 2, 3, 4, 5, 6}))
                EXPECT_TRUE(known.contains(f.editId)) << f.editId;
}

}  // namespace
