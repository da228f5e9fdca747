/*
 * Checks SqliteDatabase and SqliteStatement against real files in fresh folders. The usual path is
 * EmptyDatabase, OpenExisting, Execute for the table, then Prepare, whose statement is bound,
 * stepped and read. Opening and preparing report through the caller's error string, while a
 * statement keeps its own text in Error(). A statement shares the connection it came from, so it
 * can still be stepped after the database object is gone and holds the file open until it is
 * finalized.
 */
#include "platform/sqlite_database.h"

#include "test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::SqliteDatabase;
using platform::SqliteStatement;
namespace fs = std::filesystem;

// An empty file is an empty database to SQLite: enough to start from without creating one here.
fs::path EmptyDatabase(const fs::path& dir, const std::string& name = "test.db")
{
    const fs::path path = dir / name;
    // OpenExisting does not create files, so one has to be there first. The temporary stream
    // creates the file, or empties an old one, and closes it at the end of this statement.
    std::ofstream(path, std::ios::binary).flush();
    return path;
}

std::vector<char> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST(SqliteDatabase, BoundValuesGoInAndComeBackExactly)
{
    const auto dir = testenv::FreshDir("sqlite-bind");
    SqliteDatabase db;
    std::string error;
    ASSERT_TRUE(db.OpenExisting(EmptyDatabase(dir).string(), &error)) << error;
    ASSERT_TRUE(db.Execute("CREATE TABLE t(a TEXT, b REAL, c INTEGER, d REAL)", &error)) << error;

    // Text that would break a statement built by pasting stays plain text.
    const std::string hostile = "it's'); DROP TABLE t; -- 伽马";
    // Widened to double, 0.1f is about 0.10000000149, not the double 0.1. A trip through rounded
    // decimal text would therefore fail the exact comparison below.
    const double exactFloat = static_cast<double>(0.1f);
    {
        SqliteStatement insert = db.Prepare("INSERT INTO t(a, b, c, d) VALUES(?, ?, ?, ?)", &error);
        ASSERT_TRUE(insert.IsValid()) << error;
        // Parameters are numbered from 1 when binding, but columns are numbered from 0 when
        // reading, so parameter 1 comes back as column 0.
        ASSERT_TRUE(insert.BindText(1, hostile)) << insert.Error();
        ASSERT_TRUE(insert.BindDouble(2, exactFloat)) << insert.Error();
        // 2 to the power 40 needs more than 32 bits; cut to a 32-bit int it would come back as 0.
        ASSERT_TRUE(insert.BindInt(3, int64_t{1} << 40)) << insert.Error();
        ASSERT_TRUE(insert.BindNull(4)) << insert.Error();
        EXPECT_EQ(insert.Step(), SqliteStatement::StepResult::Done);
        EXPECT_EQ(db.Changes(), 1);

        // Reset clears the bindings: the second row is all NULL.
        ASSERT_TRUE(insert.Reset()) << insert.Error();
        EXPECT_TRUE(insert.Run()) << insert.Error();
    }

    SqliteStatement select = db.Prepare("SELECT a, b, c, d FROM t ORDER BY rowid", &error);
    ASSERT_TRUE(select.IsValid()) << error;
    ASSERT_EQ(select.ColumnCount(), 4);
    EXPECT_EQ(select.ColumnName(1), "b");
    ASSERT_EQ(select.Step(), SqliteStatement::StepResult::Row);
    EXPECT_EQ(select.ColumnText(0), hostile);
    EXPECT_EQ(select.ColumnDouble(1), exactFloat);  // bit for bit, not 0.1
    EXPECT_EQ(select.ColumnInt(2), int64_t{1} << 40);
    EXPECT_TRUE(select.ColumnIsNull(3));
    EXPECT_FALSE(select.ColumnIsNull(0));
    // Out of range reads as NULL rather than crashing.
    EXPECT_TRUE(select.ColumnIsNull(4));
    EXPECT_EQ(select.ColumnText(-1), "");
    ASSERT_EQ(select.Step(), SqliteStatement::StepResult::Row);
    for (int column = 0; column < 4; ++column)
        EXPECT_TRUE(select.ColumnIsNull(column)) << column;
    EXPECT_EQ(select.Step(), SqliteStatement::StepResult::Done);
}

