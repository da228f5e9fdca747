#pragma once
// A workbook as LibreOffice reads it, where LibreOffice is installed: its first sheet converted to
// CSV (UTF-8, comma-separated, "\r" left out).

#include "test_environment.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testenv {

inline bool HaveLibreOffice()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

// The CSV text; empty (with a failure) when the conversion fails. Each conversion runs headless
// with a profile folder of its own, removed afterwards, so conversions running side by side never
// share one (LibreOffice lets one profile serve one process).
inline std::string OfficeCsv(const std::filesystem::path& workbook)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const std::filesystem::path out = std::filesystem::absolute("csv");
    QTemporaryDir profile(QDir::tempPath() + QStringLiteral("/office-profile-XXXXXX"));
    EXPECT_TRUE(profile.isValid());
    QProcess office;
    office.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                           QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                           QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                           QStringLiteral("--outdir"), QString::fromStdString(out.string()),
                           QString::fromStdString(workbook.string())});
    EXPECT_TRUE(office.waitForFinished(600000));
    EXPECT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();
    const std::vector<uint8_t> bytes = ReadFileBytes(out / (workbook.stem().string() + ".csv"));
    std::string csv(bytes.begin(), bytes.end());
    std::erase(csv, '\r');
    return csv;
}

}  // namespace testenv
