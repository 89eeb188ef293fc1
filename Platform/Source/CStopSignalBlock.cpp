/*
 * Blocks the ending signals for the constructing thread, then restores the saved mask, so nested
 * blocks unwind correctly.
 */
#include "Platform/CStopSignalBlock.h"

#include <pthread.h>

#include "StopSignalList.h"

namespace Platform {

CStopSignalBlock::CStopSignalBlock()
{
    const sigset_t ending = endingSignalSet();
    pthread_sigmask(SIG_BLOCK, &ending, &m_previous);
}

CStopSignalBlock::~CStopSignalBlock()
{
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

}  // namespace Platform
