/*
 * Runs the database writer against a real SQLite file and checks the returned outcome, the rows
 * then in the file and the message boxes shown. The writer's functions take no path, so the
 * fixture builds the file in a fresh folder and makes that the current directory before a test
 * body starts. Rows are read back through short-lived connections of the test's own, closed again
 * before the next writer call. A box has to be scripted before the call that shows it, and the
 * recorded boxes are examined afterwards.
 */
#include "displays/database_writer.h"

#include "platform/prompts.h"
#include "scripted_prompts.h"
#include "test_environment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;
using displays::AddGammaViewRow;
using displays::ClearGammaTable;
using displays::DatabaseResult;
using displays::WriteDatabase;
using Outcome = DatabaseResult::Outcome;

// A cell as SQLite gives it back: NULL, integer, real or text.
using Cell = std::variant<std::monostate, int64_t, double, std::string>;
using Row = std::vector<Cell>;

// The padding spaces are part of the expected value, because ExpectWriterBox compares the caption
// exactly.
const std::string kCaption = "       添加失败       ";
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

platform::OleDateTime At(int year, int month, int day, int hour, int minute, int second)
{
    return platform::MakeDateTime({year, month, day, hour, minute, second});
}

// The decode time of the value under test; built when a test runs, not at static initialisation.
platform::OleDateTime ValueTime()
{
    return At(2023, 5, 6, 7, 8, 9);
}
// ValueTime() as the Time column must hold it, with single digits padded to two. Change the two
// together.
const std::string kTimeText = "2023-05-06 07:08:09";

// The test's own connection, with the plain C API, to build and inspect the file.
class TestConnection {
public:
    // The default flags leave out SQLITE_OPEN_CREATE, so opening a missing file fails the test
    // instead of quietly making an empty database. EXPECT is used because ASSERT returns from the
    // function, which a constructor does not allow.
    explicit TestConnection(const fs::path& path, int flags = SQLITE_OPEN_READWRITE)
    {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr), SQLITE_OK);
    }
    // SQLite wants the handle closed even after a failed open, and closing a null handle does
    // nothing. Rows() finalizes its statement first, since an unfinalized one would make this
    // close fail with the file still open.
    ~TestConnection() { sqlite3_close(m_db); }
    // A copy would close the same handle twice.
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;

    // sqlite3_exec runs all the statements in a string separated by semicolons, which the schema
    // and the paired DELETEs rely on.
    void Exec(const std::string& sql)
    {
        char* message = nullptr;
        const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << " in " << sql;
        // The message text is allocated by SQLite and must go back through its own free, which
        // accepts the null left by a successful call.
        sqlite3_free(message);
    }

    // Keeps each cell's storage type, so comparisons check type as well as value: an integer 0
    // does not equal a real 0.0, nor a number its text.
    std::vector<Row> Rows(const std::string& sql)
    {
        std::vector<Row> rows;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            // ASSERT cannot be used in a function that returns a value, so the failure is recorded
            // and an empty result returned. A failed prepare leaves the statement null, with
            // nothing to finalize.
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql;
            return rows;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                switch (sqlite3_column_type(stmt, i)) {
                case SQLITE_INTEGER:
                    // SQLite's 64-bit type may differ from int64_t, so the cast names the variant
                    // alternative outright.
                    row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, i)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(stmt, i));
                    break;
                case SQLITE_TEXT:
                    // The text is copied because SQLite's pointer dies with the next step or the
                    // finalize.
                    row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
                    break;
                default:
                    row.emplace_back(std::monostate{});
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
};

// Binary mode keeps the bytes as they are, which the unchanged-file comparison needs. A file that
// cannot be opened gives an empty string.
std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every test runs in a fresh working folder whose Data/GammaDecodeData.db is made from the
// repository's schema, as the run script makes it.
class DatabaseWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testenv::FreshDir("database");
        // SQLite can create a database file but not its folder, so this comes before the schema is
        // run.
        fs::create_directory(m_dir / "Data");
        m_inDir.emplace(m_dir);
        const std::string schema = ReadText(DATABASE_SCHEMA_SQL);
        // An empty script would run without error and leave no tables, so the test stops here
        // rather than later with a misleading "no such table".
        ASSERT_FALSE(schema.empty());
        TestConnection(DbPath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).Exec(schema);
    }

    fs::path DbPath() const { return m_dir / "Data" / "GammaDecodeData.db"; }
    // The temporary connection closes at the end of the statement, so the test itself holds no
    // descriptor that DatabaseFileOpen() could mistake for the writer's.
    std::vector<Row> Rows(const std::string& sql) { return TestConnection(DbPath()).Rows(sql); }
    void Exec(const std::string& sql) { TestConnection(DbPath()).Exec(sql); }
    // Rowid order is insertion order here, and the order of the selected columns fixes the cell
    // order in the expected rows.
    std::vector<Row> Gamma() { return Rows("SELECT Time, Depth, API, Validate FROM Gamma ORDER BY rowid"); }
    std::vector<Row> Tarvel()
    {
        return Rows("SELECT Time, MD, INC, AZI, TEMP, GR, AGR_GR1, AGR_GR2, AGR_GR3, AGR_GR4 "
                    "FROM TarvelData ORDER BY rowid");
    }

    fs::path m_dir;
    // Optional because the guard needs a folder that exists only once SetUp() has made it.
    std::optional<testenv::ScopedCurrentDir> m_inDir;
    testenv::ScopedScriptedPrompts m_prompts;  // any box not expected by a test fails it
};

