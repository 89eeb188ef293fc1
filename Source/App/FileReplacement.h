#pragma once
// Replacing a plain file without ever losing the previous one: the new
// contents go to a file beside the target, which takes the target's place
// by a rename only when it is complete and on disk. Paths are resolved the
// way the file system resolves plain paths (placeholders expanded, "\" read
// as "/").
#include <string>

namespace Vaskel {

// Where the new contents of path are written.
std::string besidePath(const std::string& path);

// Gets path ready to be written beside: when it lies in the save folder, the
// folders up to it are made (whatever started the game, the save folder may
// not exist yet), and a file left beside it by a save that never finished
// is removed, so the new one starts empty and is never written through a
// link left there. The path to write to.
std::string startReplacement(const std::string& path);

// With no failure, puts the file beside path in its place: the file is
// synced to the disk, renamed over path, and the folder synced, so the
// replacement survives a power cut. With a failure (why the new contents are
// not complete), or when one of those steps fails, the file beside is
// removed, path keeps what it held, and one line naming path and the reason
// goes to standard error. True when path now holds the new contents.
bool finishReplacement(const std::string& path, const std::string& failure);

// The reason for an errno value, as finishReplacement takes it.
std::string failureReason(int error);

}  // namespace Vaskel
