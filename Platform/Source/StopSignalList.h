#pragma once
// The signals that ask a program to stop, and how a program ends by one.
#include <signal.h>

#include "NewFileRegistry.h"

namespace Platform {

// Ctrl+C, SIGTERM, and SIGHUP when the terminal that started the program
// was closed.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// From the handler of a stop signal: removes the named new files of the
// replacements that have not ended, then ends the process by the signal's
// default action, so that whoever started it sees it stopped by that
// signal. Async-signal-safe.
inline void EndByStopSignal(int signal)
{
    NewFileRegistry::RemoveAll();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Blocked while the handler runs: delivered, with its default action, on return.
    raise(signal);
}

}  // namespace Platform
