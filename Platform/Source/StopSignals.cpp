#include "Platform/StopSignals.h"

#include <errno.h>
#include <signal.h>

#include <atomic>

#include "Platform/CMessageQueue.h"
#include "Platform/Messages.h"
#include "StopSignalList.h"

namespace Platform {

namespace {

// Read and written by the handler: lock-free atomics only.
std::atomic<int> g_pendingSignal{0};   // the request that waits
std::atomic<bool> g_signalled{false};  // a stop signal came in this run
std::atomic<bool> g_ending{false};
std::atomic<int> g_stoppedBy{0};       // the signal that stopped the game
std::atomic<bool> g_delivered{false};  // the pump took a request; its answer is not known yet
std::atomic<bool> g_refused{false};    // the game went on after the close request of one
std::atomic<int> g_modalWaits{0};      // message boxes up now
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void onStopSignal(int signal)
{
    const int savedErrno = errno;
    // While the close request is being answered (the close callback runs)
    // the pump takes no request: only a box the callback shows ends on one.
    const bool answering = g_delivered.load() && g_modalWaits.load() == 0;
    const bool repeated = g_pendingSignal.load() != 0 || g_refused.load() || answering ||
                          (g_ending.load() && g_signalled.load());
    if (repeated) {
        EndBySignal(signal);
    } else {
        g_signalled.store(true);
        g_pendingSignal.store(signal);
    }
    errno = savedErrno;
}

}  // namespace

void InstallStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // One handler at a time, so that two signals cannot both count as the first.
    action.sa_mask = endingSignalSet();
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        // A game started to outlive its terminal (nohup) keeps ignoring the hang-up.
        if (signal == SIGHUP && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    forEachOtherEndingSignal([](int signal) {
        if (signal != SIGPIPE) installEndingHandler(signal, EndBySignal, SA_RESTART);
    });
    // A message to a closed standard error or pipe fails instead of ending
    // the game with its saves.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

int PendingStopSignal()
{
    return g_pendingSignal.load();
}

int TakeStopRequest()
{
    if (IsGameStopped() || g_pendingSignal.load() == 0) return 0;
    // Marked before the request leaves the slot, so that a signal in between counts as a second one.
    g_delivered.store(true);
    return g_pendingSignal.exchange(0);
}

void MarkFrameStarted()
{
    if (g_delivered.exchange(false) && !CMessageQueue::instance().isQuitPosted()) g_refused.store(true);
}

void BeginModalWait()
{
    g_modalWaits.fetch_add(1);
}

void EndModalWait()
{
    g_modalWaits.fetch_sub(1);
}

void StopGame(int signal)
{
    int none = 0;
    g_stoppedBy.compare_exchange_strong(none, signal);
    g_ending.store(true);
    PostQuitMessage(StoppedExitStatus());
}

bool IsGameStopped()
{
    return g_stoppedBy.load() != 0;
}

int StoppedExitStatus()
{
    const int signal = g_stoppedBy.load();
    return signal != 0 ? 128 + signal : 0;
}

void MarkGameEnding()
{
    g_ending.store(true);
}

void ResetStopSignals()
{
    g_pendingSignal.store(0);
    g_signalled.store(false);
    g_ending.store(false);
    g_stoppedBy.store(0);
    g_delivered.store(false);
    g_refused.store(false);
    g_modalWaits.store(0);
}

}  // namespace Platform
