#pragma once
#include "Vurne/CCriticalSection.h"

namespace Vurne {

// Holds a critical section for the lifetime of a scope.
class CAutoLock {
public:
    explicit CAutoLock(CCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CAutoLock() { m_section.Leave(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CCriticalSection& m_section;
};

}  // namespace Vurne
