/*
 * Holds the process's one settings store and answers lookups from it, falling back to a built-in
 * default and then to an empty string. Readers go through Settings(), so a newly installed store
 * serves all later calls. The mutex guards the store pointer and the set of secret keys, but not
 * the store's contents, which are used after the lock is released.
 */
#include "platform/settings.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <utility>

namespace platform {
namespace {

struct BuiltInSetting {
    const char* key;
    const char* defaultValue;
    bool secret;
};

// Keys and defaults the programs rely on; the only place their values are written down.
constexpr BuiltInSetting kBuiltIns[] = {
    {kProbeDesKey, "80417qmvzt", true},
    {kProbeMemoryClearWord, "D8 07", true},
};

std::string Lower(const std::string& text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 127 may give.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

struct SettingsState {
    std::mutex mutex;
    std::unique_ptr<SettingsStore> store = std::make_unique<MemorySettingsStore>();
    std::set<std::string> secretKeys;  // lower case: a key spelt differently is still secret
};

SettingsState& State()
{
    // Built on the first call, so it can be used even while other static objects are being
    // initialised.
    static SettingsState state;
    return state;
}

}  // namespace

std::optional<std::string> MemorySettingsStore::Value(const std::string& key) const
{
    for (const auto& [k, v] : m_values)
        if (k == key)
            return v;
    return std::nullopt;
}

void MemorySettingsStore::SetValue(const std::string& key, const std::string& value)
{
    for (auto& [k, v] : m_values) {
        if (k == key) {
            v = value;
            return;
        }
    }
    // Reached only when the key is absent, so keys stay unique and Value can stop at its first
    // match.
    m_values.emplace_back(key, value);
}

void MemorySettingsStore::Remove(const std::string& key)
{
    std::erase_if(m_values, [&](const auto& entry) { return entry.first == key; });
}

std::vector<std::string> MemorySettingsStore::Keys() const
{
    std::vector<std::string> keys;
    keys.reserve(m_values.size());
    for (const auto& entry : m_values)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

SettingsStore& Settings()
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return *state.store;
}

std::unique_ptr<SettingsStore> InstallSettingsStore(std::unique_ptr<SettingsStore> store)
{
    // Null becomes an empty memory store, so Settings() can dereference the pointer without a
    // check.
    if (!store)
        store = std::make_unique<MemorySettingsStore>();
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // References from earlier Settings() calls point into the old store and last only as long as
    // the caller keeps the returned pointer.
    std::swap(state.store, store);
    return store;
}

std::string SettingOr(const std::string& key, const std::string& fallback)
{
    return Settings().Value(key).value_or(fallback);
}

void MarkSecretKey(const std::string& key)
{
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.secretKeys.insert(Lower(key));
}

bool IsSecretKey(const std::string& key)
{
    const std::string lower = Lower(key);
    for (const auto& builtIn : kBuiltIns)
        if (builtIn.secret && lower == Lower(builtIn.key))
            return true;
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.secretKeys.count(lower) != 0;
}

std::string DescribeSetting(const std::string& key)
{
    // Checked before the store is read, so a secret's value is not even fetched, and an unset
    // secret looks the same as a set one.
    if (IsSecretKey(key))
        return key + "=***";
    const auto value = Settings().Value(key);
    return key + "=" + (value ? *value : std::string("(not set)"));
}

std::string SettingDefault(const std::string& key)
{
    // The match is exact here, whereas IsSecretKey ignores case.
    for (const auto& builtIn : kBuiltIns)
        if (key == builtIn.key)
            return builtIn.defaultValue;
    return {};
}

std::string SettingOrDefault(const std::string& key)
{
    // A stored empty string counts as a value and keeps the default from being used.
    return SettingOr(key, SettingDefault(key));
}

std::string SerialDevicePath(int portNumber)
{
    if (portNumber < 1)
        return {};
    const auto mapped = Settings().Value("SerialPorts/COM" + std::to_string(portNumber));
    if (mapped && !mapped->empty())
        return *mapped;
    // Without a mapping, or with an empty one, COM1 gives /dev/ttyS0 and COM3 gives /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

}  // namespace platform
