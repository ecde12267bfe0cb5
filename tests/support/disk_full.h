#pragma once

#include <csignal>
#include <sys/resource.h>

namespace orvane::test {

// While it lives, no file of this process can grow past `bytes`: a write
// beyond fails (EFBIG) as it would on a full disk. Unlike a folder without
// write permission, this holds for root too, so the tests run alike as any user.
class DiskFull {
public:
    explicit DiskFull(rlim_t bytes = 16)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        // The limit is told by a signal that would end the process; the
        // failed write is what the code under test must handle.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~DiskFull()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    DiskFull(const DiskFull &) = delete;
    DiskFull &operator=(const DiskFull &) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = SIG_DFL;
};

} // namespace orvane::test
