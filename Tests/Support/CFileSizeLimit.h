#pragma once
// Lets every file of this process, and of the children it starts meanwhile,
// grow to a number of bytes at most, as a disk that fills up would: a write
// past that fails (EFBIG, "File too large") instead of ending the process.
// Children started by CChildProcess get the limit but not the ignored
// signal: they are ended by a write past it unless they ignore it
// themselves. Lifted when it goes out of scope.
#include <sys/resource.h>

#include <csignal>

class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {bytes, m_previous.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    struct rlimit m_previous {};
    void (*m_signal)(int) = SIG_DFL;
};
