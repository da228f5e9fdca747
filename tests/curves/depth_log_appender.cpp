// A second process standing in for the main program: appends <count> records to the hole-depth
// log at <path> through the record log, record i holding hole depth i. Exits 0 when every append
// succeeded, 1 at the first that failed.
//   depth_log_appender <path> <count>

#include "platform/record_log.h"
#include "shared/depth_records.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    platform::RecordLog log(argv[1], 8, DepthLogRecord::kSize);
    const long count = std::strtol(argv[2], nullptr, 10);
    const std::vector<uint8_t> header(8, 0);
    for (long i = 0; i < count; ++i) {
        DepthLogRecord record;
        record.holeDepth = static_cast<float>(i);
        record.time = platform::MakeDateTime({2021, 1, 2, 3, 4, 5});
        std::vector<uint8_t> bytes(DepthLogRecord::kSize);
        record.Write(bytes.data());
        std::string error;
        if (!log.Append(bytes, header, &error)) {
            std::fprintf(stderr, "append %ld failed: %s\n", i, error.c_str());
            return 1;
        }
    }
    return 0;
}
