#pragma once
// A record log read whole into memory for a table or an export: the one way every such load
// goes, so a log too big to hold is refused with the same box everywhere, before anything is
// allocated.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

enum class WholeLogStatus { Loaded, Missing, Failed, TooLarge };

struct WholeLogRead {
    WholeLogStatus status = WholeLogStatus::Failed;
    std::vector<uint8_t> header;   // Loaded: the header (empty for a log shorter than one)
    std::vector<uint8_t> records;  // Loaded: every whole record
    // Failed: the reason as the file layer gives it; TooLarge: the text of the box,
    // "<path>过大（<n>字节，<k>条记录），最多可加载<max>条记录。"
    std::string error;
};

// Reads the header and every whole record of the log at path under its shared lock. The record
// count comes from the same look at the file as the read, and a log of more than maxRecords
// whole records is refused with that size before anything is allocated; records appended after
// that look wait for the next read.
WholeLogRead ReadWholeLog(const std::filesystem::path& path, std::size_t headerSize, std::size_t recordSize,
                          std::size_t maxRecords);

// The box of every load refused for its size: "<path>过大（<n>字节，<k>条记录），最多可加载<max>条
// 记录。", or without the count ("<path>过大（<n>字节），最多可加载<max>条记录。") for a file of
// variable-length entries refused before they were counted.
std::string TooLargeLogText(const std::filesystem::path& path, uint64_t bytes, std::optional<uint64_t> records,
                            std::size_t maxRecords);

// The box of a load whose memory could not be had (std::bad_alloc): "<path>过大，内存不足，无法加载。"
std::string TooLargeToHoldText(const std::filesystem::path& path);
// The box of a save whose memory could not be had: "内存不足，<path>未保存。"
std::string NotSavedForMemoryText(const std::filesystem::path& path);
