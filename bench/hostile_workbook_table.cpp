// What each hostile workbook family costs the tables' imports with their real limits, printed as
// a table (no assertions): for the gamma table's layout (10 columns) and the resistivity table's
// (60), the file's size, the most the read counted as held, the resident set's growth, the time
// to the end of the read and the reason the box gives. Each family is written just past what
// bounds it and read in a child of its own (its resident peak its own), keeping rows as the
// import keeps them.
//
//   hostile_workbook_table [family ...]     (all families by default)

#include "../tests/support/hostile_workbook.h"
#include "process_memory.h"
#include "shared/excel.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

struct Figures {
    double seconds = 0;
    double counted = 0;
    double resident = 0;
    char reason[200] = {};
};

Figures ImportOnce(const fs::path& path, const testenv::HostileLayout& layout)
{
    Figures figures;
    peers::ResetPeak();
    const double before = peers::StatusBytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    std::vector<Texts> rows;
    platform::XlsxError error;
    const SheetRowsRead read = ReadSheetRows(
        path.string(), layout.sheet, layout.columns,
        [&rows](int32_t, Texts& texts) {
            const std::size_t capacity = rows.capacity();
            rows.push_back(std::move(texts));
            return HeldBytesOfRow(rows.back()) + (rows.capacity() - capacity) * sizeof(Texts);
        },
        SheetImportLimits(layout.columns), &error);
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.resident = peers::StatusBytes("VmHWM") - before;
    figures.counted = static_cast<double>(error.heldPeak);
    const std::string reason = read == SheetRowsRead::Read ? "read, " + std::to_string(rows.size()) + " rows"
                               : read == SheetRowsRead::Unreadable
                                   ? WorkbookImportFailedText(path.string(), error).substr(kWorkbookImportFailedText.size() + 1)
                                   : "not the table's sheet";
    std::snprintf(figures.reason, sizeof figures.reason, "%s", reason.c_str());
    return figures;
}

// The figures of one read in a child, so that each resident peak is its own.
Figures InChild(const fs::path& path, const testenv::HostileLayout& layout)
{
    int pipe[2];
    Figures figures;
    if (::pipe(pipe) != 0)
        return figures;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        const Figures measured = ImportOnce(path, layout);
        (void)!::write(pipe[1], &measured, sizeof measured);
        ::_exit(0);
    }
    ::close(pipe[1]);
    if (::read(pipe[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures))
        std::snprintf(figures.reason, sizeof figures.reason, "the child died");
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> only(argv + 1, argv + argc);
    const fs::path dir = fs::temp_directory_path() / ("hostile-workbooks-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::printf("| table | family | file | counted peak | resident peak | time | reason shown |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const auto& [table, sheet, columns] : {std::tuple{"gamma", "井深伽马数据", std::size_t{10}},
                                                std::tuple{"resistivity", "LWD", std::size_t{60}}}) {
        const platform::XlsxLimits limits = SheetImportLimits(columns);
        const testenv::HostileLayout layout{sheet, columns, limits.maxHeldBytes, limits.maxElements};
        for (const testenv::HostileFamily& family : testenv::HostileFamilies()) {
            if (!only.empty() && std::find(only.begin(), only.end(), family.name) == only.end())
                continue;
            const fs::path path = testenv::WriteCraftedBook(dir / (std::string(family.name) + ".xlsx"), family.make(layout));
            const Figures figures = InChild(path, layout);
            std::printf("| %s | %s | %.1f KB | %.1f MB | %.1f MB | %.2f s | %s |\n", table, family.name,
                        static_cast<double>(fs::file_size(path)) / 1e3, figures.counted / 1e6, figures.resident / 1e6,
                        figures.seconds, figures.reason);
            std::fflush(stdout);
            fs::remove(path);
        }
    }
    fs::remove_all(dir);
    return 0;
}
