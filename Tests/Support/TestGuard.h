#pragma once
// The one bound on how long a test waits for what should come: a child to
// end, a program to reach a state, a file to appear, a dialog to open. It
// ends a hang, so that the test fails and says what it waited for instead
// of stalling the run; it judges no speed. A step that takes a second alone
// may take many times that on a machine shared with other work, and must
// still pass, so every wait, deadline and alarm of the tests is this one.
//
// ctest's timeout of an entry (600 s in the release build, 900 s under the
// sanitizers) stays the last resort: an entry runs a shard of a binary's
// tests, so the guard leaves room below it for the shard's other tests
// after one that waited it out.
#include <chrono>

namespace TestGuard {

inline constexpr std::chrono::seconds kHangGuard = std::chrono::minutes(4);
// The same in whole seconds, as alarm(2) takes it, and in milliseconds, as
// poll(2) does.
inline constexpr unsigned kHangGuardSeconds = static_cast<unsigned>(kHangGuard.count());
inline constexpr int kHangGuardMilliseconds =
    static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kHangGuard).count());

}  // namespace TestGuard
