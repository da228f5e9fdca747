/*
 * Turns raw values into doubles through a function found at run time in a shared library. CalVAR
 * asks Resolve for the address at each call; Resolve loads the library on first need and keeps the
 * address, so later calls cost one lock and a null test. One mutex guards the address, both
 * counters and the error text, while the conversion itself runs outside it.
 */
#include "core/devices/lwd_bridge.h"

#include "platform/companion.h"
#include "platform/prompts.h"
#include "platform/settings.h"
#include "platform/shared_library.h"

LwdBridge& LwdBridge::Instance()
{
    static LwdBridge bridge;
    return bridge;
}

std::string LwdBridge::LibraryPath()
{
    const auto configured = platform::Settings().Value(kLwdLibrarySetting);
    // An empty setting counts as unset.
    if (configured && !configured->empty())
        return *configured;
    const std::string folder = platform::OwnProgramFolder();
    if (folder.empty())
        return {};
    return folder + "/" + kLwdDefaultLibraryName;
}

LwdBridge::ConvertFunction* LwdBridge::Resolve()
{
    // Held through the whole load, so a second thread waits here and then finds the address set
    // instead of loading again.
    std::lock_guard lock(m_mutex);
    if (m_convert)
        return m_convert;

    // The loader never unloads, so a resolved address stays valid after the library object goes.
    platform::SharedLibrary library;
    std::string error;
    const std::string path = LibraryPath();
    ConvertFunction* convert = nullptr;
    if (path.empty())
        error = "the program's own folder cannot be read, so the LWD library has no path";
    else if (library.Open(path, &error))
        convert = library.Function<ConvertFunction>("CalVAR", &error);
    // An empty path, a failed open and a missing export all arrive here with a null pointer, so
    // one test covers them.
    if (!convert) {
        ++m_failures;
        m_lastError = error;
        return nullptr;
    }
    m_convert = convert;
    ++m_loads;
    m_lastError.clear();
    return m_convert;
}

double LwdBridge::CalVAR(int value, const char* channel)
{
    if (ConvertFunction* convert = Resolve())
        return convert(value, channel ? channel : "");

    // Shown without holding the lock: a box's own event handling may convert again.
    platform::MessageBoxRequest box;
    box.text = kLwdMissingText;
    box.caption = kLwdMissingCaption;
    box.buttons = platform::BoxButtons::Ok;
    box.singleKey = kLwdMissingBoxKey;
    platform::MessageBox(box);
    return -1.0;
}

bool LwdBridge::Loaded() const
{
    std::lock_guard lock(m_mutex);
    return m_convert != nullptr;
}

uint64_t LwdBridge::LoadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_loads;
}

uint64_t LwdBridge::FailedLoads() const
{
    std::lock_guard lock(m_mutex);
    return m_failures;
}

std::string LwdBridge::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}
