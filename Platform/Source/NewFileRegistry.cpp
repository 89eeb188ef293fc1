#include "NewFileRegistry.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace Platform::NewFileRegistry {

namespace {

constexpr std::size_t kLongestPath = 4096;  // PATH_MAX, with its terminating zero

enum ESlotState : int { kFree, kReserved, kHeld };

// A slot's path and file are written by one thread and read by the handler,
// which may interrupt that thread or run beside it: the sequence count is
// odd while they are written, so a reader that sees it odd, or changed
// after its copy, knows the copy may be torn and passes the slot over.
// A free slot is all zero, so the table is constant-initialised into
// zeroed storage: no code runs over it at start, and a program touches its
// pages only as it enters files.
struct SSlot {
    std::atomic<int> state{kFree};
    std::atomic<unsigned> sequence{0};
    char path[kLongestPath]{};
    dev_t device = 0;
    ino_t inode = 0;
};
static_assert(kFree == 0);
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);

constinit SSlot g_slots[kSlots];
constinit STestHooks g_testHooks;

bool isSlot(int slot)
{
    return slot >= 0 && slot < kSlots;
}

struct SEntry {
    char path[kLongestPath];
    dev_t device;
    ino_t inode;
};

enum class ERead { Entered, None, BeingWritten };

// Copies the slot's entry into `entry`: BeingWritten when the slot is being
// written (its count odd) or was written while it was copied, None when it
// holds no entry.
ERead readEntry(const SSlot& slot, SEntry& entry)
{
    const unsigned before = slot.sequence.load(std::memory_order_acquire);
    if (before % 2 != 0) return ERead::BeingWritten;
    if (slot.state.load(std::memory_order_acquire) != kHeld) return ERead::None;
    // Up to the path's end only: the shorter the copy, the sooner one is
    // made between two writes.
    std::size_t length = 0;
    while (length < kLongestPath - 1 && (entry.path[length] = slot.path[length]) != '\0') ++length;
    entry.path[length] = '\0';
    entry.device = slot.device;
    entry.inode = slot.inode;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.sequence.load(std::memory_order_relaxed) != before) return ERead::BeingWritten;
    return ERead::Entered;
}

// How a slot being written is waited for. Its writer, on another thread, is
// done within a copy of one path: the slot is read again at once a few
// times, then every poll interval until the bound, unless the writer is
// preempted, or cannot go on meanwhile (the very thread the handler
// interrupted), which the bound is for.
constexpr int kImmediateRereads = 100;
constexpr long kWriteWaitNanoseconds = 100'000'000;
constexpr long kWritePollNanoseconds = 20'000;

long monotonicNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

// readEntry, waiting (async-signal-safely) up to the bound for a slot being
// written: its file is made by then, and may be entered when it is done.
bool readEntryOnceWritten(const SSlot& slot, SEntry& entry)
{
    ERead read = readEntry(slot, entry);
    if (read == ERead::BeingWritten && g_testHooks.onSlotBeingWritten) g_testHooks.onSlotBeingWritten();
    for (int reread = 0; read == ERead::BeingWritten && reread < kImmediateRereads; ++reread)
        read = readEntry(slot, entry);
    if (read != ERead::BeingWritten) return read == ERead::Entered;
    const long deadline = monotonicNanoseconds() + kWriteWaitNanoseconds;
    const timespec poll{0, kWritePollNanoseconds};
    while (read == ERead::BeingWritten && monotonicNanoseconds() < deadline) {
        ::nanosleep(&poll, nullptr);
        read = readEntry(slot, entry);
    }
    return read == ERead::Entered;
}

}  // namespace

int Reserve()
{
    for (int slot = 0; slot < kSlots; ++slot) {
        int expected = kFree;
        if (g_slots[slot].state.compare_exchange_strong(expected, kReserved)) return slot;
    }
    return -1;
}

bool Enter(int slot, const char* path, dev_t device, ino_t inode)
{
    const std::size_t length = std::strlen(path);
    if (!isSlot(slot) || length >= kLongestPath) return false;
    SSlot& entered = g_slots[slot];
    entered.sequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(entered.path, path, length + 1);
    if (g_testHooks.whileEntering) g_testHooks.whileEntering();
    entered.device = device;
    entered.inode = inode;
    entered.state.store(kHeld, std::memory_order_release);
    entered.sequence.fetch_add(1, std::memory_order_release);
    return true;
}

void Release(int slot)
{
    if (!isSlot(slot)) return;
    SSlot& released = g_slots[slot];
    // Counted as a change: a reader that copied the entry meanwhile leaves
    // its path alone. Free only then, for the next owner's own count.
    released.sequence.fetch_add(2, std::memory_order_acq_rel);
    released.state.store(kFree, std::memory_order_release);
}

void RemoveAll()
{
    SEntry entry;
    for (const SSlot& slot : g_slots) {
        if (!readEntryOnceWritten(slot, entry)) continue;
        struct stat named {};
        if (::lstat(entry.path, &named) == 0 && named.st_dev == entry.device && named.st_ino == entry.inode)
            ::unlink(entry.path);
    }
}

void SetTestHooks(const STestHooks& hooks)
{
    g_testHooks = hooks;
}

}  // namespace Platform::NewFileRegistry
