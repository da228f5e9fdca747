#pragma once
// The data rows of a workbook's sheet as the workbook class reads them back: Open, then ReadRow
// of every row below the header; and a workbook whose sheet data is written as it stands.

#include "shared/excel.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testenv {

inline std::vector<std::vector<std::string>> SheetRows(const std::filesystem::path& path, const std::string& sheet)
{
    CExcel excel;
    EXPECT_TRUE(excel.Open(path.string())) << excel.LastError();
    std::vector<std::vector<std::string>> rows;
    for (int row = 1; row < excel.GetRowCount(sheet); ++row) {
        std::vector<std::string> values;
        EXPECT_TRUE(excel.ReadRow(sheet, values, row));
        rows.push_back(values);
    }
    excel.Close();
    return rows;
}

// A one-sheet workbook whose sheet's XML data is given as it stands: the least a reader needs,
// for sheets no writer makes.
inline std::filesystem::path RawWorkbook(const std::filesystem::path& path, const std::string& sheetData,
                                         const std::string& sheet = "S")
{
    const std::string parts[][2] = {
        {"_rels/.rels",
         R"(<Relationships><Relationship Id="r1" Type="x/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<workbook xmlns:r="urn:r"><sheets><sheet name=")" + sheet + R"(" r:id="r1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="r1" Type="x/worksheet" Target="s.xml"/></Relationships>)"},
        {"xl/s.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"},
    };
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    for (const auto& [name, content] : parts)
        zip_file_add(zip, name.c_str(), zip_source_buffer(zip, content.data(), content.size(), 0), 0);
    EXPECT_EQ(zip_close(zip), 0);
    return path;
}

}  // namespace testenv