// Looks through this process's open descriptors in Linux's /proc and compares each link target
// with the path, so the path must be absolute and contain no symlinks.
bool DatabaseFileOpen(const fs::path& path)
{
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        // With an error code, a link that cannot be read gives an empty path, which matches
        // nothing, instead of an exception.
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec) == path)
            return true;
    }
    return false;
}

void ExpectWriterBox(const testenv::RecordedBox& box, const std::string& text)
{
    EXPECT_EQ(box.request.text, text);
    EXPECT_EQ(box.request.caption, kCaption);
    EXPECT_EQ(box.request.icon, platform::BoxIcon::Warning);
    EXPECT_EQ(box.request.buttons, platform::BoxButtons::Ok);
    EXPECT_EQ(box.request.singleKey, displays::kDatabaseWriterBoxKey);
}

TEST_F(DatabaseWriter, Code50GivesAGammaRowThenATarvelDataRow)
{
    const DatabaseResult result = WriteDatabase(true, ValueTime(), 1234.5f, 56.5f, 50);
    EXPECT_EQ(result.outcome, Outcome::Written) << result.error;

    // 1234.5 and 56.5 are exact in binary, so the floats passed in equal these double literals.
    // The last cell is Validate, 0 for rows from WriteDatabase.
    EXPECT_EQ(Gamma(), (std::vector<Row>{{kTimeText, 1234.5, 56.5, int64_t{0}}}));
    const Cell null;
    EXPECT_EQ(Tarvel(), (std::vector<Row>{{kTimeText, 1234.5, null, null, null, 56.5, null, null, null, null}}));
}

TEST_F(DatabaseWriter, EachCodeFillsOnlyItsOwnTarvelDataColumn)
{
    // Column index in Tarvel() rows: 2 INC ... 9 AGR_GR4; 0 means Time and MD only.
    struct Case {
        uint8_t code;
        int column;
        const char* name;
    };
    const Case cases[] = {
        {16, 2, "INC"}, {17, 3, "AZI"}, {22, 4, "TEMP"}, {50, 5, "GR"}, {209, 6, "AGR_GR1"},
        {210, 7, "AGR_GR2"}, {211, 8, "AGR_GR3"}, {212, 9, "AGR_GR4"}, {51, 0, nullptr},
        {52, 0, nullptr}, {54, 0, nullptr}, {18, 0, nullptr}, {208, 0, nullptr}, {0, 0, nullptr},
        {255, 0, nullptr},
    };
    // Floats that have no short decimal form: each must arrive as its exact double.
    const float depth = 1234.56f;
    const float value = 0.1f;
    for (const Case& c : cases) {
        // Cast to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.code));
        // Both tables start empty for each code, so the row counts below belong to that code
        // alone.
        Exec("DELETE FROM Gamma; DELETE FROM TarvelData;");
        EXPECT_EQ(WriteDatabase(true, ValueTime(), depth, value, c.code).outcome, Outcome::Written);

        if (c.name)
            EXPECT_STREQ(displays::TarvelDataColumn(c.code), c.name);
        else
            EXPECT_EQ(displays::TarvelDataColumn(c.code), nullptr);

        // All ten cells start as NULL, so the comparison also proves that no other column was
        // filled. For code 17 only cells 0, 1 and 3 are set.
        Row expected(10, Cell{});
        expected[0] = kTimeText;
        // The expected value is widened from the float: 0.1f becomes about 0.10000000149, which
        // would not equal the double 0.1.
        expected[1] = static_cast<double>(depth);
        if (c.column != 0)
            expected[static_cast<size_t>(c.column)] = static_cast<double>(value);
        EXPECT_EQ(Tarvel(), std::vector<Row>{expected});
        EXPECT_EQ(Gamma().size(), c.code == 50 ? 1u : 0u);
    }
}

