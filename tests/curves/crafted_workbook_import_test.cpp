// Workbooks of a few kilobytes made to cost gigabytes or minutes when read, imported through the
// table's own command with the import's real limits, in a child whose memory may grow by only a
// little more than the read's budget: the import says why it refused, the table stays as it
// was, and the child lives within its bound. Every family runs at a small budget beside the
// reader's tests (hostile_workbook_test); here one per table goes through the window: numbers
// printed with thirty decimals into the gamma table, held until the whole budget is spent, and
// nesting into the resistivity table, refused as soon as it is seen (its budget, 2.4 GiB, is
// measured in the benchmarks, not spent in a test). A third case keeps the texts beyond the
// table's columns off the rows: they would pass the budget if they were kept.

#include "../../bench/process_memory.h"
#include "address_space_limit.h"
#include "gamma_table_fixture.h"
#include "hostile_workbook.h"
#include "res_table_fixture.h"
#include "shared/excel.h"

#include <chrono>
#include <fstream>

namespace fs = std::filesystem;
using platform::BoxResult;
using Texts = std::vector<std::string>;

namespace {

// The resident set's growth while body runs: the peak is reset to what is resident now.
uint64_t ResidentPeakGrowth(const std::function<void()>& body)
{
    peers::ResetPeak();
    const double before = peers::StatusBytes("VmRSS");
    body();
    const double peak = peers::StatusBytes("VmHWM");
    return peak > before ? static_cast<uint64_t>(peak - before) : 0;
}

template <typename Table>
std::vector<Texts> TableTexts(const Table& table, int columns)
{
    std::vector<Texts> rows;
    for (int row = 0; row < table.RowCount(); ++row) {
        Texts texts;
        for (int column = 0; column < columns; ++column)
            texts.push_back(table.Model().Utf8Text(row, column));
        rows.push_back(texts);
    }
    return rows;
}

const testenv::HostileFamily& Family(std::string_view name)
{
    static const std::vector<testenv::HostileFamily> families = testenv::HostileFamilies();
    for (const testenv::HostileFamily& family : families)
        if (family.name == name)
            return family;
    throw std::invalid_argument(std::string(name));
}

// The family imported into the table in a child that may grow by headroom; the box must read
// `reason` after the file's name, and the figures (file size, peak growth, time to the refusal)
// go to the test's record.
template <typename Table>
void ImportRefused(Table& table, testenv::ScriptedPrompts& prompts, const testenv::HostileLayout& layout,
                   std::string_view family, const std::string& reason, std::size_t headroom)
{
    const std::vector<Texts> before = TableTexts(table, static_cast<int>(layout.columns));
    ASSERT_FALSE(before.empty());
    const std::string name = std::string(family) + ".xlsx";
    const fs::path path = testenv::WriteCraftedBook(fs::absolute(name), Family(family).make(layout));
    const std::string expected = std::string(kWorkbookImportFailedText) + "\n" + name + "：" + reason;
    const fs::path figures = fs::absolute(std::string(family) + ".figures");
    const int code = testenv::ExitCodeUnderAddressSpaceLimit(headroom, [&] {
        prompts.ExpectFile(path.string());
        prompts.ExpectBox(BoxResult::Ok);
        const std::size_t boxes = prompts.Boxes().size();
        const auto start = std::chrono::steady_clock::now();
        const uint64_t growth = ResidentPeakGrowth([&] { table.OnImportExcel(); });
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::ofstream(figures) << fs::file_size(path) << " bytes, " << (growth >> 20) << " MiB, " << took.count() << " s";
        if (prompts.Boxes().size() != boxes + 1 || prompts.Boxes().back().request.text != expected)
            return 2;
        if (TableTexts(table, static_cast<int>(layout.columns)) != before)
            return 3;
        return growth < headroom ? 0 : 4;
    });
    EXPECT_EQ(code, 0) << family << " (2: box, 3: table, 4: memory, -1: died)";
    std::ifstream in(figures);
    std::string line;
    std::getline(in, line);
    ::testing::Test::RecordProperty(std::string(family), line);
    fs::remove(path);
}

class GammaCraftedImports : public testenv::GammaTableTest {
protected:
    GammaCraftedImports() : GammaTableTest("gamma-crafted-imports") {}
};

class ResCraftedImports : public testenv::ResTableTest {
protected:
    ResCraftedImports() : ResTableTest("res-crafted-imports") {}
};

}  // namespace

TEST_F(GammaCraftedImports, NumbersPrintedLongAreRefusedOnceTheyWouldHoldMoreThanTheBudget)
{
    LoadRecords({testenv::GammaRecord(812.0f, 45.0f), testenv::GammaRecord(812.5f, 46.0f)});
    // Beyond the budget: the program's own (the table, the window) and, under the address
    // sanitizer, the freed blocks it keeps aside (up to 256 MiB) and its larger blocks.
    const uint64_t budget = SheetImportLimits(10).maxHeldBytes;
    ImportRefused(Table(), *m_prompts, {"井深伽马数据", 10, budget}, "thirty-decimals",
                  "文件过大（读取需占用内存超过464 MB）", budget + (384u << 20));
}

TEST_F(ResCraftedImports, NestingIsRefusedAsSoonAsItIsSeen)
{
    SetRows({Row(0, {{1, "812.00"}, {Ch(10), "10.0"}}), Row(1, {{1, "812.10"}, {Ch(14), "3.0"}})});
    ImportRefused(Table(), *m_prompts, {"LWD", 60, SheetImportLimits(60).maxHeldBytes}, "nesting",
                  "文件过大（XML元素嵌套超过64层）", std::size_t{64} << 20);
}

// Rows of long texts past the table's 60 columns, each row's more than the small budget the read
// is given: the import keeps the rows and leaves those texts unread.
TEST_F(ResCraftedImports, TextsBeyondTheTablesColumnsAreNeverHeld)
{
    const testenv::HostileLayout layout{"LWD", 60, 4u << 20};
    const fs::path path =
        testenv::WriteCraftedBook(fs::absolute("beyond.xlsx"), Family("texts-beyond-the-table").make(layout));
    platform::XlsxLimits limits = SheetImportLimits(layout.columns);
    limits.maxHeldBytes = layout.budget;
    std::vector<Texts> rows;
    platform::XlsxError error;
    EXPECT_EQ(ReadSheetRows(path.string(), layout.sheet, layout.columns,
                            [&rows](int32_t, Texts& texts) {
                                rows.push_back(std::move(texts));
                                return HeldBytesOfRow(rows.back());
                            },
                            limits, &error),
              SheetRowsRead::Read)
        << error.text;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2], Texts(layout.columns, "1.5"));
    EXPECT_LT(error.heldPeak, layout.budget / 4);
}
