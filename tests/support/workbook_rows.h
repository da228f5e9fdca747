#pragma once
// The data rows of a workbook's sheet as the workbook class reads them back: Open, then ReadRow
// of every row below the header.

#include "shared/excel.h"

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

}  // namespace testenv
