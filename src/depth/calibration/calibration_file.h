#pragma once
// A calibration file of named records ("Save/winch.ini", "Save/hookload.ini"): load by index as
// the calibration dialogs do, list for the record picker, find, save (replace or append) and
// delete. Record gives its body bytes (Body), reads itself back (FromRecord) and carries crew,
// well and the saved date-time.

#include "depth/calibration/named_record_file.h"
#include "platform/ole_datetime.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace depth {

template <class Record>
class CalibrationFile {
public:
    CalibrationFile(std::filesystem::path path, NamedRecordFile::BodyMeasure measure, NamedRecordFile::BodyCheck check = {})
        : m_file(std::move(path), std::move(measure), std::move(check))
    {
    }

    const std::filesystem::path& path() const { return m_file.path(); }
    bool Exists() const { return m_file.Exists(); }

    struct LoadResult {
        // True when the file exists (also for a negative index, which loads nothing).
        bool exists = false;
        // Record `index`, or the last whole record read before the file ended or was found
        // damaged; empty when none was read (or the index is negative).
        std::optional<Record> record;
        std::optional<std::string> damage;  // the reader stopped at damage: why
        std::string error;                  // the file could not be read
    };
    // Reads records 0 to index in turn; the last one read is the result.
    LoadResult LoadCalibration(int32_t index) const
    {
        LoadResult result;
        result.exists = m_file.Exists();
        if (!result.exists || index < 0)
            return result;
        const NamedRecordScan scan = m_file.Scan(static_cast<std::size_t>(index) + 1);
        if (scan.readFailed) {
            result.error = scan.error;
            return result;
        }
        if (!scan.records.empty())
            result.record = Record::FromRecord(scan.records.back());
        result.damage = scan.damage;
        return result;
    }

    struct Listing {
        bool exists = false;
        std::vector<Record> records;  // the good records in file order
        std::optional<std::string> damage;
        std::string error;
    };
    Listing List() const
    {
        Listing listing;
        const NamedRecordScan scan = m_file.Scan();
        listing.exists = scan.exists;
        listing.error = scan.error;
        listing.damage = scan.damage;
        for (const NamedRecord& r : scan.records)
            listing.records.push_back(Record::FromRecord(r));
        return listing;
    }

    // Index of the first record with exactly this pair, when the file exists and holds one
    // before any damage.
    std::optional<std::size_t> FindIndex(const std::u16string& crew, const std::u16string& well) const
    {
        return NamedRecordFile::Find(m_file.Scan(), crew, well);
    }

    // The record with this pair gets the new body, or the record is appended. A damaged file is
    // refused and left as it is.
    NamedRecordFile::WriteResult Save(const Record& record) { return m_file.Save(record.crew, record.well, record.Body()); }
    NamedRecordFile::WriteResult Delete(std::size_t index) { return m_file.Delete(index); }

private:
    NamedRecordFile m_file;
};

// The box of a save refused because the file is damaged: "Save/hookload.ini 已损坏，未保存！".
std::string CalibrationNotSavedText(const std::filesystem::path& path);

// One row of the record picker: "%d" of the index, crew "-" well, and the saved date-time as
// "%Y/%m/%d  %H:%M:%S" ("Invalid DateTime" for a stored status that is not valid).
struct CalibrationListRow {
    std::string number;
    std::string name;
    std::string saved;

    bool operator==(const CalibrationListRow&) const = default;
};
CalibrationListRow CalibrationListTexts(std::size_t index, const std::u16string& crew, const std::u16string& well,
                                        const platform::OleDateTime& saved);

// The depth dialog's record index once record `deleted` has left its file: one lower when it
// stood behind it, -1 when it was that record (inUseDeleted), unchanged otherwise.
struct IndexAfterDelete {
    int32_t index = -1;
    bool inUseDeleted = false;
};
IndexAfterDelete AdjustIndexAfterDelete(int32_t index, std::size_t deleted);
// The box after the record in use was deleted.
inline constexpr char kInUseDeletedText[] = "已删除正在使用的标定数据，请重新标定并应用！";

}  // namespace depth
