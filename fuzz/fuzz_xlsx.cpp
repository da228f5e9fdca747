// The workbook reader on arbitrary bytes, from the archive layer up. The seeds
// (fuzz/corpus/xlsx) are real workbooks with stored and deflated entries, so that mutations
// start past the zip layer; fuzz_xlsx_parts reaches the XML readers directly.
#include "read_workbook.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadWorkbookAndEveryCell(std::span<const uint8_t>(data, size));
    return 0;
}
