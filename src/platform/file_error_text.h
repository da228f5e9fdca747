#pragma once
// What a user reads in a box about a file: Chinese reasons for the common failures, naming the
// file. The file layer's own texts ("cannot open <path>: <strerror>") stay English for stderr and
// the debug output; a box turns them into Chinese as it shows them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The reason for an errno a user meets with files (no such folder, permission denied, disk full,
// read-only disk, file too large, ...); empty for one without a Chinese text.
std::string FileErrorReason(int err);

// "<path>：不是普通文件": a folder, FIFO, device or socket where a file was expected.
std::string NotRegularFileUserText(const std::filesystem::path& path);
// "<path>：文件未能写完整（磁盘已满或无法写入）": a file a library wrote whose writes failed
// unseen (the library gives no reason), found out by what it holds.
std::string IncompleteFileText(const std::filesystem::path& path);

// The text with each line in the file layer's form ("<what> <path>: <reason>",
// "<path> is not a regular file") in Chinese, when its action and reason have Chinese texts;
// every other line as it was.
std::string UserFileErrorText(std::string_view text);

}  // namespace platform
