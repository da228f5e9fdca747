#include "platform/application.h"
#include "platform/settings_qt.h"
#include "child_process.h"
#include "scripted_prompts.h"
#include "sparse_file.h"
#include "special_files.h"
#include "test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

namespace {

// What the store did, written in a child so that a store opening the name blocking (a FIFO
// without a writer waits for ever) is killed by the child's guard and the case fails.
std::string StoreRun(const std::function<std::string()>& body)
{
    return testenv::TextFromChild(body).value_or("the store did not return");
}

std::filesystem::file_type KindAt(const std::filesystem::path& path)
{
    return std::filesystem::symlink_status(path).type();
}

std::filesystem::file_type KindMade(testenv::SpecialFile kind)
{
    switch (kind) {
    case testenv::SpecialFile::Fifo: return std::filesystem::file_type::fifo;
    case testenv::SpecialFile::Socket: return std::filesystem::file_type::socket;
    case testenv::SpecialFile::Folder: return std::filesystem::file_type::directory;
    default: return std::filesystem::file_type::none;
    }
}

}  // namespace

// Something that is not a regular file in the settings' place is refused when the store opens
// and, when it takes the name later, before the next write (as is one in the place of QSettings'
// lock file). The store keeps its values in memory then, and leaves the name alone.
TEST(QtSettingsStore, RefusesWhatIsNotARegularFileAndKeepsItsValuesInMemory)
{
    const auto dir = testenv::FreshDir("settings-special");
    const testenv::ScopedCurrentDir cwd(dir);  // a socket's path must be short
    const std::string path = "pelorin.conf";
    const std::string lock = path + ".lock";
    // No device: a store that failed to refuse one would write through the link to it (QSettings
    // replaces the file a link names), and as root replace the device itself.
    for (const testenv::SpecialFile kind :
         {testenv::SpecialFile::Fifo, testenv::SpecialFile::Socket, testenv::SpecialFile::Folder}) {
        SCOPED_TRACE(testenv::SpecialFileName(kind));

        // Already there when the store opens.
        std::filesystem::remove_all(lock);
        ASSERT_TRUE(testenv::MakeSpecialFile(path, kind));
        EXPECT_EQ(StoreRun([&] {
                      QtSettingsStore store(path);
                      store.SetValue("Job/Well", "w");
                      return store.Refusal() + "|" + store.Value("Job/Well").value_or("-") + "|" +
                             (store.Sync() ? "synced" : "not synced");
                  }),
                  "pelorin.conf is not a regular file|w|not synced");
        EXPECT_EQ(KindAt(path), KindMade(kind));
        EXPECT_EQ(testenv::FolderNames("."), std::vector<std::string>{path});

        // Taking the name (or the lock file's) while the store is open: the write is refused,
        // what was read stays, and the file keeps what it had.
        for (const std::string& taken : {path, lock}) {
            SCOPED_TRACE(taken);
            std::filesystem::remove_all(path);
            std::filesystem::remove_all(lock);
            testenv::WriteFileText(path, "[SerialPorts]\nCOM1=/dev/ttyUSB0\n");
            EXPECT_EQ(StoreRun([&] {
                          QtSettingsStore store(path);
                          if (!testenv::MakeSpecialFile(taken, kind))
                              return std::string("not made");
                          store.SetValue("Job/Well", "w");
                          store.Remove("SerialPorts/COM2");
                          return store.Refusal() + "|" + store.Value("SerialPorts/COM1").value_or("-") + "|" +
                                 store.Value("Job/Well").value_or("-");
                      }),
                      taken + " is not a regular file|/dev/ttyUSB0|w");
            EXPECT_EQ(KindAt(taken), KindMade(kind));
            if (taken == lock) {
                EXPECT_EQ(testenv::FileText(path), "[SerialPorts]\nCOM1=/dev/ttyUSB0\n");
                EXPECT_EQ(testenv::FolderNames("."), (std::vector<std::string>{path, lock}));
            } else {
                EXPECT_EQ(testenv::FolderNames("."), std::vector<std::string>{path});
            }
        }
    }
}

// A settings file larger than the programs ever write is refused before QSettings reads it whole,
// as a FIFO is, when the store opens and when it has grown past the bound before a write: the
// values stay in memory and the file as it is. At the bound it is used.
TEST(QtSettingsStore, RefusesAFileLargerThanTheBoundBeforeReadingIt)
{
    const auto dir = testenv::FreshDir("settings-large");
    const testenv::ScopedCurrentDir cwd(dir);
    const std::string path = "pelorin.conf";
    const std::string refusal = "pelorin.conf：文件过大（最多1048576字节）";
    const auto fill = [&](uint64_t size) {
        std::string text = "[SerialPorts]\nCOM1=/dev/ttyUSB0\n";
        text.resize(size, '\n');
        testenv::WriteFileText(path, text);
    };
    fill(QtSettingsStore::kMaxFileBytes);
    EXPECT_EQ(StoreRun([&] {
                  QtSettingsStore store(path);
                  return "[" + store.Refusal() + "]" + store.Value("SerialPorts/COM1").value_or("-");
              }),
              "[]/dev/ttyUSB0");
    for (const uint64_t size : {QtSettingsStore::kMaxFileBytes + 1, uint64_t{6} << 30}) {
        SCOPED_TRACE(size);
        if (size > QtSettingsStore::kMaxFileBytes + 1)
            ASSERT_TRUE(testenv::MakeSparseFile(path, size));
        else
            fill(size);
        EXPECT_EQ(StoreRun([&] {
                      QtSettingsStore store(path);
                      store.SetValue("Job/Well", "w");
                      return store.Refusal() + "|" + store.Value("SerialPorts/COM1").value_or("-") + "|" +
                             store.Value("Job/Well").value_or("-");
                  }),
                  refusal + "|-|w");
        EXPECT_EQ(std::filesystem::file_size(path), size);
    }
    fill(100);
    EXPECT_EQ(StoreRun([&] {
                  QtSettingsStore store(path);
                  testenv::WriteFileText(path, std::string(QtSettingsStore::kMaxFileBytes + 1, '\n'));
                  store.SetValue("Job/Well", "w");
                  return store.Refusal() + "|" + store.Value("SerialPorts/COM1").value_or("-");
              }),
              refusal + "|/dev/ttyUSB0");
    EXPECT_EQ(std::filesystem::file_size(path), QtSettingsStore::kMaxFileBytes + 1);
    std::filesystem::remove(path);
}

// At a program's start: the refusal comes back from the installation, and is said in a box that
// names the file; the installed store answers with the built-in defaults.
TEST(QtSettingsStore, AStartOverAFifoIsRefusedInABoxNamingTheFile)
{
    const std::string path = QtSettingsStore::DefaultPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(testenv::MakeSpecialFile(path, testenv::SpecialFile::Fifo));
    EXPECT_EQ(StoreRun([&] {
                  testenv::ScopedScriptedPrompts prompts;
                  prompts->ExpectBox(BoxResult::Ok);
                  const std::string refused = InstallQtSettings();
                  if (!refused.empty())
                      ReportSettingsRefusal(refused);
                  const std::string box = prompts->Boxes().empty() ? "no box" : prompts->Boxes()[0].request.text;
                  const std::string port = SerialDevicePath(1);
                  InstallSettingsStore(nullptr);
                  return box + "|" + port;
              }),
              "无法读取设置文件：" + path + "：不是普通文件\n删除或换掉它后再启动程序。|/dev/ttyS0");
    EXPECT_EQ(KindAt(path), std::filesystem::file_type::fifo);
    std::filesystem::remove(path);
}