TEST_F(DatabaseWriter, NothingHappensWhenSwitchedOffOrMissingOrNotFinite)
{
    EXPECT_EQ(WriteDatabase(false, ValueTime(), 1234.5f, 56.5f, 50).outcome, Outcome::SwitchOff);
    // One of the two numbers is bad in each pair, so depth and value are shown to be checked
    // separately.
    for (const auto& [depth, value] : {std::pair{kNaN, 56.5f}, std::pair{1234.5f, kNaN},
                                       std::pair{kInf, 56.5f}, std::pair{1234.5f, -kInf}}) {
        EXPECT_EQ(WriteDatabase(true, ValueTime(), depth, value, 50).outcome, Outcome::Refused);
        EXPECT_EQ(AddGammaViewRow(ValueTime(), depth, value).outcome, Outcome::Refused);
    }
    // Read before the file is removed below, since Rows() cannot open a missing file.
    EXPECT_TRUE(Gamma().empty());
    EXPECT_TRUE(Tarvel().empty());

    // File missing: no row anywhere, no box, and no file made by any of the writers.
    fs::remove(DbPath());
    EXPECT_EQ(WriteDatabase(true, ValueTime(), 1234.5f, 56.5f, 50).outcome, Outcome::NoFile);
    // Code 52 has no Gamma insert, so this reaches the missing file by way of the TarvelData write
    // alone.
    EXPECT_EQ(WriteDatabase(true, ValueTime(), 1234.5f, 56.5f, 52).outcome, Outcome::NoFile);
    EXPECT_EQ(AddGammaViewRow(ValueTime(), 1234.5f, 56.5f).outcome, Outcome::NoFile);
    EXPECT_EQ(ClearGammaTable().outcome, Outcome::NoFile);
    EXPECT_TRUE(fs::is_empty(m_dir / "Data"));

    // Even without the Data folder.
    fs::remove(m_dir / "Data");
    EXPECT_EQ(WriteDatabase(true, ValueTime(), 1234.5f, 56.5f, 50).outcome, Outcome::NoFile);
    EXPECT_FALSE(fs::exists(m_dir / "Data"));
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

TEST_F(DatabaseWriter, AFailingTarvelDataInsertKeepsTheGammaRowAndShowsOneBox)
{
    // Only the second of the two inserts for code 50 can now fail, which shows that the first is
    // not rolled back with it.
    Exec("DROP TABLE TarvelData");
    // Starts as true so that the check below also fails if the box handler never runs.
    bool openWhileShown = true;
    // The handler runs inside the outer WriteDatabase call, so the write it makes is nested in one
    // that has not yet returned.
    m_prompts->ExpectBox([&](const platform::MessageBoxRequest&) {
        // The connection is closed before the box: nothing of the writer holds the file.
        openWhileShown = DatabaseFileOpen(DbPath());
        // A later value reaching the writer while this box is open works on its own connection;
        // its failure is counted, not stacked.
        const int suppressedBefore = platform::SuppressedCount(displays::kDatabaseWriterBoxKey);
        // Checked as a difference because the count is kept per box key and may not start at zero.
        EXPECT_EQ(WriteDatabase(true, At(2023, 5, 6, 7, 8, 10), 1235.0f, 60.0f, 50).outcome,
                  Outcome::StatementFailed);
        EXPECT_EQ(platform::SuppressedCount(displays::kDatabaseWriterBoxKey), suppressedBefore + 1);
        return platform::BoxResult::Ok;
    });

    const DatabaseResult result = WriteDatabase(true, ValueTime(), 1234.5f, 56.5f, 50);
    EXPECT_EQ(result.outcome, Outcome::StatementFailed);
    EXPECT_FALSE(openWhileShown);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    ExpectWriterBox(m_prompts->Boxes()[0], "no such table: TarvelData");
    // The outer row comes first because its Gamma insert was done before the box opened and the
    // nested write began.
    EXPECT_EQ(Gamma(), (std::vector<Row>{{kTimeText, 1234.5, 56.5, int64_t{0}},
                                         {"2023-05-06 07:08:10", 1235.0, 60.0, int64_t{0}}}));

    // Codes other than 50 give only the box.
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    EXPECT_EQ(WriteDatabase(true, ValueTime(), 1234.5f, 56.5f, 52).outcome, Outcome::StatementFailed);
    ASSERT_EQ(m_prompts->Boxes().size(), 2u);
    ExpectWriterBox(m_prompts->Boxes()[1], "no such table: TarvelData");
    EXPECT_EQ(Gamma().size(), 2u);
}

// Mirror of the previous test: the Gamma insert runs first, and its failure ends the write before
// TarvelData is reached.
TEST_F(DatabaseWriter, AFailingGammaInsertLeavesTheValueWithoutATarvelDataRow)
{
    Exec("DROP TABLE Gamma");
    m_prompts->ExpectBox(platform::BoxResult::Ok);
    EXPECT_EQ(WriteDatabase(true, ValueTime(), 1234.5f, 56.5f, 50).outcome, Outcome::StatementFailed);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    ExpectWriterBox(m_prompts->Boxes()[0], "no such table: Gamma");
    EXPECT_TRUE(Tarvel().empty());

    // Other codes never touch Gamma.
    EXPECT_EQ(WriteDatabase(true, ValueTime(), 1234.5f, 56.5f, 16).outcome, Outcome::Written);
    EXPECT_EQ(Tarvel().size(), 1u);
}

TEST_F(DatabaseWriter, AFileThatIsNotADatabaseGivesTheConnectionBoxAndStaysUnchanged)
{
    std::string noise(8192, '\0');
    // A fixed seed gives the same bytes on each run. They lack the header text SQLite requires,
    // hence "file is not a database".
    std::mt19937 random(2023);
    for (char& byte : noise)
        byte = static_cast<char>(random());
    fs::remove(DbPath());
    // The temporary stream closes at the end of the statement, so all bytes are written before the
    // writer opens the file.
    std::ofstream(DbPath(), std::ios::binary) << noise;

    m_prompts->ExpectBox(platform::BoxResult::Ok);
    const DatabaseResult result = WriteDatabase(true, ValueTime(), 1234.5f, 56.5f, 50);
    EXPECT_EQ(result.outcome, Outcome::ConnectFailed);
    ASSERT_EQ(m_prompts->Boxes().size(), 1u);
    // A connection failure puts a fixed prefix and a carriage return before SQLite's text, while a
    // failed statement shows SQLite's text alone.
    ExpectWriterBox(m_prompts->Boxes()[0], "数据库连接失败.\r错误信息：file is not a database");

    // The other users report the same failure to their callers, without a box of their own.
    const DatabaseResult cleared = ClearGammaTable();
    EXPECT_EQ(cleared.outcome, Outcome::ConnectFailed);
    EXPECT_EQ(cleared.BoxText(), "数据库连接失败.\r错误信息：file is not a database");
    // The error field holds the bare SQLite text; the prefix is added only by BoxText().
    EXPECT_EQ(AddGammaViewRow(ValueTime(), 1234.5f, 56.5f).error, "file is not a database");
    EXPECT_EQ(m_prompts->Boxes().size(), 1u);

    EXPECT_EQ(ReadText(DbPath()), noise);
    EXPECT_EQ(fs::directory_iterator(m_dir / "Data")->path().filename(), "GammaDecodeData.db");
}

TEST_F(DatabaseWriter, NewJobEmptiesGammaOnlyAndTheGammaViewRowHasValidate1)
{
    ASSERT_EQ(WriteDatabase(true, ValueTime(), 1234.5f, 56.5f, 50).outcome, Outcome::Written);
    // A kept code-50 value stands twice in Gamma, told apart by Validate.
    const DatabaseResult viewRow = AddGammaViewRow(ValueTime(), 1234.5f, 56.5f);
    EXPECT_EQ(viewRow.outcome, Outcome::Written) << viewRow.error;
    // A negative value is stored like any other finite one.
    EXPECT_EQ(AddGammaViewRow(At(2023, 5, 6, 7, 8, 11), 1236.25f, -1.0f).outcome, Outcome::Written);
    EXPECT_EQ(Gamma(), (std::vector<Row>{{kTimeText, 1234.5, 56.5, int64_t{0}},
                                         {kTimeText, 1234.5, 56.5, int64_t{1}},
                                         {"2023-05-06 07:08:11", 1236.25, -1.0, int64_t{1}}}));

    // Written is also the success outcome for clearing, although no row is added.
    const DatabaseResult cleared = ClearGammaTable();
    EXPECT_EQ(cleared.outcome, Outcome::Written) << cleared.error;
    EXPECT_TRUE(Gamma().empty());
    EXPECT_EQ(Tarvel().size(), 1u);

    // Errors come back as SQLite's text for the caller's own box.
    Exec("DROP TABLE Gamma");
    const DatabaseResult failed = ClearGammaTable();
    EXPECT_EQ(failed.outcome, Outcome::StatementFailed);
    EXPECT_EQ(failed.BoxText(), "no such table: Gamma");
    EXPECT_EQ(AddGammaViewRow(ValueTime(), 1.0f, 2.0f).BoxText(), "no such table: Gamma");
    EXPECT_TRUE(m_prompts->Boxes().empty());
}

}  // namespace
