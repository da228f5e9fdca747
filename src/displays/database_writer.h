#pragma once
// The gamma database "Data/GammaDecodeData.db" (tables Gamma and TarvelData, prepared outside
// the programs from scripts/GammaDecodeData.sql). Every writer here does nothing when the file
// is missing and never creates it; each call opens its own connection, binds every value and
// closes the connection before it returns, so a box shown afterwards holds no database open.

#include "platform/ole_datetime.h"

#include <cstdint>
#include <string>

namespace displays {

inline constexpr char kDatabasePath[] = "Data/GammaDecodeData.db";
inline constexpr char kDatabaseTimeFormat[] = "%Y-%m-%d %H:%M:%S";
// Caption of the writer's boxes, seven blanks on each side.
inline constexpr char kDatabaseWriteCaption[] = "       添加失败       ";
// Key of the writer's boxes: one at a time, further failures are counted.
inline constexpr char kDatabaseWriterBoxKey[] = "database-writer";

// What a database call did. Callers that show their own boxes take BoxText().
struct DatabaseResult {
    enum class Outcome {
        Written,          // the statement ran
        SwitchOff,        // the database switch is off: nothing looked at
        NoFile,           // the database file is missing: nothing done
        Refused,          // a depth or value that is not finite: nothing written (error says so)
        ConnectFailed,    // the file could not be opened or its schema read (error: SQLite's text)
        StatementFailed,  // a statement failed (error: SQLite's text, e.g. "no such table: Gamma")
    };

    Outcome outcome = Outcome::Written;
    std::string error;

    // True when nothing failed (also when nothing was to be done).
    bool Ok() const
    {
        return outcome == Outcome::Written || outcome == Outcome::NoFile || outcome == Outcome::SwitchOff;
    }
    // "数据库连接失败.\r错误信息：<error>" for a failed connection, else the error itself.
    std::string BoxText() const;
};

// The TarvelData column a parameter code's value goes to (16 INC, 17 AZI, 22 TEMP, 50 GR,
// 209-212 AGR_GR1-AGR_GR4), or nullptr for a code whose row holds Time and MD only.
const char* TarvelDataColumn(uint8_t code);

// The decoded-value list's writer. Switch off, a missing file, or a depth or value that is not
// finite: nothing at all. Code 50 adds a Gamma row (Time, Depth, API; Validate left to its
// default), then every code adds a TarvelData row (Time, MD and the code's column). A failure
// shows one warning box (SQLite's text; a failed connection with the connection text) after the
// connection is closed; a Gamma row already added stays. Returns what happened, for tests.
DatabaseResult WriteDatabase(bool switchOn, const platform::OleDateTime& time, float depth,
                             float value, uint8_t code);

// A new job empties table Gamma ("DELETE FROM Gamma"); TarvelData is kept. No box: the caller
// shows its own ("初始化失败" for a failed statement).
DatabaseResult ClearGammaTable();

// The gamma view's row: Gamma(Time, Depth, API, Validate 1), whatever the database switch.
// No box: the caller shows its own.
DatabaseResult AddGammaViewRow(const platform::OleDateTime& time, float depth, float api);

}  // namespace displays
