#pragma once
// An outside library loaded by absolute path only: a bare name or a relative path is refused,
// never looked up through the system's search. Symbols are resolved once and remembered.
// The library is never unloaded (the destructor does not dlclose), so every symbol handed out
// stays valid for the life of the process.

#include <map>
#include <mutex>
#include <string>

namespace platform {

class SharedLibrary {
public:
    SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads with RTLD_NOW | RTLD_LOCAL. False (and *error, also kept in LastError()) for a path
    // that is not absolute, a missing file or a library the loader refuses (its text kept).
    // Opening again replaces the library used for later lookups; the old one stays loaded.
    bool Open(const std::string& absolutePath, std::string* error);
    bool IsOpen() const;
    std::string Path() const;
    std::string LastError() const;

    // The address of an export, or nullptr and *error when not open or not exported.
    void* Symbol(const std::string& name, std::string* error);

    // Typed access, e.g. Function<double(int, const char*)>("CalVAR", &error).
    template <class Signature>
    Signature* Function(const std::string& name, std::string* error)
    {
        return reinterpret_cast<Signature*>(Symbol(name, error));
    }

private:
    struct Lookup {
        void* address = nullptr;
        std::string error;
    };

    mutable std::mutex m_mutex;
    void* m_handle = nullptr;
    std::string m_path;
    std::string m_lastError;
    std::map<std::string, Lookup> m_symbols;
};

}  // namespace platform
