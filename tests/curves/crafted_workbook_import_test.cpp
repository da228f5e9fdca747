// Workbooks of a few kilobytes or megabytes made to cost gigabytes when read: one long shared
// string named by every cell, many long shared strings behind a one-cell sheet, long inline
// strings, long texts beyond the table's columns. Each is imported through the table's own
// command in a child whose memory may grow by only a part of what the table's own workbook at
// the sheet's full height takes: the import says the file is too large, naming the text limit,
// the table stays as it was, and the child lives within its bound.

#include "../../bench/process_memory.h"
#include "address_space_limit.h"
#include "crafted_workbook.h"
#include "gamma_table_fixture.h"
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

struct Layout {
    std::string sheet;
    std::size_t columns = 0;
    std::size_t headroom = 0;   // bytes the child may map and hold beyond what it had
    std::string limitText;      // the reason the box gives
    // The second kind's shared strings, past what the part may inflate to, and its reason: the
    // shared strings part may take no more than in a workbook read whole.
    uint64_t manyStrings = 0;
    std::string manyStringsText;
    // Rows of the third and fourth kinds: about twice what reaches the text limit.
    uint64_t inlineRows = 0;
    uint64_t beyondRows = 0;
};

const std::string kLongText(32000, 'x');

std::string Cells(std::size_t count, const std::string& cell)
{
    std::string cells;
    for (std::size_t i = 0; i < count; ++i)
        cells += cell;
    return cells;
}

struct Kind {
    const char* name;
    std::function<fs::path(const fs::path& path, const Layout& layout)> make;
};

std::vector<Kind> Kinds()
{
    const auto header = [](const Layout& layout) {
        return "<row>" + Cells(layout.columns, R"(<c t="inlineStr"><is><t>h</t></is></c>)") + "</row>";
    };
    return {
        {"one-shared-string",
         [header](const fs::path& path, const Layout& layout) {
             testenv::RepeatedPart strings("<si><t>" + kLongText + "</t></si>", "", 0, "");
             return testenv::CraftedWorkbook(
                 path, layout.sheet,
                 {header(layout), "<row>" + Cells(layout.columns, R"(<c t="s"><v>0</v></c>)") + "</row>", 10000, ""},
                 &strings);
         }},
        {"many-shared-strings",
         [](const fs::path& path, const Layout& layout) {
             testenv::RepeatedPart strings("", "<si><t>" + kLongText + "</t></si>", layout.manyStrings, "");
             return testenv::CraftedWorkbook(path, layout.sheet, {R"(<row><c t="s"><v>0</v></c></row>)", "", 0, ""},
                                             &strings);
         }},
        {"inline-strings",
         [header](const fs::path& path, const Layout& layout) {
             const std::string cell = R"(<c t="inlineStr"><is><t>)" + kLongText + "</t></is></c>";
             return testenv::CraftedWorkbook(path, layout.sheet,
                                             {header(layout), "<row>" + Cells(layout.columns, cell) + "</row>", layout.inlineRows, ""});
         }},
        {"text-beyond-the-table",
         [header](const fs::path& path, const Layout& layout) {
             const std::string beyond = R"(<c t="inlineStr"><is><t>)" + kLongText + "</t></is></c>";
             return testenv::CraftedWorkbook(
                 path, layout.sheet,
                 {header(layout), "<row>" + Cells(layout.columns, "<c><v>1.5</v></c>") + Cells(16000, beyond) + "</row>",
                  layout.beyondRows, ""});
         }},
    };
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

// Each kind imported into the table in a child under the layout's bound; the figures of each
// (file size, peak growth, time to the refusal) go to the test's record.
template <typename Table>
void ImportEveryKind(Table& table, testenv::ScriptedPrompts& prompts, const Layout& layout)
{
    const std::vector<Texts> before = TableTexts(table, static_cast<int>(layout.columns));
    ASSERT_FALSE(before.empty());
    for (const Kind& kind : Kinds()) {
        const fs::path path = kind.make(fs::absolute(std::string(kind.name) + ".xlsx"), layout);
        const bool many = std::string_view(kind.name) == "many-shared-strings";
        const std::string expected = std::string(kWorkbookImportFailedText) + "\n" + kind.name + ".xlsx：" +
                                     (many ? layout.manyStringsText : layout.limitText);
        const fs::path figures = fs::absolute(std::string(kind.name) + ".figures");
        const int code = testenv::ExitCodeUnderAddressSpaceLimit(layout.headroom, [&] {
            prompts.ExpectFile(path.string());
            prompts.ExpectBox(BoxResult::Ok);
            const std::size_t boxes = prompts.Boxes().size();
            const auto start = std::chrono::steady_clock::now();
            const uint64_t growth = ResidentPeakGrowth([&] { table.OnImportExcel(); });
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            std::ofstream(figures) << fs::file_size(path) << " bytes, " << (growth >> 20) << " MiB, " << took.count()
                                   << " s";
            if (prompts.Boxes().size() != boxes + 1 || prompts.Boxes().back().request.text != expected)
                return 2;
            if (TableTexts(table, static_cast<int>(layout.columns)) != before)
                return 3;
            return growth < layout.headroom ? 0 : 4;
        });
        EXPECT_EQ(code, 0) << kind.name << " (2: box, 3: table, 4: memory, -1: died)";
        std::ifstream in(figures);
        std::string line;
        std::getline(in, line);
        ::testing::Test::RecordProperty(kind.name, line);
        fs::remove(path);
    }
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

// The gamma table's own workbook at full height grows the program by about 490 MB; a crafted
// one may take 320 MiB before it is refused at its 160 MiB of text.
TEST_F(GammaCraftedImports, AreRefusedByTheirTextWithinAFractionOfTheTablesOwnWorkbook)
{
    LoadRecords({testenv::GammaRecord(812.0f, 45.0f), testenv::GammaRecord(812.5f, 46.0f)});
    ImportEveryKind(Table(), *m_prompts,
                    {"井深伽马数据", 10, std::size_t{320} << 20, "文件过大（文本超过160 MB）", 10000, "文件过大（文本超过160 MB）",
                     1000, 1});
}

// The resistivity table's own workbook at full height grows the program by about 2.3 GB; a
// crafted one may take 1.25 GiB before it is refused at its 960 MiB of text, or, for shared
// strings, at the 866 MiB a part other than the sheet may inflate to.
TEST_F(ResCraftedImports, AreRefusedByTheirTextWithinAFractionOfTheTablesOwnWorkbook)
{
    SetRows({Row(0, {{1, "812.00"}, {Ch(10), "10.0"}}), Row(1, {{1, "812.10"}, {Ch(14), "3.0"}})});
    ImportEveryKind(Table(), *m_prompts,
                    {"LWD", 60, std::size_t{1280} << 20, "文件过大（文本超过960 MB）", 30000, "文件过大（解压后超过866.4 MB）",
                     1000, 3});
}
