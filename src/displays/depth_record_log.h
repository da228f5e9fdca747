#pragma once
// A depth record log under Save/: the 8-byte header (int32 counter, float reference depth)
// followed by fixed-size records, gamma (48 bytes) or resistivity (252 bytes). The same code
// serves both sizes; the gamma and resistivity logs put their record types and rules on top.
// Everything goes through the shared record log, so appends and rewrites hold the advisory lock
// the curve editor also takes, a torn tail is cut back before an append, and a read-change-rewrite
// happens under one hold of the lock so no append from the other program is lost.

#include "platform/record_log.h"
#include "shared/log_header.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace displays {

class DepthRecordLog {
public:
    // maxRecords: the most whole records the log is loaded or rewritten with.
    DepthRecordLog(std::filesystem::path path, std::size_t recordSize, std::size_t maxRecords);

    const std::filesystem::path& path() const { return m_log.path(); }
    std::size_t recordSize() const { return m_log.recordSize(); }

    bool Exists() const;

    // Creates the log with the header (0, depth) when it is missing (or shorter than a header);
    // an existing log is left as it is. Save/ is never created: a missing folder is a failure.
    bool CreateWithHeader(float depth, std::string* error = nullptr);

    std::optional<LogHeader> ReadHeader(std::string* error = nullptr) const;

    // Whole records only; a torn last record is not counted.
    std::optional<std::size_t> CountRecords(std::string* error = nullptr) const;

    // The last whole record into out (recordSize bytes); out is left empty when the log holds no
    // whole record. False when the log cannot be read (missing included).
    bool ReadLastRecord(std::vector<uint8_t>& out, std::string* error = nullptr) const;

    // Record i (recordSize bytes), read and overwritten in place.
    bool ReadRecord(std::size_t index, std::span<uint8_t> out, std::string* error = nullptr) const;
    bool WriteRecord(std::size_t index, std::span<const uint8_t> record, std::string* error = nullptr);

    // Appends after the last whole record; a missing log is created with the header (0, depth of
    // the new log). On failure nothing of the record stays in the file.
    bool Append(std::span<const uint8_t> record, float depthIfNew, std::string* error = nullptr);

    // Streams the whole records in file order (for loading a list of tens of thousands of rows).
    bool ForEachRecord(const platform::RecordLog::Visitor& visit, std::string* error = nullptr) const;

    // Every whole record as Record (a type with Read(const uint8_t*)); a missing log gives none.
    // A log of more than maxRecords whole records is refused (TooLargeLogText) before anything is
    // allocated; records appended meanwhile are read up to that many.
    template <class Record>
    bool LoadRecords(std::vector<Record>& records, std::string* error = nullptr) const
    {
        const std::size_t maxRecords = m_maxRecords;
        records.clear();
        if (!Exists())
            return true;
        const std::optional<std::size_t> count = CountRecords(error);
        if (!count)
            return false;
        if (*count > maxRecords) {
            RefuseTooLarge(*count, maxRecords, error);
            return false;
        }
        records.reserve(*count);
        return ForEachRecord(
            [&records, maxRecords](std::size_t, const uint8_t* bytes) {
                if (records.size() == maxRecords)
                    return false;
                records.push_back(Record::Read(bytes));
                return true;
            },
            error);
    }

    // Header and all whole records (records: count * recordSize bytes).
    bool ReadAll(std::vector<uint8_t>* header, std::vector<uint8_t>* records,
                 std::string* error = nullptr) const;

    // Read, change and rewrite under one hold of the lock (temporary file, fsync, rename).
    // change() returning false leaves the log untouched. The log must exist; one of more than
    // maxRecords whole records is refused unread.
    bool Modify(const platform::RecordLog::Change& change, std::string* error = nullptr);

    enum class DropStatus {
        Dropped,        // the rest written back under the unchanged header
        NothingChosen,  // no index given: nothing written
        NoLog,          // the log does not exist: nothing written
        CountMismatch,  // the log's whole records differ from the rows shown: nothing written
        BadIndex,       // an index past the rows shown: nothing written
        Failed,         // read or rewrite failed: the log is as it was
    };
    struct DropResult {
        DropStatus status = DropStatus::Failed;
        std::size_t recordsBefore = 0;  // whole records found (Dropped, CountMismatch)
        std::size_t recordsAfter = 0;   // whole records written (Dropped)
        std::string error;              // the reason, for a message (all but Dropped)
    };

    // Drops exactly the records at these indexes (row i is record i; order and repeats do not
    // matter) and writes the others back byte for byte under the unchanged header. expectedCount
    // is the number of rows the list shows: a log holding another number of whole records is
    // refused, since its rows and records no longer line up.
    DropResult DropRecords(std::span<const std::size_t> indexes, std::size_t expectedCount);

private:
    void RefuseTooLarge(std::size_t count, std::size_t maxRecords, std::string* error) const;

