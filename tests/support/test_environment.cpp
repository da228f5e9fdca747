/*
 * Gives a test process its own folder tree and points the home, configuration and runtime
 * variables into it, so tests leave the user's files alone. Prepare has to run before FreshDir,
 * which builds on the shared root path, and before code that reads those variables. The rest are
 * helpers for reading, writing and listing files, and a scoped change of the working directory.
 */
#include "test_environment.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testenv {
namespace {
std::filesystem::path g_root;
std::atomic<int> g_counter{0};
}  // namespace

void Prepare()
{
    // A second call keeps the first tree and does not register Cleanup again.
    if (!g_root.empty())
        return;
    // mkdtemp replaces the X's in this string in place, so afterwards it holds the real folder
    // name.
    std::string pattern = (std::filesystem::temp_directory_path() / "pelorin-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create the private test folder");
    g_root = pattern;
    const auto home = g_root / "home";
    const auto config = g_root / "config";
    const auto runtime = g_root / "runtime";
    for (const auto& dir : {home, config, runtime}) {
        std::filesystem::create_directories(dir);
        ::chmod(dir.c_str(), 0700);
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::atexit(Cleanup);
}

const std::filesystem::path& Root()
{
    return g_root;
}

std::filesystem::path FreshDir(const std::string& name)
{
    // The counter is shared by all names: asking for "a", "a" and "b" first gives a-0, a-1 and
    // b-2.
    auto dir = g_root / "work" / (name + "-" + std::to_string(g_counter++));
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path DataDir()
{
    if (const char* dir = std::getenv("TEST_DATA_DIR"))
        return dir;
    return std::filesystem::path(PELORIN_TEST_DATA_DIR);
}

void Cleanup()
{
    if (g_root.empty() || ::getpid() == 0)
        return;
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string FileText(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteFileText(const std::filesystem::path& path, const std::string& text)
{
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> FolderNames(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> HexBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    // Takes two digits at a time and skips spaces between pairs: "0A ff" gives 10 and 255. A
    // single last character is left out, and stoul throws when a pair does not start with a
    // number.
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir)
    : m_previous(std::filesystem::current_path())
{
    std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir()
{
    std::error_code ec;
    // The error code overload keeps a vanished folder from throwing out of the destructor.
    std::filesystem::current_path(m_previous, ec);
}

}  // namespace testenv
