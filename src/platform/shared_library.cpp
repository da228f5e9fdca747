/*
 * Loads a library from a checked absolute path and hands out its symbols through a cache, with one
 * mutex over all state. Open must succeed before Symbol can find anything. Failures are kept in
 * m_lastError and copied to the caller's error string when one is given.
 */
#include "platform/shared_library.h"

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>

namespace platform {

bool SharedLibrary::Open(const std::string& absolutePath, std::string* error)
{
    std::lock_guard lock(m_mutex);
    auto fail = [&](const std::string& text) {
        m_lastError = text;
        if (error)
            *error = text;
        return false;
    };
    if (absolutePath.empty())
        return fail("no library path given");
    if (absolutePath.front() != '/')
        return fail("library path \"" + absolutePath +
                    "\" is not absolute; libraries are loaded by absolute path only, never searched");
    struct stat st {};
    if (::stat(absolutePath.c_str(), &st) != 0)
        return fail("library " + absolutePath + " not found: " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail("library " + absolutePath + " is not a file");

    ::dlerror();
    // RTLD_NOW makes an unresolved function fail here instead of at a later call; RTLD_LOCAL keeps
    // the library's symbols from serving libraries loaded afterwards.
    void* handle = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return fail("cannot load library " + absolutePath + ": " + (why ? why : "unknown loader error"));
    }
    // State changes only after a successful load, so a failed Open leaves the earlier library in
    // use. The cache is emptied because its addresses belong to the previous handle.
    m_handle = handle;
    m_path = absolutePath;
    m_lastError.clear();
    m_symbols.clear();
    return true;
}

bool SharedLibrary::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_handle != nullptr;
}

std::string SharedLibrary::Path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

std::string SharedLibrary::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void* SharedLibrary::Symbol(const std::string& name, std::string* error)
{
    std::lock_guard lock(m_mutex);
    if (!m_handle) {
        m_lastError = "no library loaded to take \"" + name + "\" from";
        if (error)
            *error = m_lastError;
        return nullptr;
    }
    auto it = m_symbols.find(name);
    if (it == m_symbols.end()) {
        Lookup found;
        ::dlerror();
        found.address = ::dlsym(m_handle, name.c_str());
        // A null address alone does not prove failure, so dlerror, cleared before the lookup,
        // decides.
        if (const char* why = ::dlerror())
            found.error = "library " + m_path + " has no export \"" + name + "\": " + why;
        else if (!found.address)
            found.error = "library " + m_path + " exports \"" + name + "\" as a null address";
        // Failures are remembered too: a missing name is not looked up again until the next
        // successful Open.
        it = m_symbols.emplace(name, std::move(found)).first;
    }
    if (!it->second.error.empty()) {
        m_lastError = it->second.error;
        if (error)
            *error = it->second.error;
        return nullptr;
    }
    return it->second.address;
}

}  // namespace platform