    platform::RecordLog m_log;
    std::size_t m_maxRecords;
};

// The 8 header bytes (counter 0, the depth).
std::vector<uint8_t> MakeLogHeaderBytes(float depth);

// The first steps of offering a record to a main log and its copy: both logs are created with
// the record's depth as header when missing (also for a record that is dropped later), and while
// drilling or re-measuring lastDepth is the depth of the main log's last whole record (0 when it
// has none). On failure *failed names the log that failed.
bool PrepareOffer(DepthRecordLog& main, DepthRecordLog& copy, float depth, uint8_t drillState,
                  std::size_t depthOffset, float& lastDepth, std::string* error,
                  const DepthRecordLog** failed);

// The depth a new log's header gets from the record that creates it (0 for inf or NaN, which no
// file may hold).
float HeaderDepth(float depth);

// The value typed into cell `column` of a record view whose editable columns are 1 (the depth)
// to lastColumn: the refusal's text when the column takes no edit, the depth is empty or the
// text is not one whole number the column can hold (a depth, a reading); an empty value cell
// reads 0 (absent).
std::optional<std::string> ReadEditedCell(int column, int lastColumn, std::string_view text, float& value);

// What an edited cell did to a record view's logs.
enum class CellEditStatus {
    Written,  // the main log took the value (copyChanged: the copy did too)
    Refused,  // bad text or column: the cell gets its old text back, nothing written
    NoLog,    // no main log: only the list cell changes
    Failed,   // the main log could not be read or written: nothing written
};
struct CellEditResult {
    CellEditStatus status = CellEditStatus::Failed;
    bool copyChanged = false;
    // Refused: why, for a message box; Failed: the reason; Written: a note on the copy, if any.
    std::string message;
};

// The edit of cell (row, column) in the main log: the typed text read as ReadEditedCell reads
// it, then setField(record, column, value) on record `row`, written back in place. `before`
// gets the record as it was and `value` the number written.
template <class Record, class SetField>
CellEditResult EditRecordCell(DepthRecordLog& log, std::size_t row, int column, int lastColumn, std::string_view text,
                              SetField setField, Record* before = nullptr, float* value = nullptr)
{
    CellEditResult result;
    float typed = 0.0f;
    if (std::optional<std::string> refused = ReadEditedCell(column, lastColumn, text, typed)) {
        result.status = CellEditStatus::Refused;
        result.message = std::move(*refused);
        return result;
    }
    if (!log.Exists()) {
        result.status = CellEditStatus::NoLog;
        return result;
    }
    std::array<uint8_t, Record::kSize> bytes{};
    if (!log.ReadRecord(row, bytes, &result.message)) {
        result.status = CellEditStatus::Failed;
        return result;
    }
    Record record = Record::Read(bytes.data());
    if (before)
        *before = record;
    setField(record, column, typed);
    record.Write(bytes.data());
    if (!log.WriteRecord(row, bytes, &result.message)) {
        result.status = CellEditStatus::Failed;
        return result;
    }
    if (value)
        *value = typed;
    result.status = CellEditStatus::Written;
    return result;
}

// A record's depth moved on from the last logged depth by more than 0.005 m (0.005 or less is the
// same depth).
bool DepthMovedOn(float depth, float lastDepth);

// A record view's two logs: the main log, which the view lists, edits and deletes from, and
// its copy, which the curve editor rewrites.
template <class Record>
class DepthLogPair {
public:
    DepthLogPair(std::filesystem::path mainPath, std::filesystem::path copyPath)
        : m_main(std::move(mainPath), Record::kSize, Record::kMaxLogRecords),
          m_copy(std::move(copyPath), Record::kSize, Record::kMaxLogRecords)
    {
    }

    DepthRecordLog& Main() { return m_main; }
    DepthRecordLog& Copy() { return m_copy; }

    // The main log's whole records in file order; a missing log gives none and succeeds, one of
    // more than Record::kMaxLogRecords is refused unread (as is a rewrite of either log).
    bool Load(std::vector<Record>& records, std::string* error = nullptr) const
    {
        return m_main.LoadRecords(records, error);
    }

    // Deletes the records of the selected rows from the main log (the copy stays as it is).
    // rowCount is the number of rows the list shows; see DepthRecordLog::DropRecords.
    DepthRecordLog::DropResult DeleteRows(std::span<const std::size_t> rows, std::size_t rowCount)
    {
        return m_main.DropRecords(rows, rowCount);
    }

    using EditStatus = CellEditStatus;
    using EditResult = CellEditResult;

protected:
    DepthRecordLog m_main;
    DepthRecordLog m_copy;
};

}  // namespace displays
