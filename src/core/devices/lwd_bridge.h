#pragma once
// The bridge to the outside LWD conversion library: CalVAR(raw byte, channel name) -> engineering
// value. The library is loaded by absolute path from the setting LwdLibrary (default libLWD.so in
// the program's own folder) and its export CalVAR resolved once; both are kept for the life of the
// process. A failed load is tried again at the next call. Every failing call gives -1.0 and the box
// "LWD.dll cannot be found!" titled "TarvelMWD"; at most one such box is open at a time (further
// failures while it is open are counted, not stacked).

#include <cstdint>
#include <mutex>
#include <string>

inline constexpr const char* kLwdLibrarySetting = "LwdLibrary";
inline constexpr const char* kLwdDefaultLibraryName = "libLWD.so";
inline constexpr const char* kLwdMissingText = "LWD.dll cannot be found!";
inline constexpr const char* kLwdMissingCaption = "TarvelMWD";
// The single-box key of the missing-library message (platform::SuppressedCount counts the rest).
inline constexpr const char* kLwdMissingBoxKey = "lwd-missing";

class LwdBridge {
public:
    using ConvertFunction = double(int, const char*);

    // The process's bridge, used by TarvelDlg::CalVAR.
    static LwdBridge& Instance();

    LwdBridge() = default;
    LwdBridge(const LwdBridge&) = delete;
    LwdBridge& operator=(const LwdBridge&) = delete;

    // The conversion; -1.0 and the box when the library or its export cannot be had.
    double CalVAR(int value, const char* channel);

    // The path the next load uses: the setting, else libLWD.so beside the program.
    static std::string LibraryPath();

    bool Loaded() const;
    // Successful loads (1 once the library is in use) and failed attempts.
    uint64_t LoadCount() const;
    uint64_t FailedLoads() const;
    // Why the last load failed (never holds a secret; empty after a success).
    std::string LastError() const;

private:
    ConvertFunction* Resolve();

    mutable std::mutex m_mutex;
    ConvertFunction* m_convert = nullptr;
    uint64_t m_loads = 0;
    uint64_t m_failures = 0;
    std::string m_lastError;
};
