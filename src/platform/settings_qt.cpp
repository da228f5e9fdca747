#include "platform/settings_qt.h"

#include "platform/file_io.h"

#include <QStringList>
#include <QVariant>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The file exists with mode 0600 before QSettings first writes it, and is forced back to 0600
// after every write (QSettings may replace it through a temporary file).
void PrepareFile(const std::string& path)
{
    const std::filesystem::path file(path);
    const auto folder = file.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        if (!std::filesystem::exists(folder, ec)) {
            std::filesystem::create_directories(folder, ec);
            if (!ec)
                ::chmod(folder.c_str(), 0700);
        }
    }
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT, nullptr, 0600);
    if (fd >= 0)
        ::close(fd);
    ::chmod(path.c_str(), 0600);
}

}  // namespace

std::string QtSettingsStore::DefaultPath()
{
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        config = std::string(home) + "/.config";
    else
        config = ".config";
    return config + "/pelorin/pelorin.conf";
}

QtSettingsStore::QtSettingsStore() : QtSettingsStore(DefaultPath()) {}

QtSettingsStore::QtSettingsStore(const std::string& path)
    : m_path(path)
{
    PrepareFile(m_path);
    m_settings = std::make_unique<QSettings>(QString::fromStdString(m_path), QSettings::IniFormat);
}

std::optional<std::string> QtSettingsStore::Value(const std::string& key) const
{
    const QString qtKey = QString::fromStdString(key);
    if (!m_settings->contains(qtKey))
        return std::nullopt;
    const QVariant value = m_settings->value(qtKey);
    // An unquoted hand-written value with commas reads as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", ")).toStdString();
    return value.toString().toStdString();
}

void QtSettingsStore::SetValue(const std::string& key, const std::string& value)
{
    m_settings->setValue(QString::fromStdString(key), QString::fromStdString(value));
    Sync();
}

void QtSettingsStore::Remove(const std::string& key)
{
    m_settings->remove(QString::fromStdString(key));
    Sync();
}

std::vector<std::string> QtSettingsStore::Keys() const
{
    std::vector<std::string> keys;
    for (const QString& key : m_settings->allKeys())
        keys.push_back(key.toStdString());
    return keys;
}

bool QtSettingsStore::Sync()
{
    PrepareFile(m_path);
    m_settings->sync();
    ::chmod(m_path.c_str(), 0600);
    return m_settings->status() == QSettings::NoError;
}

void InstallQtSettings()
{
    InstallSettingsStore(std::make_unique<QtSettingsStore>());
}

}  // namespace platform
