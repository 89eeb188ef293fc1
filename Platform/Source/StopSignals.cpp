#include "Platform/StopSignals.h"

#include <errno.h>
#include <signal.h>

#include <atomic>

#include "Platform/CMessageQueue.h"
#include "Platform/Messages.h"

namespace Platform {

namespace {

// Read and written by the handler: lock-free atomics only.
std::atomic<int> g_pendingSignal{0};   // the request that waits
std::atomic<bool> g_signalled{false};  // a stop signal came in this run
std::atomic<bool> g_ending{false};
std::atomic<int> g_stoppedBy{0};       // the signal that stopped the game
std::atomic<bool> g_delivered{false};  // the pump took a request; its answer is not known yet
std::atomic<bool> g_refused{false};    // the game went on after the close request of one
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

void endAtOnce(int signal)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Blocked while the handler runs: delivered, with its default action, on return.
    raise(signal);
}

void onStopSignal(int signal)
{
    const int savedErrno = errno;
    const bool repeated =
        g_pendingSignal.load() != 0 || g_refused.load() || (g_ending.load() && g_signalled.load());
    if (repeated) {
        endAtOnce(signal);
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
    sigemptyset(&action.sa_mask);
    for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

int PendingStopSignal()
{
    return g_pendingSignal.load();
}

int TakeStopRequest()
{
    if (IsGameStopped()) return 0;
    const int signal = g_pendingSignal.exchange(0);
    if (signal != 0) g_delivered.store(true);
    return signal;
}

void MarkFrameStarted()
{
    if (g_delivered.exchange(false) && !CMessageQueue::instance().isQuitPosted()) g_refused.store(true);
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
}

}  // namespace Platform
