#pragma once
// The folders from a test folder up to the test root opened so another user can reach a socket
// in it (the folder itself gets `mode`, the ones above it 0711); put back when it goes.

#include "test_environment.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testenv {

class LoosenedFolders {
public:
    LoosenedFolders(const std::string& folder, mode_t mode)
    {
        for (std::filesystem::path p = folder; p != Root().parent_path(); p = p.parent_path()) {
            struct stat st {};
            ::stat(p.c_str(), &st);
            m_modes.emplace_back(p, st.st_mode & 07777);
            ::chmod(p.c_str(), p == std::filesystem::path(folder) ? mode : 0711);
        }
    }
    ~LoosenedFolders()
    {
        for (const auto& [path, mode] : m_modes)
            ::chmod(path.c_str(), mode);
    }
    LoosenedFolders(const LoosenedFolders&) = delete;
    LoosenedFolders& operator=(const LoosenedFolders&) = delete;

private:
    std::vector<std::pair<std::filesystem::path, mode_t>> m_modes;
};

}  // namespace testenv
