#pragma once
// Program settings (in place of the registry profile): one store for the three programs.
// Logic code reads and writes through Settings(); the window side installs the persistent
// store at start-up (settings_qt.h). Keys marked secret never reach logs, error texts or
// debug output.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> Value(const std::string& key) const = 0;
    virtual void SetValue(const std::string& key, const std::string& value) = 0;
    virtual void Remove(const std::string& key) = 0;
    virtual std::vector<std::string> Keys() const = 0;
    // Writes pending changes; false when the store could not be written.
    virtual bool Sync() { return true; }
};

// An in-memory store: the default until a program installs its own, and for tests.
class MemorySettingsStore : public SettingsStore {
public:
    std::optional<std::string> Value(const std::string& key) const override;
    void SetValue(const std::string& key, const std::string& value) override;
    void Remove(const std::string& key) override;
    std::vector<std::string> Keys() const override;

private:
    std::vector<std::pair<std::string, std::string>> m_values;
};

// The process-wide store (a MemorySettingsStore until InstallSettingsStore is called).
SettingsStore& Settings();
// Replaces the process-wide store; returns the previous one.
std::unique_ptr<SettingsStore> InstallSettingsStore(std::unique_ptr<SettingsStore> store);

// Reads a value, or the default when the key is missing.
std::string SettingOr(const std::string& key, const std::string& fallback);

// Secret keys: their values are never shown or logged.
void MarkSecretKey(const std::string& key);
bool IsSecretKey(const std::string& key);
// "key=value" for logs and error texts, with a secret's value replaced by "***".
std::string DescribeSetting(const std::string& key);

// Built-in settings: the keys the programs know with their values in code (the key settings are
// secret from the start, whether or not the store holds them).
inline constexpr const char* kProbeDesKey = "Probe/DesKey";
inline constexpr const char* kProbeMemoryClearWord = "Probe/MemoryClearWord";
// The built-in default of a key; empty when the key has none.
std::string SettingDefault(const std::string& key);
// The stored value, else the built-in default.
std::string SettingOrDefault(const std::string& key);

// Serial port numbers: COM<n> maps to the device path in SerialPorts/COM<n>,
// default /dev/ttyS<n-1>. Empty for n < 1.
std::string SerialDevicePath(int portNumber);

}  // namespace platform
