#pragma once
// Replacing a plain file without ever losing the previous one: the new
// contents go to a file beside the target, which takes the target's place
// by a rename only when it is complete. Paths are resolved the way the file
// system resolves plain paths (placeholders expanded, "\" read as "/").
#include <string>

namespace Vaskel {

// Where the new contents of path are written.
std::string besidePath(const std::string& path);

// Puts the file beside path in its place when complete, else removes it;
// true when path now holds the new contents.
bool finishReplacement(const std::string& path, bool complete);

}  // namespace Vaskel
