/*
 * Lets a signal that ends a tool first remove the tool's unfinished new files.
 */
#include "Platform/ToolSignals.h"

#include <signal.h>

#include "StopSignalList.h"

namespace Platform {

void InstallToolSignals()
{
    for (const int signal : kStopSignals) installEndingHandler(signal, EndBySignal);
    forEachOtherEndingSignal([](int signal) { installEndingHandler(signal, EndBySignal); });
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Ignored, so that a write past the file size limit fails with EFBIG and the tool can report
    // it.
    sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace Platform
