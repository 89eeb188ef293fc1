#pragma once
// The text a forked child hands back to the test through a pipe: the child
// sends what its part returned, the parent reads it to the end.
#include <functional>
#include <string>

namespace ChildAnswer {

// Runs part and writes its text to descriptor, or "threw: WHAT" when it
// threw: an exception never leaves the child, which would otherwise go on
// with the rest of the test as a second copy of it.
void send(int descriptor, const std::function<std::string()>& part);

// Everything written to descriptor until its last writer closed it.
std::string receive(int descriptor);

}  // namespace ChildAnswer
