// The workbook reader on arbitrary bytes. Seed with tests/data (fuzz_xlsx tests/data) so the
// fuzzer starts from a real archive. Caps are smaller than the defaults to keep runs fast;
// the code paths are the same.
#include "platform/xlsx_reader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::XlsxLimits limits;
    limits.maxPartBytes = 4u << 20;
    limits.maxTotalBytes = 16u << 20;
    limits.maxCells = 200000;
    std::string error;
    const auto book = platform::ReadXlsxBytes(std::span<const uint8_t>(data, size), &error, limits);
    if (book) {
        std::size_t total = 0;
        for (const auto& sheet : book->sheets)
            for (const auto& row : sheet.rows)
                for (const auto& cell : row.cells)
                    total += platform::XlsxCellText(*book, cell).size();
        (void)total;
    }
    return 0;
}
