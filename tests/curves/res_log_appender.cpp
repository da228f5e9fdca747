// A second process standing in for the main program: appends resistivity records to
// "Save/resDepth.log" (and its copy) in the current folder through the main program's own
// resistivity logs. Record i has depth 100 + 0.1 i and deep resistivity (RD) i + 1, drilling.
// Exits 0 when every record was written, 1 otherwise.

#include "core/survey/parameter_codes.h"
#include "displays/res_log.h"
#include "platform/ole_datetime.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const int first = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    displays::ResLogs logs;
    displays::ResChannelFlags flags{};
    for (int i = first; i < first + count; ++i) {
        ResDepthRecord record;
        record.channels.fill(-1.0f);
        record.channels[10] = static_cast<float>(i + 1);
        record.depth = 100.0f + 0.1f * static_cast<float>(i);
        record.drillState = DrillStateDrilling;
        record.time = platform::MakeDateTime({2023, 5, 6, 7, 8, 9});
        const displays::ResLogs::OfferResult result = logs.Offer(record, param_code::kLwdResDeep, flags);
        if (!result.written) {
            std::fprintf(stderr, "record %d not written: %s\n", i, result.error.c_str());
            return 1;
        }
    }
    return 0;
}
