#include "platform/settings_qt.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>

using namespace platform;

namespace {

mode_t FileMode(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(QtSettingsStore, SharedFileLivesInTheConfigFolderWithMode0600)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    const std::string expected = std::string(config) + "/pelorin/pelorin.conf";
    EXPECT_EQ(QtSettingsStore::DefaultPath(), expected);

    std::filesystem::remove(expected);
    {
        QtSettingsStore store;
        EXPECT_EQ(store.Path(), expected);
        EXPECT_EQ(FileMode(expected), 0600u);  // exists before the first write
        store.SetValue("SerialPorts/COM3", "/dev/pts/9");
        EXPECT_TRUE(store.Sync());
        EXPECT_EQ(FileMode(expected), 0600u);
    }

    // A file loosened by hand is tightened again at the next write.
    ::chmod(expected.c_str(), 0644);
    QtSettingsStore again;
    EXPECT_EQ(again.Value("SerialPorts/COM3"), "/dev/pts/9");
    again.SetValue("Job/Well", "x");
    EXPECT_EQ(FileMode(expected), 0600u);
}

TEST(QtSettingsStore, ValuesSurviveANewInstance)
{
    const std::string path = (testenv::FreshDir("settings") / "sub" / "pelorin.conf").string();
    {
        QtSettingsStore store(path);
        store.SetValue("Job/Well", "塔里木-1井");
        store.SetValue("Job/List", "a, b,c");  // commas stay one text
        store.SetValue("Job/Empty", "");
        store.SetValue("Job/Gone", "1");
        store.Remove("Job/Gone");
        store.SetValue("Top", "level");
    }
    QtSettingsStore store(path);
    EXPECT_EQ(store.Value("Job/Well"), "塔里木-1井");
    EXPECT_EQ(store.Value("Job/List"), "a, b,c");
    EXPECT_EQ(store.Value("Job/Empty"), "");
    EXPECT_EQ(store.Value("Job/Gone"), std::nullopt);
    EXPECT_EQ(store.Value("Missing"), std::nullopt);
    auto keys = store.Keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"Job/Empty", "Job/List", "Job/Well", "Top"}));
    EXPECT_NE(ReadAll(path).find("[Job]"), std::string::npos);
}

TEST(QtSettingsStore, HandWrittenFileIsRead)
{
    const std::string path = (testenv::FreshDir("settings") / "pelorin.conf").string();
    {
        std::ofstream out(path);
        out << "[SerialPorts]\nCOM1=/dev/ttyUSB0\nCOM12=/dev/pts/3\n[Job]\nNames=a, b\n";
    }
    QtSettingsStore store(path);
    EXPECT_EQ(store.Value("SerialPorts/COM1"), "/dev/ttyUSB0");
    EXPECT_EQ(store.Value("Job/Names"), "a, b");
    EXPECT_EQ(FileMode(path), 0600u);
}

TEST(QtSettingsStore, InstalledStoreMapsSerialPortsAndHidesSecrets)
{
    InstallQtSettings();
    Settings().SetValue("SerialPorts/COM3", "/dev/pts/4");
    Settings().Remove("SerialPorts/COM12");
    EXPECT_EQ(SerialDevicePath(3), "/dev/pts/4");
    EXPECT_EQ(SerialDevicePath(12), "/dev/ttyS11");
    Settings().SetValue(kProbeMemoryClearWord, "D8 07");
    EXPECT_EQ(DescribeSetting(kProbeMemoryClearWord).find("D8 07"), std::string::npos);
    EXPECT_EQ(QtSettingsStore(QtSettingsStore::DefaultPath()).Value("SerialPorts/COM3"), "/dev/pts/4");
    InstallSettingsStore(nullptr);
}
