#pragma once
// The persistent settings store: one INI file for the three programs,
// <config folder>/pelorin/pelorin.conf (config folder: $XDG_CONFIG_HOME, else ~/.config),
// readable by its owner only (0600). Something there that is not a regular file (a FIFO, a
// socket, a folder, a device) is refused: the store then keeps its values in memory only and
// never opens the name. So is a file larger than kMaxFileBytes, which QSettings would read whole.
// It is looked at again before every write, with QSettings' lock file beside it; a refusal then
// keeps what was read, in memory from then on.

#include "platform/settings.h"

#include <QSettings>

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class QtSettingsStore : public SettingsStore {
public:
    // The most bytes the file may have: the programs keep a few kilobytes of ports, paths, keys
    // and window states there.
    static constexpr uint64_t kMaxFileBytes = 1u << 20;

    // The shared file of the three programs.
    QtSettingsStore();
    // Another file, e.g. in a test folder.
    explicit QtSettingsStore(const std::string& path);
    ~QtSettingsStore() override;

    std::optional<std::string> Value(const std::string& key) const override;
    void SetValue(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
    std::vector<std::string> Keys() const override;
    bool Sync() override;

    const std::string& Path() const { return m_path; }
    // <config folder>/pelorin/pelorin.conf
    static std::string DefaultPath();
    // Empty while the file is used; else why not ("<path> is not a regular file", or
    // FileTooLargeText).
    const std::string& Refusal() const { return m_refusal; }

private:
    // False once the file (or its lock file) is refused, now or before: the store is in memory.
    bool WritableStill();
    // Writes QSettings' changes (checked by WritableStill just before).
    bool Flush();

    std::string m_path;
    std::string m_refusal;
    std::unique_ptr<QSettings> m_settings;        // while the file is used
    std::unique_ptr<MemorySettingsStore> m_memory;  // once it is refused
};

// Installs a QtSettingsStore over the shared file as the process-wide store; returns its
// refusal (empty when the file is used).
std::string InstallQtSettings();

}  // namespace platform
