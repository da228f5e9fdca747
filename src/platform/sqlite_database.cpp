/*
 * Wraps an SQLite connection and its prepared statements in movable owners that report failure by
 * return value and error text. OpenExisting accepts a regular file only once its schema can be
 * read; Prepare then compiles exactly one statement. The caller binds parameters, steps, reads
 * columns while on a row, and resets to run again. Execute covers the whole path for a statement
 * that needs neither parameters nor results.
 */
#include "platform/sqlite_database.h"

#include "platform/file_io.h"

#include <sqlite3.h>

#include <cstdint>
#include <sys/stat.h>
#include <utility>

namespace platform {
namespace {

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// A failed open normally still leaves a handle that carries the error text; it is null only when
// SQLite could not allocate one.
std::string ConnectionError(sqlite3* db)
{
    return db ? std::string(sqlite3_errmsg(db)) : std::string("out of memory");
}

// Only blanks and statement separators may follow the one statement prepared.
bool OnlySeparators(const char* tail, const char* end)
{
    // Bounded by the end pointer because a string_view need not be zero-terminated. A tail of "
    // ;\n" passes, while a trailing SQL comment is refused.
    for (; tail < end; ++tail) {
        const char c = *tail;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ';')
            return false;
    }
    return true;
}

}  // namespace

// ---- SqliteStatement

SqliteStatement::~SqliteStatement()
{
    Finalize();
}

// The source is left with null pointers, so its destructor finalizes nothing.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)),
      m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_error(std::move(other.m_error))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    // Without this test a self-move would finalize the very statement it is about to keep.
    if (this != &other) {
        Finalize();
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_error = std::move(other.m_error);
    }
    return *this;
}

void SqliteStatement::Finalize()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_db = nullptr;
}

bool SqliteStatement::Check(int rc)
{
    if (rc == SQLITE_OK)
        return true;
    // The message describes the connection's latest failure, so it is fetched before any other
    // call on that connection can replace it.
    m_error = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    return false;
}

bool SqliteStatement::BindText(int index, std::string_view text)
{
    if (!m_stmt) {
        m_error = "statement not prepared";
        return false;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away afterwards.
    // Indexes start at 1. A view with a null data pointer binds NULL, whereas "" binds an empty
    // text.
    return Check(sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8));
}

bool SqliteStatement::BindDouble(int index, double value)
{
    if (!m_stmt) {
        m_error = "statement not prepared";
        return false;
    }
    return Check(sqlite3_bind_double(m_stmt, index, value));
}

bool SqliteStatement::BindInt(int index, int64_t value)
{
    if (!m_stmt) {
        m_error = "statement not prepared";
        return false;
    }
    return Check(sqlite3_bind_int64(m_stmt, index, static_cast<sqlite3_int64>(value)));
}

bool SqliteStatement::BindNull(int index)
{
    if (!m_stmt) {
        m_error = "statement not prepared";
        return false;
    }
    return Check(sqlite3_bind_null(m_stmt, index));
}

