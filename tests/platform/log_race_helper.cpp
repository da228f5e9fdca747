// Second process of the append/rewrite race: appends <count> 48-byte records, record i holding
// the sequence number i, pausing briefly between appends so the rewrites interleave.
//   log_race_helper <log path> <count> <pause microseconds>

#include "platform/byte_io.h"
#include "platform/record_log.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: log_race_helper <log> <count> <pause us>\n");
        return 2;
    }
    platform::RecordLog log(argv[1], 8, 48);
    const long count = std::strtol(argv[2], nullptr, 10);
    const long pause = std::strtol(argv[3], nullptr, 10);
    const std::vector<uint8_t> header(8, 0);
    for (long i = 0; i < count; ++i) {
        std::vector<uint8_t> record(48, static_cast<uint8_t>(i));
        platform::StoreU32(record.data(), static_cast<uint32_t>(i));
        platform::StoreU32(record.data() + 44, 0xA5A5A5A5u);
        std::string error;
        if (!log.Append(record, header, &error)) {
            std::fprintf(stderr, "append %ld failed: %s\n", i, error.c_str());
            return 1;
        }
        if (pause > 0)
            ::usleep(static_cast<useconds_t>(pause));
    }
    return 0;
}
