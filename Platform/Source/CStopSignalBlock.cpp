#include "Platform/CStopSignalBlock.h"

#include <pthread.h>

#include "StopSignalList.h"

namespace Platform {

CStopSignalBlock::CStopSignalBlock()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : kStopSignals) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &m_previous);
}

CStopSignalBlock::~CStopSignalBlock()
{
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

}  // namespace Platform
