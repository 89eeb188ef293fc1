#pragma once
// A manual-reset event: once signalled it stays signalled, and every wait
// returns at once.
#include <condition_variable>
#include <mutex>

namespace Vurne {

class CArchiveEvent {
public:
    void signal();
    void wait();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_signalled = false;
};

}  // namespace Vurne
