// The LAS export of the gamma table through the print settings dialog's "LAS" button, against a
// bare writer of the same bytes, in one run:
//
//   BM_LasButton        a 1,000,000-row table loaded from "Save/gmdepth.log", every curve, the
//                       button's whole path (depth scan, save dialog answered at once, the file
//                       written atomically, the box)
//   BM_LasToCharsPeer   the same file from the same records by a bare writer: std::to_chars
//                       into a 64 kB buffer, write(2), fsync and rename, as the atomic rewrite
//                       does; its header is the button's, copied
//
// Items are rows. Before timing, the peer's file must equal the button's byte for byte (else
// both are skipped). The records climb 0.1 m a row with gamma of every kind, some below the
// null threshold and some absent. PELORIN_BENCH_SMOKE=1 shrinks the table to 1,000 rows.

#include "answer_path.h"
#include "bench_support.h"
#include "curves/frame/main_frame.h"
#include "curves/printing/print_set_dlg.h"
#include "curves/tables/tessaly_list_view.h"
#include "platform/prompts.h"
#include "shared/gamma_depth_record.h"

#include <QApplication>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = benchsupport::fs;

std::size_t Rows()
{
    return benchsupport::SmokeOr<std::size_t>(1000, 1000000);
}

GammaDepthRecord Record(std::size_t i)
{
    GammaDepthRecord r;
    r.depth = static_cast<float>(1000.0 + static_cast<double>(i) * 0.1);
    r.gamma = 40.0f + static_cast<float>(i % 997) * 0.137f;
    r.upGamma = i % 7 == 0 ? 0.0f : 3.0f + static_cast<float>(i % 211) * 0.73f;  // some empty, some below 6
    r.downGamma = 20.0f + static_cast<float>(i % 101) * 1.1f;
    r.leftGamma = i % 13 == 0 ? -1.0f : 55.5f;
    r.rightGamma = 5.0f + static_cast<float>(i % 53) * 0.05f;
    r.drillState = DrillStateDrilling;
    r.time = platform::MakeDateTime({2024, 1, 1, 0, 0, 0});
    return r;
}

const std::vector<GammaDepthRecord>& Records()
{
    static const std::vector<GammaDepthRecord> records = [] {
        std::vector<GammaDepthRecord> out(Rows());
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = Record(i);
        return out;
    }();
    return records;
}

// The curve editor in a private folder, its gamma table loaded from a log of the records, and
// the print settings dialog over it.
struct LasFrame {
    LasFrame() : folder("pelorin-las-bench")
    {
        folder.UseAsHome();
        benchsupport::WriteFile("Save/gmdepth.log",
                                benchsupport::LogBytes<GammaDepthRecord>(Rows(), 8, [](std::size_t i) { return Records()[i]; }));
        frame.show();
        QApplication::processEvents();
        frame.GmTable()->OnLoadRawData();
        QApplication::processEvents();
        dialog = std::make_unique<tessaly::CPrintSetDlg>(frame.GmTable());
        dialog->OnInitDialog();
        dialog->SetClock([] { return platform::MakeDateTime({2024, 6, 1, 8, 0, 0}); });
    }

    // The button, the save dialog answering `path`.
    void Export(const fs::path& path)
    {
        auto previous = platform::InstallPromptHandler(std::make_unique<benchsupport::AnswerPath>(path.string()));
        dialog->OnExportLas();
        platform::InstallPromptHandler(std::move(previous));
    }

    benchsupport::ScopedWorkFolder folder;
    tessaly::CMainFrame frame;
    std::unique_ptr<tessaly::CPrintSetDlg> dialog;
};

// Made on first use and gone before the application is.
std::unique_ptr<LasFrame> g_frame;

LasFrame& Frame()
{
    if (!g_frame)
        g_frame = std::make_unique<LasFrame>();
    return *g_frame;
}

struct FrameRelease {
    ~FrameRelease() { g_frame.reset(); }
};

