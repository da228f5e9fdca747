#pragma once
// What both workbook harnesses do with their archive: read it under caps smaller than the
// defaults (faster runs, the same code paths) and render the text of every cell.

#include "platform/xlsx_reader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

inline void ReadWorkbookAndEveryCell(std::span<const uint8_t> archive)
{
    platform::XlsxLimits limits;
    limits.maxPartBytes = 4u << 20;
    limits.maxTotalBytes = 16u << 20;
    limits.maxCells = 200000;
    limits.maxElements = platform::ElementsOf(limits.maxRows, limits.maxCells, limits.maxStrings);
    // Far below the memory limits scripts/fuzz.sh runs the harnesses with: whatever an input
    // makes the reader hold is counted and refused first, so passing them is a finding.
    limits.maxHeldBytes = 64u << 20;
    std::string error;
    const auto book = platform::ReadXlsxBytes(archive, &error, limits);
    if (!book)
        return;
    std::size_t total = 0;
    for (const auto& sheet : book->sheets)
        for (const auto& row : sheet.rows)
            for (const auto& cell : row.cells)
                total += platform::XlsxCellText(*book, cell).size();
    (void)total;
}
