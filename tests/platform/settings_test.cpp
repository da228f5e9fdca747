/*
 * Exercises the settings functions against an in-memory store. The fixture swaps a fresh
 * MemorySettingsStore into the process-wide slot and later puts the earlier one back, so values
 * written through Settings() reach SettingOr, SerialDevicePath and DescribeSetting without leaking
 * into the next test. The first test works on a local store of its own.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace platform;

namespace {

// Each test gets a fresh in-memory process store and puts the previous one back.
class SettingsTest : public ::testing::Test {
protected:
    // InstallSettingsStore hands back the store it displaces. The fixture has to own that one
    // until TearDown, since dropping the result would destroy it.
    void SetUp() override { m_previous = InstallSettingsStore(std::make_unique<MemorySettingsStore>()); }
    void TearDown() override { InstallSettingsStore(std::move(m_previous)); }

private:
    std::unique_ptr<SettingsStore> m_previous;
};

}  // namespace

TEST_F(SettingsTest, MemoryStoreSetsReplacesAndRemoves)
{
    MemorySettingsStore store;
    EXPECT_EQ(store.Value("a/b"), std::nullopt);
    store.SetValue("a/b", "1");
    store.SetValue("c", "");
    store.SetValue("a/b", "深度");
    EXPECT_EQ(store.Value("a/b"), "深度");
    EXPECT_EQ(store.Value("c"), "");  // empty is a value, not a missing key
    // The store compares keys case-sensitively, unlike IsSecretKey, which matches any spelling.
    EXPECT_EQ(store.Value("A/B"), std::nullopt);
    EXPECT_EQ(store.Keys(), (std::vector<std::string>{"a/b", "c"}));
    store.Remove("a/b");
    store.Remove("missing");
    EXPECT_EQ(store.Keys(), std::vector<std::string>{"c"});
}

TEST_F(SettingsTest, SettingOrAndBuiltInDefaults)
{
    EXPECT_EQ(SettingOr("Job/Name", "none"), "none");
    Settings().SetValue("Job/Name", "井1");
    EXPECT_EQ(SettingOr("Job/Name", "none"), "井1");

    EXPECT_EQ(SettingDefault(kProbeDesKey), "80417qmvzt");
    EXPECT_EQ(SettingDefault(kProbeMemoryClearWord), "D8 07");
    EXPECT_EQ(SettingDefault("Job/Name"), "");
    // Nothing is stored under the key yet, so the built-in default answers; once a value is set,
    // it wins.
    EXPECT_EQ(SettingOrDefault(kProbeDesKey), "80417qmvzt");
    Settings().SetValue(kProbeDesKey, "12345678");
    EXPECT_EQ(SettingOrDefault(kProbeDesKey), "12345678");
}

TEST_F(SettingsTest, SerialPortNumbersMapToDevicePaths)
{
    Settings().SetValue("SerialPorts/COM3", "/dev/pts/7");
    Settings().SetValue("SerialPorts/COM4", "");  // empty: the default applies
    // Without a stored path, port n maps to /dev/ttyS(n-1), so 12 gives ttyS11. Ports count from
    // 1, so 0 and -1 have no device and give an empty path.
    const struct {
        int port;
        const char* path;
    } cases[] = {
        {1, "/dev/ttyS0"},  {2, "/dev/ttyS1"},  {3, "/dev/pts/7"}, {4, "/dev/ttyS3"},
        {10, "/dev/ttyS9"}, {12, "/dev/ttyS11"}, {0, ""},          {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialDevicePath(c.port), c.path) << "COM" << c.port;
}

TEST_F(SettingsTest, SecretValuesNeverAppearInDescriptions)
{
    Settings().SetValue(kProbeDesKey, "80417qmvzt");
    Settings().SetValue(kProbeMemoryClearWord, "D8 07");
    Settings().SetValue("Lwd/Password", "hunter2");
    Settings().SetValue("SerialPorts/COM1", "/dev/ttyUSB0");

    // The built-in secrets are secret from the start, in any spelling of the key.
    EXPECT_TRUE(IsSecretKey(kProbeDesKey));
    EXPECT_TRUE(IsSecretKey("probe/deskey"));
    EXPECT_TRUE(IsSecretKey(kProbeMemoryClearWord));
    // The word in the key's name does not make it secret; only MarkSecretKey does.
    EXPECT_FALSE(IsSecretKey("Lwd/Password"));
    MarkSecretKey("Lwd/Password");
    EXPECT_TRUE(IsSecretKey("Lwd/Password"));

    const std::string described = DescribeSetting(kProbeDesKey) + "\n" + DescribeSetting("PROBE/DESKEY") +
                                  "\n" + DescribeSetting(kProbeMemoryClearWord) + "\n" +
                                  DescribeSetting("Lwd/Password");
    for (const char* secret : {"80417qmvzt", "D8 07", "hunter2"})
        EXPECT_EQ(described.find(secret), std::string::npos) << described;
    EXPECT_EQ(DescribeSetting(kProbeDesKey), "Probe/DesKey=***");
    // A secret missing from the store still hides its built-in default.
    Settings().Remove(kProbeDesKey);
    EXPECT_EQ(DescribeSetting(kProbeDesKey), "Probe/DesKey=***");

    // An ordinary key shows its value, and one that is absent is told apart from one set to empty
    // text.
    EXPECT_EQ(DescribeSetting("SerialPorts/COM1"), "SerialPorts/COM1=/dev/ttyUSB0");
    EXPECT_EQ(DescribeSetting("SerialPorts/COM2"), "SerialPorts/COM2=(not set)");
}
