/*
 * Writes decoded values to the SQLite database with fixed statements, and empties table Gamma on
 * request. The entry points share one path: check that the file exists, open a local connection,
 * run the statement, and turn the first failure into a DatabaseResult with its error text. No
 * state is kept between calls, so they need no particular order. A code's column and its INSERT
 * come from one table, searched by the writer and the column query alike. Only WriteDatabase shows
 * a box itself.
 */
#include "displays/database_writer.h"

#include "core/survey/parameter_codes.h"
#include "platform/prompts.h"
#include "platform/sqlite_database.h"

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <utility>

namespace displays {
namespace {

using Outcome = DatabaseResult::Outcome;

// Every statement text is fixed here; only bound values come from the caller.
constexpr char kInsertGamma[] = "INSERT INTO Gamma(Time, Depth, API) VALUES(?, ?, ?)";
// Validate is the literal 1, so this statement takes the same three bindings, in the same order,
// as kInsertGamma.
constexpr char kInsertGammaView[] = "INSERT INTO Gamma(Time, Depth, API, Validate) VALUES(?, ?, ?, 1)";
constexpr char kDeleteGamma[] = "DELETE FROM Gamma";
constexpr char kInsertTarvelPlain[] = "INSERT INTO TarvelData(Time, MD) VALUES(?, ?)";

struct TarvelColumn {
    uint8_t code;
    const char* column;
    const char* insert;  // Time, MD and the value
};

// Each insert binds Time, MD and the value in that order, as WriteDecodedValue passes them. The
// column text repeats the name inside the insert, so the two must change together:
// TarvelDataColumn reports the first, the write uses the second.
constexpr TarvelColumn kTarvelColumns[] = {
    {param_code::kInclination, "INC", "INSERT INTO TarvelData(Time, MD, INC) VALUES(?, ?, ?)"},
    {param_code::kAzimuth, "AZI", "INSERT INTO TarvelData(Time, MD, AZI) VALUES(?, ?, ?)"},
    {param_code::kProbeTemperature, "TEMP", "INSERT INTO TarvelData(Time, MD, TEMP) VALUES(?, ?, ?)"},
    {param_code::kGammaTotal, "GR", "INSERT INTO TarvelData(Time, MD, GR) VALUES(?, ?, ?)"},
    {param_code::kLwdGammaUp, "AGR_GR1", "INSERT INTO TarvelData(Time, MD, AGR_GR1) VALUES(?, ?, ?)"},
    {param_code::kLwdGammaRight, "AGR_GR2", "INSERT INTO TarvelData(Time, MD, AGR_GR2) VALUES(?, ?, ?)"},
    {param_code::kLwdGammaDown, "AGR_GR3", "INSERT INTO TarvelData(Time, MD, AGR_GR3) VALUES(?, ?, ?)"},
    {param_code::kLwdGammaLeft, "AGR_GR4", "INSERT INTO TarvelData(Time, MD, AGR_GR4) VALUES(?, ?, ?)"},
};

const TarvelColumn* FindTarvelColumn(uint8_t code)
{
    for (const auto& entry : kTarvelColumns) {
        if (entry.code == code)
            return &entry;
    }
    // Having no column is not an error: such a code, 51 for example, gets its row through
    // kInsertTarvelPlain.
    return nullptr;
}

DatabaseResult Result(Outcome outcome, std::string error = {})
{
    DatabaseResult result;
    result.outcome = outcome;
    result.error = std::move(error);
    return result;
}

bool DatabaseFileExists()
{
    // This overload reports a failed query as false instead of throwing, so a path that cannot be
    // examined ends as NoFile too.
    std::error_code ec;
    return std::filesystem::exists(kDatabasePath, ec);
}

// One bound statement run to its end; its text and values fixed by the caller. The statement
// is finalized on return.
struct Binding {
    enum class Kind { Text, Real } kind;
    // Only the member that kind selects is read; the other keeps its empty value.
    std::string text;
    double real = 0.0;
};

// Binds the values to the placeholders in list order, then runs the statement, stopping at the
// first failure. The error pointer is written without a check, so it must not be null.
bool RunStatement(platform::SqliteDatabase& db, const char* sql, std::initializer_list<Binding> values,
                  std::string* error)
{
    platform::SqliteStatement statement = db.Prepare(sql, error);
    if (!statement.IsValid())
        return false;
    // SQLite numbers parameters from 1: Time is 1, the depth 2, the value 3.
    int index = 1;
    for (const Binding& value : values) {
        const bool bound = value.kind == Binding::Kind::Text ? statement.BindText(index, value.text)
                                                             : statement.BindDouble(index, value.real);
        // The text is copied out now because the statement it comes from ends with this function.
        if (!bound) {
            *error = statement.Error();
            return false;
        }
        ++index;
    }
    if (!statement.Run()) {
        *error = statement.Error();
        return false;
    }
    return true;
}

Binding Text(std::string text)
{
    return Binding{Binding::Kind::Text, std::move(text), 0.0};
}

// The float's exact value: no rounding to a shorter decimal on the way in.
Binding Real(float value)
{
    return Binding{Binding::Kind::Real, {}, static_cast<double>(value)};
}

// The rows of one decoded value, on a connection of its own that is closed on return.
DatabaseResult WriteDecodedValue(const platform::OleDateTime& time, float depth, float value, uint8_t code)
{
    platform::SqliteDatabase db;
    std::string error;
    if (!db.OpenExisting(kDatabasePath, &error))
        return Result(Outcome::ConnectFailed, error);

    const std::string timeText = platform::FormatDateTime(time, kDatabaseTimeFormat);
    // Code 50 writes twice, Gamma first and then the GR column of TarvelData. A failed Gamma
    // insert returns before TarvelData is touched.
    if (code == param_code::kGammaTotal &&
        !RunStatement(db, kInsertGamma, {Text(timeText), Real(depth), Real(value)}, &error))
        return Result(Outcome::StatementFailed, error);

    const TarvelColumn* column = FindTarvelColumn(code);
    const bool written = column
        ? RunStatement(db, column->insert, {Text(timeText), Real(depth), Real(value)}, &error)
        : RunStatement(db, kInsertTarvelPlain, {Text(timeText), Real(depth)}, &error);
    if (!written)
        return Result(Outcome::StatementFailed, error);
    return Result(Outcome::Written);
}

}  // namespace

std::string DatabaseResult::BoxText() const
{
    if (outcome == Outcome::ConnectFailed)
        return "数据库连接失败.\r错误信息：" + error;
    return error;
}

const char* TarvelDataColumn(uint8_t code)
{
    const TarvelColumn* entry = FindTarvelColumn(code);
    return entry ? entry->column : nullptr;
}

DatabaseResult WriteDatabase(bool switchOn, const platform::OleDateTime& time, float depth, float value,
                             uint8_t code)
{
    // Tested first, so with the switch off a NaN value reports SwitchOff, not Refused.
    if (!switchOn)
        return Result(Outcome::SwitchOff);
    // No inf or NaN in the database; the value is dropped without a box (its cause is mended
    // where it arises).
    if (!std::isfinite(depth) || !std::isfinite(value))
        return Result(Outcome::Refused, "depth or value is not a finite number");
    if (!DatabaseFileExists())
        return Result(Outcome::NoFile);

    // The connection is closed inside; the box comes after, so a later value reaching the
    // writer while it is open finds nothing of this call in use.
    DatabaseResult result = WriteDecodedValue(time, depth, value, code);
    // Refused and NoFile bring no box; the caller can tell them apart by the outcome, and Ok() is
    // false only for Refused.
    if (result.outcome == Outcome::ConnectFailed || result.outcome == Outcome::StatementFailed) {
        platform::MessageBoxRequest box;
        box.text = result.BoxText();
        box.caption = kDatabaseWriteCaption;
        box.buttons = platform::BoxButtons::Ok;
        box.icon = platform::BoxIcon::Warning;
        box.singleKey = kDatabaseWriterBoxKey;
        platform::MessageBox(box);
    }
    return result;
}

DatabaseResult ClearGammaTable()
{
    if (!DatabaseFileExists())
        return Result(Outcome::NoFile);
    platform::SqliteDatabase db;
    std::string error;
    if (!db.OpenExisting(kDatabasePath, &error))
        return Result(Outcome::ConnectFailed, error);
    // There is nothing to bind, so the text runs directly; a table that is already empty also
    // gives Written.
    if (!db.Execute(kDeleteGamma, &error))
        return Result(Outcome::StatementFailed, error);
    return Result(Outcome::Written);
}

DatabaseResult AddGammaViewRow(const platform::OleDateTime& time, float depth, float api)
{
    // Tested ahead of the file, so a bad value reports Refused even when the database is missing.
    if (!std::isfinite(depth) || !std::isfinite(api))
        return Result(Outcome::Refused, "depth or value is not a finite number");
    if (!DatabaseFileExists())
        return Result(Outcome::NoFile);
    platform::SqliteDatabase db;
    std::string error;
    if (!db.OpenExisting(kDatabasePath, &error))
        return Result(Outcome::ConnectFailed, error);
    const std::string timeText = platform::FormatDateTime(time, kDatabaseTimeFormat);
    if (!RunStatement(db, kInsertGammaView, {Text(timeText), Real(depth), Real(api)}, &error))
        return Result(Outcome::StatementFailed, error);
    return Result(Outcome::Written);
}

}  // namespace displays
