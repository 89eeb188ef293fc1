#include "Platform/CStopSignalBlock.h"

#include <pthread.h>

namespace Platform {

CStopSignalBlock::CStopSignalBlock()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, &m_previous);
}

CStopSignalBlock::~CStopSignalBlock()
{
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

}  // namespace Platform