SqliteStatement::StepResult SqliteStatement::Step()
{
    if (!m_stmt) {
        m_error = "statement not prepared";
        return StepResult::Error;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return StepResult::Row;
    if (rc == SQLITE_DONE)
        return StepResult::Done;
    m_error = sqlite3_errmsg(m_db);
    return StepResult::Error;
}

bool SqliteStatement::Run()
{
    for (;;) {
        switch (Step()) {
        case StepResult::Row:
            // Rows are discarded; this continues the outer loop, which steps again until the
            // statement is done or fails.
            continue;
        case StepResult::Done:
            return true;
        case StepResult::Error:
            return false;
        }
    }
}

bool SqliteStatement::Reset()
{
    if (!m_stmt) {
        m_error = "statement not prepared";
        return false;
    }
    // A reset alone keeps the old bindings. Clearing them makes any parameter not bound again read
    // as NULL.
    sqlite3_clear_bindings(m_stmt);
    // sqlite3_reset repeats the error of a failed last step, so false here can mean the previous
    // run failed.
    return Check(sqlite3_reset(m_stmt));
}

bool SqliteStatement::InRange(int column) const
{
    // SQLite leaves reads of a column outside the result undefined, so the column readers check
    // here first.
    return m_stmt && column >= 0 && column < sqlite3_column_count(m_stmt);
}

int SqliteStatement::ColumnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

std::string SqliteStatement::ColumnName(int column) const
{
    if (!InRange(column))
        return {};
    const char* name = sqlite3_column_name(m_stmt, column);
    return name ? std::string(name) : std::string();
}

bool SqliteStatement::ColumnIsNull(int column) const
{
    // A column out of range counts as NULL. Ask this before reading the value, since a type
    // conversion by another reader makes the reported type undefined.
    return !InRange(column) || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string SqliteStatement::ColumnText(int column) const
{
    if (!InRange(column))
        return {};
    // The text must be fetched before the byte count: fetching may convert the value, and the
    // count then applies to the converted form. Using the count also preserves embedded zero
    // bytes.
    const auto* text = sqlite3_column_text(m_stmt, column);
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    if (!text || bytes <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes));
}

double SqliteStatement::ColumnDouble(int column) const
{
    // NULL also reads as 0.0; only ColumnIsNull tells it from a stored zero.
    return InRange(column) ? sqlite3_column_double(m_stmt, column) : 0.0;
}

int64_t SqliteStatement::ColumnInt(int column) const
{
    return InRange(column) ? static_cast<int64_t>(sqlite3_column_int64(m_stmt, column)) : 0;
}

// ---- SqliteDatabase

SqliteDatabase::~SqliteDatabase()
{
    Close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept : m_db(std::exchange(other.m_db, nullptr))
{
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    if (this != &other) {
        Close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

void SqliteDatabase::Close()
{
    // close_v2: statements still alive keep the connection until they are finalized, so a
    // statement outliving its database never touches freed memory.
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteDatabase::OpenExisting(const std::string& path, std::string* error)
{
    // The old connection goes first, so a failed open leaves the object closed.
    Close();
    if (path.empty()) {
        SetError(error, "no database file named");
        return false;
    }
    // "./" keeps a relative name from meaning an in-memory database or a URI.
    const std::string fileName = path.front() == '/' ? path : "./" + path;
    // A device (a link to /dev/zero) or a FIFO would open as an empty database or hang the open:
    // only a regular file is taken, before it is opened and again once it is.
    const auto notRegular = [&path] {
        struct stat st {};
        // A failing stat is not treated as a refusal; a missing file is left for sqlite3_open_v2
        // to report.
        return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    };
    if (notRegular()) {
        SetError(error, NotRegularFileText(path));
        return false;
    }

    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error and no empty database is created.
    const int rc = sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        SetError(error, ConnectionError(db));
        // A failed open can still leave a handle to release; closing null does nothing. The error
        // text is copied first because it belongs to the handle.
        sqlite3_close_v2(db);
        return false;
    }
    // Set before the schema check, so that read also waits for another connection's lock.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    // The first read of the schema is where a file that is not a database shows.
    sqlite3_stmt* stmt = nullptr;
    int check = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
    if (check == SQLITE_OK) {
        check = sqlite3_step(stmt);
        if (check == SQLITE_ROW || check == SQLITE_DONE)
            check = SQLITE_OK;
    }
    if (check != SQLITE_OK) {
        SetError(error, ConnectionError(db));
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_finalize(stmt);
    if (notRegular()) {
        SetError(error, NotRegularFileText(path));
        sqlite3_close_v2(db);
        return false;
    }
    // Ownership is taken only after the last check; each earlier exit closes the local handle
    // itself.
    m_db = db;
    return true;
}

SqliteStatement SqliteDatabase::Prepare(std::string_view sql, std::string* error)
{
    if (!m_db) {
        SetError(error, "database not open");
        return {};
    }
    // SQLite takes the length as an int, so a longer text would not survive the cast below.
    if (sql.size() > static_cast<size_t>(INT32_MAX)) {
        SetError(error, "statement text too long");
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        SetError(error, sqlite3_errmsg(m_db));
        sqlite3_finalize(stmt);
        return {};
    }
    // Blank or comment-only text compiles without error but yields no statement.
    if (!stmt) {
        SetError(error, "no statement to prepare");
        return {};
    }
    // For "DELETE FROM a; DELETE FROM b" the tail starts after the first semicolon, so the text is
    // refused before either part has run.
    if (tail && !OnlySeparators(tail, sql.data() + sql.size())) {
        sqlite3_finalize(stmt);
        SetError(error, "more than one statement in one text");
        return {};
    }
    return SqliteStatement(m_db, stmt);
}

bool SqliteDatabase::Execute(std::string_view sql, std::string* error)
{
    SqliteStatement statement = Prepare(sql, error);
    // Prepare has already filled in the error; a failure while running is copied from the
    // statement below.
    if (!statement.IsValid())
        return false;
    if (!statement.Run()) {
        SetError(error, statement.Error());
        return false;
    }
    return true;
}

int64_t SqliteDatabase::Changes() const
{
    // Counts the rows of the latest completed INSERT, UPDATE or DELETE on this connection. Other
    // statements leave the number as it was, so read it straight after the change.
    return m_db ? static_cast<int64_t>(sqlite3_changes64(m_db)) : 0;
}

}  // namespace platform