TEST(SqliteDatabase, OpenRefusesWhatIsNotAnExistingDatabaseAndCreatesNothing)
{
    const auto dir = testenv::FreshDir("sqlite-open");
    testenv::ScopedCurrentDir inDir(dir);

    std::vector<char> noise(4096);
    // The fixed seed gives the same bytes on every run. SQLite expects its own header at the start
    // of a file that is not empty, and these bytes do not have it.
    std::mt19937 random(7);
    for (char& byte : noise)
        byte = static_cast<char>(random());
    std::ofstream("noise.db", std::ios::binary).write(noise.data(), static_cast<std::streamsize>(noise.size()));
    fs::create_directory("folder.db");
    fs::create_symlink("/dev/zero", "zero.db");

    struct Case {
        std::string path;
        std::string expected;  // SQLite's text, or ours for a refused name
    };
    // SQLite by itself takes ":memory:" as a private in-memory database and can read a "file:"
    // name as a URI. Here both have to count as plain names of files that do not exist, and so
    // fail like the other missing paths.
    const Case cases[] = {
        {"missing.db", "unable to open database file"},
        {(dir / "missing.db").string(), "unable to open database file"},
        {"Data/missing.db", "unable to open database file"},
        {":memory:", "unable to open database file"},  // a file name like any other
        {"file:missing.db", "unable to open database file"},
        {"noise.db", "file is not a database"},
        {"folder.db", "folder.db is not a regular file"},
        {"zero.db", "zero.db is not a regular file"},  // would open as an empty database
        {"", "no database file named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SqliteDatabase db;
        std::string error;
        EXPECT_FALSE(db.OpenExisting(c.path, &error));
        EXPECT_EQ(error, c.expected);
        EXPECT_FALSE(db.IsOpen());
        // Preparing on a closed database gives an invalid statement and replaces the text left by
        // the failed open.
        EXPECT_FALSE(db.Prepare("SELECT 1", &error).IsValid());
        EXPECT_EQ(error, "database not open");
    }

    // Nothing appeared beside the three prepared entries, and the noise is untouched.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.db", "noise.db", "zero.db"}));
    // The relative name works because inDir still keeps the current directory at dir.
    EXPECT_EQ(FileBytes("noise.db"), noise);
}

TEST(SqliteDatabase, StatementErrorsCarrySqliteText)
{
    const auto dir = testenv::FreshDir("sqlite-errors");
    SqliteDatabase db;
    std::string error;
    ASSERT_TRUE(db.OpenExisting(EmptyDatabase(dir).string(), &error)) << error;
    ASSERT_TRUE(db.Execute("CREATE TABLE t(a TEXT NOT NULL)", &error)) << error;

    struct Case {
        std::string sql;
        std::string expected;
    };
    // SQLite resolves table and column names while preparing, so the first two fail before any
    // step. It also compiles just the first statement of a text, so anything after that has to be
    // noticed and refused, or the DROP TABLE would be silently ignored. A lone separator compiles
    // to no statement at all.
    const Case prepareCases[] = {
        {"INSERT INTO missing(a) VALUES(?)", "no such table: missing"},
        {"INSERT INTO t(b) VALUES(?)", "table t has no column named b"},
        {"INSERT INTO t(a) VALUES('x'); DROP TABLE t", "more than one statement in one text"},
        {"  ;  ", "no statement to prepare"},
    };
    for (const Case& c : prepareCases) {
        SCOPED_TRACE(c.sql);
        error.clear();
        EXPECT_FALSE(db.Prepare(c.sql, &error).IsValid());
        EXPECT_EQ(error, c.expected);
    }
    // The refused second statement never ran.
    EXPECT_TRUE(db.Execute("SELECT a FROM t", &error)) << error;

    // A trailing separator is still one statement.
    SqliteStatement insert = db.Prepare("INSERT INTO t(a) VALUES(?);\n", &error);
    ASSERT_TRUE(insert.IsValid()) << error;
    // The text has a single parameter, so index 2 does not exist. The failed bind leaves the
    // statement usable, and parameter 1 is still NULL at the step below.
    EXPECT_FALSE(insert.BindText(2, "x"));
    EXPECT_EQ(insert.Error(), "column index out of range");
    // Nothing bound: the NOT NULL rule fails at the step, with SQLite's text.
    EXPECT_EQ(insert.Step(), SqliteStatement::StepResult::Error);
    EXPECT_EQ(insert.Error(), "NOT NULL constraint failed: t.a");
    // After a failed step the statement can be reset, bound and run again.
    insert.Reset();
    ASSERT_TRUE(insert.BindText(1, "ok")) << insert.Error();
    EXPECT_TRUE(insert.Run()) << insert.Error();

    // A default-constructed statement has nothing prepared behind it; its calls must fail with a
    // text instead of reaching SQLite with a null handle.
    SqliteStatement empty;
    EXPECT_FALSE(empty.BindDouble(1, 1.0));
    EXPECT_EQ(empty.Step(), SqliteStatement::StepResult::Error);
    EXPECT_EQ(empty.Error(), "statement not prepared");
}

TEST(SqliteDatabase, AFileLockedByAnotherWriterFailsAtOpenAfterTheBusyTimeout)
{
    const auto dir = testenv::FreshDir("sqlite-busy");
    const auto path = EmptyDatabase(dir).string();
    SqliteDatabase holder;
    std::string error;
    ASSERT_TRUE(holder.OpenExisting(path, &error)) << error;
    ASSERT_TRUE(holder.Execute("CREATE TABLE t(a)", &error)) << error;
    // An exclusive transaction keeps other connections from even reading the file, and it lasts
    // until the COMMIT below.
    ASSERT_TRUE(holder.Execute("BEGIN EXCLUSIVE", &error)) << error;

    SqliteDatabase second;
    // SQLite opens files lazily, so the lock can show up here only because OpenExisting reads the
    // file as part of opening. Otherwise the error would first appear at a later statement.
    EXPECT_FALSE(second.OpenExisting(path, &error));
    EXPECT_EQ(error, "database is locked");

    ASSERT_TRUE(holder.Execute("COMMIT", &error)) << error;
    // The object whose open failed can be used again once the lock is gone.
    EXPECT_TRUE(second.OpenExisting(path, &error)) << error;
}

TEST(SqliteDatabase, ClosingReleasesTheFileAndStatementsMayOutliveTheConnection)
{
    const auto dir = testenv::FreshDir("sqlite-close");
    const auto path = EmptyDatabase(dir);
    std::string error;
    // Declared outside the block so that it outlives both db and moved.
    SqliteStatement survivor;
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.OpenExisting(path.string(), &error)) << error;
        ASSERT_TRUE(db.Execute("CREATE TABLE t(a)", &error)) << error;
        survivor = db.Prepare("SELECT count(*) FROM t", &error);
        ASSERT_TRUE(survivor.IsValid()) << error;

        // Moving hands the connection over; the moved-from object is closed.
        SqliteDatabase moved(std::move(db));
        EXPECT_FALSE(db.IsOpen());  // NOLINT(bugprone-use-after-move)
        EXPECT_TRUE(moved.IsOpen());
    }
    // The connection lives on until its last statement is finalized.
    ASSERT_EQ(survivor.Step(), SqliteStatement::StepResult::Row);
    // The query was prepared earlier but is first stepped after both database objects are
    // destroyed; the table has no rows, so the count is 0.
    EXPECT_EQ(survivor.ColumnInt(0), 0);
    survivor.Finalize();
    EXPECT_FALSE(survivor.IsValid());

    // Once finalized, nothing of ours keeps the file open.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        // Each entry is a link to what the descriptor has open. With an error code, an entry that
        // cannot be read gives an empty path, which differs from the database's, instead of an
        // exception. The kernel reports resolved absolute names, so path must be one too for the
        // comparison to mean anything.
        std::error_code ec;
        EXPECT_NE(fs::read_symlink(fd.path(), ec), path);
    }
}

}  // namespace
