#include "platform/settings_qt.h"

#include "platform/file_io.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QVariant>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The file exists with mode 0600 before QSettings first reads or writes it, and is forced back
// to 0600 after every write (QSettings may replace it through a temporary file). Empty, or
// NotRegularFileText when something else has the name: QSettings would open that blocking (a
// FIFO without a writer never answers); or FileTooLargeText for a file QSettings would read
// whole into memory however large.
std::string PrepareFile(const std::string& path)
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
    std::string error;
    bool notRegular = false;
    const int fd = OpenRegularFile(path, O_WRONLY | O_CREAT, &error, 0600, &notRegular);
    if (notRegular)
        return error;
    if (fd >= 0) {
        struct stat st {};
        const bool tooLarge =
            ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > QtSettingsStore::kMaxFileBytes;
        ::close(fd);
        if (tooLarge)
            return FileTooLargeText(file, QtSettingsStore::kMaxFileBytes);
    }
    ::chmod(path.c_str(), 0600);
    return {};
}

// A write also goes through QSettings' lock file beside the settings, whose stale-lock check
// reads it blocking; only a regular file (or none) may have that name.
std::string CheckLockFile(const std::string& path)
{
    const std::string lock = path + ".lock";
    struct stat st {};
    if (::stat(lock.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return NotRegularFileText(lock);
    return {};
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
    m_refusal = PrepareFile(m_path);
    if (m_refusal.empty())
        m_settings = std::make_unique<QSettings>(QString::fromStdString(m_path), QSettings::IniFormat);
    else
        m_memory = std::make_unique<MemorySettingsStore>();
}

QtSettingsStore::~QtSettingsStore() = default;

std::optional<std::string> QtSettingsStore::Value(const std::string& key) const
{
    if (m_memory)
        return m_memory->Value(key);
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
    if (!WritableStill()) {
        m_memory->SetValue(key, value);
        return;
    }
    m_settings->setValue(QString::fromStdString(key), QString::fromStdString(value));
    Flush();
}

void QtSettingsStore::Remove(const std::string& key)
{
    if (!WritableStill()) {
        m_memory->Remove(key);
        return;
    }
    m_settings->remove(QString::fromStdString(key));
    Flush();
}

std::vector<std::string> QtSettingsStore::Keys() const
{
    if (m_memory)
        return m_memory->Keys();
    std::vector<std::string> keys;
    for (const QString& key : m_settings->allKeys())
        keys.push_back(key.toStdString());
    return keys;
}

bool QtSettingsStore::Sync()
{
    return WritableStill() && Flush();
}

bool QtSettingsStore::Flush()
{
    m_settings->sync();
    // The update QSettings posted to itself with the change would sync again later, reading the
    // file unchecked should its name have changed hands by then.
    QCoreApplication::removePostedEvents(m_settings.get(), QEvent::UpdateRequest);
    ::chmod(m_path.c_str(), 0600);
    return m_settings->status() == QSettings::NoError;
}

bool QtSettingsStore::WritableStill()
{
    if (m_memory)
        return false;
    std::string refusal = PrepareFile(m_path);
    if (refusal.empty())
        refusal = CheckLockFile(m_path);
    if (refusal.empty())
        return true;
    // Every change has been synced, so QSettings holds nothing to write and lets the file go
    // without touching it; its values stay, in memory only from now on.
    m_refusal = std::move(refusal);
    auto memory = std::make_unique<MemorySettingsStore>();
    for (const std::string& key : Keys())
        if (const std::optional<std::string> value = Value(key))
            memory->SetValue(key, *value);
    m_settings.reset();
    m_memory = std::move(memory);
    return false;
}

std::string InstallQtSettings()
{
    auto store = std::make_unique<QtSettingsStore>();
    // At the start only the file itself is looked at (PrepareFile), so a refusal is its own.
    std::string refusal = store->Refusal();
    InstallSettingsStore(std::move(store));
    return refusal;
}

}  // namespace platform
