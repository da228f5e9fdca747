#pragma once
// Every test process runs with a private HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR under a
// temporary folder, so no test touches the user's settings or sockets.

#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

namespace testenv {

// Sets up the private environment; call first thing in main().
void Prepare();
// The private temporary folder of this process.
const std::filesystem::path& Root();
// A fresh empty folder under Root(), e.g. a working folder with Save/ and Data/.
std::filesystem::path FreshDir(const std::string& name);
// Folder of the checked-in fixtures (tests/data).
std::filesystem::path DataDir();
// Removes the private folder; called at exit.
void Cleanup();

// Whole-file bytes for tests that check exact layouts; an unreadable file gives no bytes.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// The same, as text: the bytes unchanged, for files whose exact text a test checks or sets.
std::string FileText(const std::filesystem::path& path);
void WriteFileText(const std::filesystem::path& path, const std::string& text);
// The names in a folder, sorted (to see that no temporary file was left behind).
std::vector<std::string> FolderNames(const std::filesystem::path& dir);
// Bytes written as pairs of hexadecimal digits, blanks between pairs ignored: "01 00 C8 42".
std::vector<uint8_t> HexBytes(const std::string& text);

// Runs a body with the current directory switched to a folder, restoring it afterwards.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir);
    ~ScopedCurrentDir();
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::filesystem::path m_previous;
};

}  // namespace testenv
