#pragma once
// The texts the main program's hand-off messages put into the receive box: survey values
// (items 15 depth, 16 inclination, 17 azimuth) and gamma and resistivity records by data code.
// Every text carries the local date and time of handling, taken from a clock that tests replace.
// A non-finite value never makes a text: the rig's WITS receivers must not get "nan" or "inf".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace wits {

inline constexpr int32_t kSurveyDepthItem = 15;
inline constexpr int32_t kInclinationItem = 16;
inline constexpr int32_t kAzimuthItem = 17;

// The copy of a data block that the fields are read from; shorter blocks are zero-filled.
inline constexpr std::size_t kWitsBlockSize = 252;

struct LocalDateTime {
    int year = 1970;  // four digits
    int month = 1;    // 1-12
    int day = 1;
    int hour = 0;     // 0-23
    int minute = 0;
    int second = 0;
};
using WitsClock = std::function<LocalDateTime()>;
LocalDateTime SystemLocalTime();

// "%y%m%d" and "%H%M%S": six digits each.
struct WitsStamp {
    std::u16string date;
    std::u16string time;
};
WitsStamp FormatWitsStamp(const LocalDateTime& when);

// One row of the data-code table: the record number of the date and time names, the names of
// the depth and value lines, and the byte offsets of the little-endian floats they read.
struct WitsCodeEntry {
    uint32_t code;
    std::u16string_view record;  // "08", "56", "64", "63" or "62"
    std::u16string_view depthName;
    std::u16string_view valueName;
    std::size_t depthOffset;
    std::size_t valueOffset;
};
inline constexpr std::size_t kWitsCodeCount = 22;
const WitsCodeEntry* FindWitsCode(uint32_t code);  // nullptr for an ignored code

// What a hand-off message does to the dialog.
enum class HandOffAction {
    Start,        // item 15: show text, empty the converted and send boxes, convert nothing
    Convert,      // show text and convert it (items 16 and 17 with the survey mark set)
    Ignored,      // data code outside the table: the receive text becomes empty, box not refreshed
    UnknownItem,  // survey item other than 15-17: the "格式错误" box, nothing changes
    Refused,      // non-finite value or block over 252 bytes: nothing changes; count it
};

struct HandOffResult {
    HandOffAction action = HandOffAction::Refused;
    std::u16string text;  // the new receive text for Start and Convert
    bool surveyMark = false;  // set while converting items 16 and 17
};

// Pure builders.
std::u16string SurveyDepthText(const WitsStamp& stamp, float depth);  // item 15, "%0.2f"
std::u16string InclinationLine(float inclination);                    // item 16, "%0.2f"
std::u16string AzimuthLine(float azimuth);                            // item 17, "%0.1f"
// The text of a data block under its code (caller has checked the code is in the table);
// empty when the depth or the value is not finite. block: at most kWitsBlockSize bytes.
std::u16string CopyDataText(const WitsCodeEntry& entry, std::span<const uint8_t> block,
                            const WitsStamp& stamp);

// The hand-off text the dialog keeps: only hand-off messages and "接收清除" change it, so text
// typed into the receive box never gets into the records items 16 and 17 build.
class HandOffText {
public:
    explicit HandOffText(WitsClock clock = SystemLocalTime);

    HandOffResult SurveyValue(int32_t item, float value);
    HandOffResult CopyData(uint32_t code, std::span<const uint8_t> block);
    void Clear();
    const std::u16string& Text() const { return m_text; }

private:
    WitsClock m_clock;
    std::u16string m_text;
};

}  // namespace wits
