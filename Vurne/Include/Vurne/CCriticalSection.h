#pragma once
// A recursive lock: the thread that holds it may enter again; each Enter
// needs its own Leave.
#include <mutex>

namespace Vurne {

class CCriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

}  // namespace Vurne

#include "Vurne/CAutoLock.h"
