#pragma once
// The pipe tally ("钻具表") without its window: the file "Save/pipelist.ini" and the sums and
// searches over the rows.
//
//   0 float tolerance      8 + 80 r + 20 k   row r, cell k (columns 1..4 of the table): up to 10
//   4 int32 row count n                      UTF-16 code units, zero-padded, no terminator at 10
//
// The file is n × 80 + 8 bytes; the start length and the auto-correct switch live in
// "Save/depth.ini".

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace depth {

inline constexpr char kPipeTallyPath[] = "Save/pipelist.ini";

struct PipeTallyFile {
    static constexpr std::size_t kHeaderSize = 8;
    static constexpr std::size_t kCellBytes = 20;
    static constexpr std::size_t kCellUnits = kCellBytes / 2;
    static constexpr std::size_t kCellsPerRow = 4;
    static constexpr std::size_t kRowSize = kCellBytes * kCellsPerRow;
    static constexpr float kDefaultTolerance = 2.0f;
    // The most rows a tally holds, far more joints than a string has: the save refuses more, so
    // every file written loads back, and the load takes no larger file.
    static constexpr std::size_t kMaxRows = 100'000;
    static constexpr std::size_t kMaxFileBytes = kHeaderSize + kMaxRows * kRowSize;

    // Joint number, joint length, string length, kelly-down depth: the texts of columns 1 to 4.
    using Row = std::array<std::u16string, kCellsPerRow>;

    float tolerance = kDefaultTolerance;
    std::vector<Row> rows;

    // The tolerance and the rows the bytes hold in full: a count larger than the file is never
    // allocated, and a negative one reads as none. False when even the header is short.
    bool Read(std::span<const uint8_t> bytes);

    // A cell longer than its 10 units does not fit: the first one found, row and column as the
    // table numbers them (row from 0, column 1..4).
    struct TooLong {
        int row = 0;
        int column = 0;
    };
    std::optional<TooLong> FirstTooLong() const;
    // The whole file; the caller has checked FirstTooLong.
    std::vector<uint8_t> Write() const;
};

// "第%d行第%d列超过10个字符，未保存！" for a cell that does not fit.
std::string TooLongText(const PipeTallyFile::TooLong& cell);
inline constexpr char kTooLongFormat[] = "第%d行第%d列超过10个字符，未保存！";

// "计算": the string length and kelly-down depth of each row from the start length and the joint
// lengths (cell texts read as the C run-time reads a number; no number counts as 0), "%0.2f".
struct ComputedRow {
    std::string stringLength;
    std::string kellyDownDepth;
};
std::vector<ComputedRow> ComputeTally(float startLength, const std::vector<std::u16string>& jointLengths,
                                      float kellyLength);

// The first row, in table order, whose kelly-down depth v has v − |tolerance| < hole ≤ v + |tolerance|.
std::optional<std::size_t> MatchTallyRow(const std::vector<float>& kellyDownDepths, float tolerance, float holeDepth);

// The joint being drilled at this hole depth: row 0 when D0 > hole ≥ D0 − 10 (a first joint is at
// most 10 m long), otherwise the first s with D(s−1) ≤ hole < D(s); −1 for none.
int CurrentPipeRow(const std::vector<float>& kellyDownDepths, float holeDepth);

}  // namespace depth
