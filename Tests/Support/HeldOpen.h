#pragma once
// Changes what stands at a path between the moment a reader looks at it and
// the moment it opens it, without a race: the part of a test runs in a child
// process whose opens are each held, before they happen, until this process
// lets them go on (seccomp's user notification). At the first open of the
// path, `change` runs here (a test swaps a FIFO in for the file), then the
// open goes on and finds what `change` left. The child has TestGuard's
// alarm, as GuardedChild's has, so an open that then waits ends the child.
// `change` must not throw: the child's open would stay held.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace HeldOpen {

// The text `part` returned in the child, or "killed by signal N" when it
// did not return; nothing where the system does not let a process hold
// another's opens or read the path an open names (another process's memory,
// which ptrace's access rules or a sandbox may refuse), or on an
// architecture whose calls are not known here (other than x86-64 and arm64).
// "not opened" when the part never opened the path.
std::optional<std::string> run(const std::filesystem::path& path, const std::function<void()>& change,
                               const std::function<std::string()>& part);

}  // namespace HeldOpen