std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bare writer: a header given as bytes, then one line per record, formatted from the
// numbers as the table shows them ("%0.2f" depths, "%0.1f" gamma, an absent value or one below
// 6.0 written "-999.25"), each value right-aligned in 12 characters.
class ToCharsLasWriter {
public:
    bool Write(const fs::path& path, std::string_view header, const std::vector<GammaDepthRecord>& records)
    {
        const fs::path temp = path.string() + ".peer-tmp";
        m_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd < 0)
            return false;
        m_used = 0;
        bool ok = Put(header.data(), header.size());
        for (std::size_t i = 0; ok && i < records.size(); ++i)
            ok = Row(records[i]);
        ok = ok && Flush() && ::fsync(m_fd) == 0;
        ok = ::close(m_fd) == 0 && ok;
        return ok && ::rename(temp.c_str(), path.c_str()) == 0;
    }

private:
    bool Row(const GammaDepthRecord& r)
    {
        char line[128];
        char* p = std::to_chars(line, line + 32, static_cast<double>(r.depth), std::chars_format::fixed, 2).ptr;
        for (float value : {r.gamma, r.upGamma, r.rightGamma, r.downGamma, r.leftGamma}) {
            char field[32];
            char* end = field;
            // The cell's text reads below 6.0 exactly when its tenths round below 60.
            if (value > 0.0f && std::nearbyint(static_cast<double>(value) * 10.0) >= 60.0)
                end = std::to_chars(field, field + sizeof field, static_cast<double>(value), std::chars_format::fixed, 1).ptr;
            else
                end = std::copy_n("-999.25", 7, field);
            const auto width = static_cast<std::size_t>(end - field);
            std::memset(p, ' ', 12 - width);
            p = std::copy(field, end, p + (12 - width));
        }
        *p++ = '\r';
        *p++ = '\n';
        return Put(line, static_cast<std::size_t>(p - line));
    }

    bool Put(const char* bytes, std::size_t size)
    {
        while (size > 0) {
            if (m_used == m_buffer.size() && !Flush())
                return false;
            const std::size_t n = std::min(size, m_buffer.size() - m_used);
            std::memcpy(m_buffer.data() + m_used, bytes, n);
            m_used += n;
            bytes += n;
            size -= n;
        }
        return true;
    }

    bool Flush()
    {
        for (std::size_t done = 0; done < m_used;) {
            const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_used - done);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        m_used = 0;
        return true;
    }

    int m_fd = -1;
    std::array<char, 64 * 1024> m_buffer{};
    std::size_t m_used = 0;
};

// Empty when the peer writes the button's bytes; the button's header is kept for the peer.
std::string PeerFault(std::string& header)
{
    const fs::path button = Frame().folder.dir() / "button.las";
    const fs::path peer = Frame().folder.dir() / "peer.las";
    Frame().Export(button);
    const std::string written = FileBytes(button);
    const std::size_t data = written.find("~A\r\n");
    if (data == std::string::npos)
        return "the button wrote no LAS file";
    header = written.substr(0, data + 4);
    ToCharsLasWriter writer;
    if (!writer.Write(peer, header, Records()))
        return "the peer could not write its file";
    if (FileBytes(peer) != written)
        return "the peer's file differs from the button's";
    return {};
}

// The button's header once the peer is known to write the button's bytes; nothing (the
// benchmark skipped) otherwise.
const std::string* CheckedHeader(benchmark::State& state)
{
    static std::string header;
    static const std::string fault = PeerFault(header);
    if (fault.empty())
        return &header;
    state.SkipWithError(fault.c_str());
    return nullptr;
}

void ReportRows(benchmark::State& state, const fs::path& path)
{
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Rows()));  // rows/s, wall clock
    state.counters["rows"] = static_cast<double>(Rows());
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
}

void BM_LasButton(benchmark::State& state)
{
    if (CheckedHeader(state) == nullptr)
        return;
    const fs::path path = Frame().folder.dir() / "button.las";
    for (auto _ : state)
        Frame().Export(path);
    ReportRows(state, path);
}
BENCHMARK(BM_LasButton)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LasToCharsPeer(benchmark::State& state)
{
    const std::string* header = CheckedHeader(state);
    if (header == nullptr)
        return;
    const fs::path path = Frame().folder.dir() / "peer.las";
    ToCharsLasWriter writer;
    for (auto _ : state) {
        if (!writer.Write(path, *header, Records())) {
            state.SkipWithError("the peer could not write its file");
            return;
        }
    }
    ReportRows(state, path);
}
BENCHMARK(BM_LasToCharsPeer)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunBenchmarksWithQt<QApplication>(argc, argv, [] { return std::make_shared<FrameRelease>(); });
}
