/*
 * Converts the tally between its fixed-size binary records and rows of text, and does the
 * arithmetic and depth searches on them. Read and Write mirror each other field by field, so a
 * layout change has to be made in both. The calculations work on plain vectors whose index is the
 * table row, and keep no state between calls.
 */
#include "depth/tracking/pipe_tally_file.h"

#include "platform/byte_io.h"
#include "platform/text.h"

#include <cmath>

namespace depth {

bool PipeTallyFile::Read(std::span<const uint8_t> bytes)
{
    platform::ByteReader reader(bytes);
    const float storedTolerance = reader.F32();
    const int32_t count = reader.I32();
    // One test covers both header fields, and it comes before any member is changed, so a failed
    // read leaves the object as it was.
    if (!reader.ok())
        return false;
    tolerance = storedTolerance;
    rows.clear();
    // Only rows the file holds in full; the count alone never sizes anything.
    const std::size_t held = reader.remaining() / kRowSize;
    // With a count of 5 and 170 bytes after the header, 170 / 80 gives 2 full rows; the last 10
    // bytes are ignored.
    const std::size_t n = count > 0 ? std::min<std::size_t>(static_cast<std::size_t>(count), held) : 0;
    rows.reserve(n);
    for (std::size_t r = 0; r < n; ++r) {
        Row row;
        for (std::u16string& cell : row)
            cell = reader.FixedUtf16(kCellBytes);
        rows.push_back(std::move(row));
    }
    return true;
}

std::optional<PipeTallyFile::TooLong> PipeTallyFile::FirstTooLong() const
{
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t k = 0; k < kCellsPerRow; ++k) {
            // Lengths are in UTF-16 code units, so a character stored as a surrogate pair counts
            // as two.
            if (rows[r][k].size() > kCellUnits)
                return TooLong{static_cast<int>(r), static_cast<int>(k) + 1};
        }
    }
    return std::nullopt;
}

std::vector<uint8_t> PipeTallyFile::Write() const
{
    platform::ByteWriter writer;
    writer.F32(tolerance);
    writer.I32(static_cast<int32_t>(rows.size()));
    for (const Row& row : rows) {
        for (const std::u16string& cell : row) {
            // A cell of all 10 units carries no terminator.
            const std::size_t units = std::min(cell.size(), kCellUnits);
            for (std::size_t i = 0; i < units; ++i)
                writer.U16(static_cast<uint16_t>(cell[i]));
            // "9.50" takes 8 bytes and gets 12 zeros. The clamp to kCellUnits also keeps this
            // unsigned subtraction from wrapping.
            writer.Zeros(kCellBytes - units * 2);
        }
    }
    return writer.take();
}

std::string TooLongText(const PipeTallyFile::TooLong& cell)
{
    return platform::FormatC(kTooLongFormat, cell.row, cell.column);
}

std::vector<ComputedRow> ComputeTally(float startLength, const std::vector<std::u16string>& jointLengths,
                                      float kellyLength)
{
    std::vector<ComputedRow> out;
    out.reserve(jointLengths.size());
    float length = startLength;
    for (const std::u16string& joint : jointLengths) {
        // The running sum stays an unrounded float; only the texts are rounded. Start 100, kelly
        // 12 and joints 9.5 and 9.6 give 109.50 / 121.50, then 119.10 / 131.10. An empty joint
        // repeats the previous sums.
        length = length + static_cast<float>(platform::ParseDoubleLax(joint));
        const float kellyDown = length + kellyLength;
        out.push_back({platform::FormatC("%0.2f", static_cast<double>(length)),
                       platform::FormatC("%0.2f", static_cast<double>(kellyDown))});
    }
    return out;
}

std::optional<std::size_t> MatchTallyRow(const std::vector<float>& kellyDownDepths, float tolerance, float holeDepth)
{
    const float band = std::fabs(tolerance);
    for (std::size_t i = 0; i < kellyDownDepths.size(); ++i) {
        const float v = kellyDownDepths[i];
        // The lower edge is excluded: with v = 100 and a band of 2, 98 fails and 102 matches. A
        // zero band therefore matches nothing. Where bands overlap, the earlier row wins.
        if (v - band < holeDepth && holeDepth <= v + band)
            return i;
    }
    return std::nullopt;
}

int CurrentPipeRow(const std::vector<float>& kellyDownDepths, float holeDepth)
{
    if (kellyDownDepths.empty())
        return -1;
    const float first = kellyDownDepths[0];
    int current = -1;
    // Row 0 has no row above to bound it, hence the fixed 10 m window.
    if (first > holeDepth && holeDepth >= first - 10.0f)
        current = 0;
    for (std::size_t s = 1; s < kellyDownDepths.size(); ++s) {
        // With depths 109.5, 119 and 128.5, a hole at exactly 119 belongs to row 2, the next
        // joint. From 128.5 down no row fits and the result is -1.
        if (kellyDownDepths[s - 1] <= holeDepth && holeDepth < kellyDownDepths[s])
            return static_cast<int>(s);
    }
    return current;
}

}  // namespace depth
