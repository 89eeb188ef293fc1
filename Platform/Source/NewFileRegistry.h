#pragma once
// The named new files of replacements that have not ended yet, kept where a
// signal handler can reach them: a fixed table of paths, filled and emptied
// with lock-free atomics only, so that a tool stopped by a signal removes
// them (RemoveAll) before it ends. A path is entered once the file it names
// was made by this process, never before, so the handler never removes a
// file that someone else made under that name.
namespace Platform::NewFileRegistry {

// Enters path (copied); the slot it took, or -1 when the table is full or
// the path too long, in which case a stop signal leaves that file.
int Add(const char* path);

// Forgets the path of slot (-1: none), once its file was renamed or removed.
void Remove(int slot);

// Removes every file entered and not yet forgotten. Async-signal-safe.
void RemoveAll();

}  // namespace Platform::NewFileRegistry
