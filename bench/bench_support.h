#pragma once
// Scaffolding shared by the benchmark programs: the smoke switch, private folders, fixture log
// bytes, the resident set and a main() body that runs Google Benchmark under a Qt application.
// Standard library and Google Benchmark only, so the programs that link no Qt can use it too
// (the application class is a template argument).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <unistd.h>

namespace benchsupport {

namespace fs = std::filesystem;

// PELORIN_BENCH_SMOKE set to anything but "" or "0": the test suite's quick run under the
// sanitizers, on small inputs.
inline bool Smoke()
{
    const char* smoke = std::getenv("PELORIN_BENCH_SMOKE");
    return smoke != nullptr && *smoke != '\0' && std::string_view(smoke) != "0";
}

template <class T>
T SmokeOr(T smoke, T full)
{
    return Smoke() ? smoke : full;
}

// A fresh private folder under the temporary directory, removed with its contents at the end.
class TempFolder {
public:
    explicit TempFolder(std::string_view name)
    {
        std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create the benchmark folder " + pattern);
        m_dir = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& dir() const { return m_dir; }

private:
    fs::path m_dir;
};

// One private folder for the whole program, made on first use and removed at exit.
inline const fs::path& SharedTempDir()
{
    static const TempFolder folder("pelorin-bench");
    return folder.dir();
}

// A private folder with the given subfolders, the current folder while it lives: the main frame
// and the panes read and write their files relative to it. The previous current folder comes
// back before the folder is removed.
class ScopedWorkFolder {
public:
    explicit ScopedWorkFolder(std::string_view name, std::initializer_list<const char*> subfolders = {"Save"})
        : m_folder(name), m_previous(fs::current_path())
    {
        for (const char* sub : subfolders)
            fs::create_directory(m_folder.dir() / sub);
        fs::current_path(m_folder.dir());
    }
    ~ScopedWorkFolder()
    {
        std::error_code ec;
        fs::current_path(m_previous, ec);
    }
    ScopedWorkFolder(const ScopedWorkFolder&) = delete;
    ScopedWorkFolder& operator=(const ScopedWorkFolder&) = delete;

    const fs::path& dir() const { return m_folder.dir(); }

    // HOME and XDG_CONFIG_HOME point here, so settings read and written stay private.
    void UseAsHome() const
    {
        ::setenv("HOME", dir().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir().c_str(), 1);
    }

private:
    TempFolder m_folder;
    fs::path m_previous;
};

// The bytes of a log file: `headerSize` zero bytes, then make(0) .. make(count - 1), each
// written by its own Write(uint8_t*) in Record::kSize bytes.
template <class Record, class Make>
std::vector<uint8_t> LogBytes(std::size_t count, std::size_t headerSize, Make make)
{
    std::vector<uint8_t> bytes(headerSize + count * Record::kSize, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const Record record = make(i);
        record.Write(bytes.data() + headerSize + i * Record::kSize);
    }
    return bytes;
}

// Replaces the file with `bytes`.
inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Resident set now, kB.
inline long ResidentKb()
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Runs the registered benchmarks with the command line's options.
inline int RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The whole main() of a benchmark with windows: the offscreen platform unless one is set, an
// application of type App (QApplication, QCoreApplication) alive through the run, and setup()
// called once it exists, before the benchmarks. What setup() returns lives through the run and
// goes before the application.
template <class App, class Setup>
int RunBenchmarksWithQt(int argc, char** argv, Setup setup)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || *platform == '\0')
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    App app(argc, argv);
    if constexpr (std::is_void_v<std::invoke_result_t<Setup&>>) {
        setup();
        return RunBenchmarks(argc, argv);
    } else {
        [[maybe_unused]] const auto kept = setup();
        return RunBenchmarks(argc, argv);
    }
}

template <class App>
int RunBenchmarksWithQt(int argc, char** argv)
{
    return RunBenchmarksWithQt<App>(argc, argv, [] {});
}

}  // namespace benchsupport
