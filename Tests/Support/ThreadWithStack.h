#pragma once
// Runs code on a system thread of its own with a C stack of a chosen size,
// for the tests of what happens at the end of a small stack.
#include <cstddef>
#include <functional>

namespace ThreadWithStack {
// Runs `body` to its end on a new thread whose C stack holds stackBytes;
// false when the thread could not be started.
bool run(std::size_t stackBytes, const std::function<void()>& body);
}  // namespace ThreadWithStack
