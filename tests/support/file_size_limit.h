#pragma once
// Makes every write past `limit` bytes fail with EFBIG for the scope: a write error inside the
// file layer, which root cannot override as it can a folder's permissions.

#include <sys/resource.h>

#include <csignal>

namespace testenv {

// Lowers the process's file-size limit for good (in a child that ends with it); what a write past
// it does depends on SIGXFSZ's disposition, left as it is. The limit before.
inline rlimit LowerFileSizeLimit(rlim_t limit)
{
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lowered = old;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
    return old;
}

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t limit)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_old = LowerFileSizeLimit(limit);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

}  // namespace testenv
