// Record-log speed: streaming a gmdepth-style log of 48-byte records and decoding each, and one
// locked append (open, lock, append, close), the path every kept gamma record takes.
// PELORIN_BENCH_SMOKE=1 shrinks the log to 1,000 records for a quick run under the sanitizers.

#include "bench_support.h"
#include "platform/record_log.h"
#include "shared/gamma_depth_record.h"
#include "shared/log_header.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::size_t RecordCount()
{
    // A full run makes about 48 MB of records. The writer and the reader's completeness check both
    // take the count from here, so they must agree.
    return benchsupport::SmokeOr<std::size_t>(1000, 1000000);
}

std::vector<uint8_t> Header()
{
    std::vector<uint8_t> header(LogHeader::kSize);
    WriteLogHeader({0, 1000.0f}, header.data());
    return header;
}

// Values depend only on the index, so every run writes the same log. Record 7 has gamma 47, depth
// 1000.35 and a time seven seconds after record 0; gamma wraps back to 40 at record 50.
GammaDepthRecord SampleRecord(std::size_t i)
{
    GammaDepthRecord r;
    r.gamma = 40.0f + static_cast<float>(i % 50);
    r.depth = 1000.0f + 0.05f * static_cast<float>(i);
    r.drillState = DrillStateDrilling;
    // The time counts in days, so dividing by 86400 spaces the records one second apart.
    r.time = {45052.0 + static_cast<double>(i) / 86400.0, platform::OleDateTime::Valid};
    return r;
}

// The log to read, written once (the page cache then holds it).
const platform::RecordLog& ReadLog()
{
    // The static initialiser runs on the first call only, and later runs of the benchmark reuse
    // the file. If it throws, the next call tries again.
    static const platform::RecordLog log = [] {
        platform::RecordLog created(benchsupport::SharedTempDir() / "gmdepth.log", LogHeader::kSize,
                                    GammaDepthRecord::kSize);
        const std::vector<uint8_t> records = benchsupport::LogBytes<GammaDepthRecord>(RecordCount(), 0, SampleRecord);
        std::string error;
        if (!created.Rewrite(Header(), records, &error))
            throw std::runtime_error(error);
        return created;
    }();
    return log;
}

void BM_StreamGammaLog(benchmark::State& state)
{
    // Fetched before the loop, so building the file is not timed.
    const auto& log = ReadLog();
    std::size_t records = 0;
    for (auto _ : state) {
        float depthSum = 0.0f;
        std::size_t count = 0;
        const bool ok = log.ForEachRecord([&](std::size_t, const uint8_t* bytes) {
            const GammaDepthRecord r = GammaDepthRecord::Read(bytes);
            depthSum += r.depth;
            ++count;
            return true;
        });
        // The count is checked as well as the result, so a pass that ends early cannot pass for a
        // fast one.
        if (!ok || count != RecordCount()) {
            state.SkipWithError("reading the log failed");
            return;
        }
        // Using the sum keeps the compiler from discarding the decoding.
        benchmark::DoNotOptimize(depthSum);
        records += count;
    }
    state.SetItemsProcessed(static_cast<int64_t>(records));
}
BENCHMARK(BM_StreamGammaLog)->Unit(benchmark::kMillisecond);

void BM_LockedAppend(benchmark::State& state)
{
    platform::RecordLog log(benchsupport::SharedTempDir() / "append.log", LogHeader::kSize, GammaDepthRecord::kSize);
    const auto header = Header();
    std::vector<uint8_t> record(GammaDepthRecord::kSize);
    // Encoded once outside the loop, leaving only the append to be timed.
    SampleRecord(7).Write(record.data());
    std::size_t appended = 0;
    for (auto _ : state) {
        if (!log.Append(record, header)) {
            state.SkipWithError("append failed");
            return;
        }
        ++appended;
    }
    state.SetItemsProcessed(static_cast<int64_t>(appended));
    std::error_code ec;
    // The library may call this function several times; removing the file lets the next run start
    // without the records of this one. The error code overload keeps a failed removal from
    // throwing.
    fs::remove(log.path(), ec);
}
BENCHMARK(BM_LockedAppend)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
