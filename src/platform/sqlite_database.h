#pragma once
// SQLite on a file that already exists: opened read-write, never created, with a short busy
// timeout. Statements are prepared once and take their values through bindings only, never
// through text pasted into the SQL. Nothing throws; every failure carries SQLite's own text.

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class SqliteDatabase;

// One prepared statement. Parameters and columns are numbered as SQLite numbers them:
// parameters from 1, result columns from 0. The statement may outlive its database object
// (the connection is closed lazily until the last statement is finalized), but a caller that
// needs the file released finalizes its statements first.
class SqliteStatement {
public:
    enum class StepResult { Row, Done, Error };

    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool IsValid() const { return m_stmt != nullptr; }

    // False (text in Error()) for an index out of range or an invalid statement.
    bool BindText(int index, std::string_view text);
    bool BindDouble(int index, double value);
    bool BindInt(int index, int64_t value);
    bool BindNull(int index);

    StepResult Step();
    // Steps until the statement is done (for statements that return no rows); false on error.
    bool Run();
    // Back to the start with every binding cleared; false when the last step had failed.
    bool Reset();
    void Finalize();

    // Getters for the current row; a column out of range reads as NULL / "" / 0.
    int ColumnCount() const;
    std::string ColumnName(int column) const;
    bool ColumnIsNull(int column) const;
    std::string ColumnText(int column) const;
    double ColumnDouble(int column) const;
    int64_t ColumnInt(int column) const;

    // The text of the last failure ("" before any).
    const std::string& Error() const { return m_error; }

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    bool Check(int rc);
    bool InRange(int column) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::string m_error;
};

class SqliteDatabase {
public:
    static constexpr int kBusyTimeoutMs = 100;

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens an existing database file read-write and reads its schema once, so a missing file
    // ("unable to open database file"), a file that is not a database ("file is not a database")
    // or one locked by another writer ("database is locked") fails here. Never creates a file;
    // an empty path is refused, and a relative path is always taken as a file name (":memory:"
    // or "file:..." names no special database). Closes a connection already open first.
    bool OpenExisting(const std::string& path, std::string* error);
    bool IsOpen() const { return m_db != nullptr; }
    void Close();

    // Exactly one statement; an invalid statement and *error when it does not compile, when
    // the text holds more than one statement or none, or when the database is not open.
    SqliteStatement Prepare(std::string_view sql, std::string* error);
    // Prepare and Run for a statement without parameters.
    bool Execute(std::string_view sql, std::string* error);
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int64_t Changes() const;

private:
    sqlite3* m_db = nullptr;
};

}  // namespace platform
