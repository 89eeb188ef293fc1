#pragma once
// Holds SIGINT, SIGTERM and SIGHUP back from the calling thread while it
// lives: a stop signal that comes meanwhile is delivered once it ends. A
// replacement's renames run inside one, so that a tool stopped by a signal
// never ends between giving a new file its name and renaming it over its
// target, nor between the renames of outputs that change together.
#include <signal.h>

namespace Platform {

class CStopSignalBlock {
public:
    CStopSignalBlock();
    // The thread's signal mask as it was before.
    ~CStopSignalBlock();
    CStopSignalBlock(const CStopSignalBlock&) = delete;
    CStopSignalBlock& operator=(const CStopSignalBlock&) = delete;

private:
    sigset_t m_previous;
};

}  // namespace Platform
