#pragma once
// The named new files of replacements that have not ended yet, kept where a
// signal handler can reach them: a fixed table, filled and emptied with
// lock-free atomics only, so that a process ended by a signal removes them
// (RemoveAll) first. A replacement reserves its slot before it makes a new
// file, so a full table refuses the replacement at its start instead of
// leaving a file that no signal would remove; the file's path, device and
// inode are entered once the file was made by this process, never before,
// and a path is removed only while it still names that very file, so the
// handler never removes a file that someone else made under that name.
#include <sys/types.h>

namespace Platform::NewFileRegistry {

// Room for every output of a tool's run at once (the font baker writes the
// most: up to 256 pages and their table), and for many saves a game's
// scripts keep open.
inline constexpr int kSlots = 1024;

// Takes a free slot for a new file about to be made: its number, or -1 when
// every slot is taken.
int Reserve();

// Enters the path (copied) of the new file made for the reserved slot, and
// the device and inode that the file has. False when the path is too long
// to keep; the slot stays reserved.
bool Enter(int slot, const char* path, dev_t device, ino_t inode);

// Gives the slot (-1: none) back, its file renamed, removed or never made.
void Release(int slot);

// Removes every entered file not yet released whose path still names it.
// Async-signal-safe. A slot being entered or released meanwhile (by another
// thread) is read again once that is done, waiting a bounded moment (100 ms)
// for it: a file is entered after it was made, so it is there to remove. A
// slot reserved and not yet entered is passed over: its file has no name
// yet, or is named and entered with the ending signals held back on its
// thread (CStopSignalBlock), as the program's other threads hold them back.
void RemoveAll();

// Hooks for the tests, null in a program: `whileEntering` runs on the
// entering thread with the slot's entry half written, `onSlotBeingWritten`
// on the removing thread when it meets a slot being written, before it reads
// that slot again. A test holds each thread there to bring about the moment
// it checks, whatever the scheduler does.
struct STestHooks {
    void (*whileEntering)() = nullptr;
    void (*onSlotBeingWritten)() = nullptr;
};
void SetTestHooks(const STestHooks& hooks);

}  // namespace Platform::NewFileRegistry
