#pragma once
// The signals that end a program, and how a program ends by one without
// leaving the named new files of its replacements behind.
#include <signal.h>

#include "NewFileRegistry.h"

namespace Platform {

// Ctrl+C, SIGTERM, and SIGHUP when the terminal that started the program
// was closed: the game takes them as close requests.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The other signals whose default action ends the process and that a
// handler can take, real-time ones aside (see forEachEndingSignal). Left
// out: SIGKILL and SIGSTOP, which no handler takes; the faults (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), after which the
// process's own state cannot be trusted to clean up; and SIGXFSZ, which a
// program ignores so that a write past the file size limit fails with its
// reason instead.
inline constexpr int kOtherEndingSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGPIPE, SIGVTALRM,
                                              SIGPROF, SIGXCPU, SIGIO,   SIGSTKFLT, SIGPWR};

// Calls visit with every signal of kOtherEndingSignals and every real-time
// signal (whose default action ends the process too).
template <typename Visit>
void forEachOtherEndingSignal(Visit visit)
{
    for (const int signal : kOtherEndingSignals) visit(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
}

// Every signal that ends a program through EndBySignal: the stop signals
// and the other ending signals. Held back together, so that no thread but
// the one that makes, names and renames new files ever takes them.
inline sigset_t endingSignalSet()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kStopSignals) sigaddset(&signals, signal);
    forEachOtherEndingSignal([&](int signal) { sigaddset(&signals, signal); });
    return signals;
}

// Installs handler for signal, every ending signal held back while it runs;
// a signal the program was started to ignore (nohup, a job started in the
// background by a script) stays ignored.
inline void installEndingHandler(int signal, void (*handler)(int), int flags = 0)
{
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = endingSignalSet();
    action.sa_flags = flags;
    sigaction(signal, &action, nullptr);
}

// From a signal's handler: removes the named new files of the replacements
// that have not ended, then ends the process by the signal's default action,
// so that whoever started it sees it ended by that signal.
// Async-signal-safe.
inline void EndBySignal(int signal)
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
