// Every hostile family at a small budget, through both reads: the workbook kept whole (what the
// workbook class opens) and a sheet's rows kept as the tables' imports keep them. Each is refused
// by the limit that bounds it, having held no more than the budget, and close to it when the
// budget was what refused it; a file that only wastes time is refused before it has held much.

#include "shared/excel.h"

#include "hostile_workbook.h"
#include "test_environment.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <new>
#include <string_view>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::XlsxError;
using platform::XlsxLimit;
using Texts = std::vector<std::string>;

constexpr uint64_t kBudget = 8u << 20;
constexpr uint64_t kElements = 1'000'000;

platform::XlsxLimits SmallBudget(std::size_t columns)
{
    platform::XlsxLimits limits = SheetImportLimits(columns);
    limits.maxHeldBytes = kBudget;
    limits.maxElements = kElements;
    return limits;
}

// The rows kept as the import keeps them, and the read's error (its peak even when it read).
XlsxError ImportRows(const fs::path& path, const testenv::HostileLayout& layout, SheetRowsRead& result)
{
    std::vector<Texts> rows;
    XlsxError error;
    result = ReadSheetRows(
        path.string(), layout.sheet, layout.columns,
        [&rows](int32_t, Texts& texts) {
            const std::size_t capacity = rows.capacity();
            rows.push_back(std::move(texts));
            return HeldBytesOfRow(rows.back()) + (rows.capacity() - capacity) * sizeof(Texts);
        },
        SmallBudget(layout.columns), &error);
    return error;
}

void ExpectRefusal(const char* read, const char* family, const XlsxError& error, XlsxLimit limit)
{
    SCOPED_TRACE(std::string(read) + " " + family + ": " + error.text);
    EXPECT_LE(error.heldPeak, kBudget);
    if (limit == XlsxLimit::None) {
        EXPECT_EQ(error.fault, platform::XlsxFault::None);
        EXPECT_LT(error.heldPeak, kBudget / 4);
        return;
    }
    EXPECT_EQ(error.fault, platform::XlsxFault::TooLarge);
    EXPECT_EQ(error.limit, limit);
    if (limit == XlsxLimit::HeldBytes) {
        EXPECT_EQ(error.limitValue, kBudget);
        EXPECT_GT(error.heldPeak, kBudget / 2);
    } else {
        EXPECT_LT(error.heldPeak, kBudget / 2);
    }
}

}  // namespace

TEST(HostileWorkbooks, EachFamilyIsRefusedByWhatBoundsItWithinTheBudget)
{
    const fs::path dir = testenv::FreshDir("hostile-workbooks");
    for (const testenv::HostileLayout& layout :
         {testenv::HostileLayout{"井深伽马数据", 10, kBudget, kElements}, testenv::HostileLayout{"LWD", 60, kBudget, kElements}}) {
        for (const testenv::HostileFamily& family : testenv::HostileFamilies()) {
            const fs::path path = testenv::WriteCraftedBook(dir / (std::string(family.name) + ".xlsx"), family.make(layout));
            SheetRowsRead result = SheetRowsRead::Read;
            const XlsxError imported = ImportRows(path, layout, result);
            ExpectRefusal("import", family.name, imported, family.limit);
            EXPECT_EQ(result, family.limit == XlsxLimit::None ? SheetRowsRead::Read : SheetRowsRead::Unreadable);

            platform::XlsxLimits whole;
            whole.maxHeldBytes = kBudget;
            whole.maxElements = kElements;
            XlsxError kept;
            EXPECT_FALSE(platform::ReadXlsxFile(path, kept, whole));
            ExpectRefusal("whole", family.name, kept, family.wholeLimit);
            if (std::string_view(family.name) == "many-attribute-names") {
                EXPECT_NE(kept.text.find("parser"), std::string::npos) << kept.text;
            }
            fs::remove(path);
        }
    }
}

namespace {

std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

}  // namespace

// A receiver that runs out of memory ends the read with its exception, thrown from inside the
// parser's handlers: it reaches the caller, and the archive with its descriptor is closed.
TEST(HostileWorkbooks, AReceiverOutOfMemoryEndsTheReadAndClosesTheFile)
{
    const testenv::HostileLayout layout{"S", 2, kBudget};
    const fs::path path = testenv::WriteCraftedBook(testenv::FreshDir("hostile-throw") / "rows.xlsx",
                                                    testenv::HostileRows(layout, "<c><v>1</v></c>", 100));
    const std::size_t before = OpenDescriptors();
    for (int attempt = 0; attempt < 3; ++attempt) {
        int rows = 0;
        EXPECT_THROW(ReadSheetRows(path.string(), "S", 2,
                                   [&rows](int32_t, Texts&) -> uint64_t {
                                       if (++rows == 5)
                                           throw std::bad_alloc();
                                       return 0;
                                   }),
                     std::bad_alloc);
        EXPECT_EQ(rows, 5);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}
