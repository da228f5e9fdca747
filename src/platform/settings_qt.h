#pragma once
// The persistent settings store: one INI file for the three programs,
// <config folder>/pelorin/pelorin.conf (config folder: $XDG_CONFIG_HOME, else ~/.config),
// readable by its owner only (0600).

#include "platform/settings.h"

#include <QSettings>

#include <memory>
#include <string>

namespace platform {

class QtSettingsStore : public SettingsStore {
public:
    // The shared file of the three programs.
    QtSettingsStore();
    // Another file, e.g. in a test folder.
    explicit QtSettingsStore(const std::string& path);

    std::optional<std::string> Value(const std::string& key) const override;
    void SetValue(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
    std::vector<std::string> Keys() const override;
    bool Sync() override;

    const std::string& Path() const { return m_path; }
    // <config folder>/pelorin/pelorin.conf
    static std::string DefaultPath();

private:
    std::string m_path;
    std::unique_ptr<QSettings> m_settings;
};

// Installs a QtSettingsStore over the shared file as the process-wide store.
void InstallQtSettings();

}  // namespace platform
