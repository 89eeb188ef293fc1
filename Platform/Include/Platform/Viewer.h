#pragma once
// Opens a file, folder or URL with the desktop's viewer: "xdg-open" started
// with an argument vector (the target is one argument, never shell text).
#include <functional>
#include <string>

namespace Platform {

// Starts the viewer for target; false when it could not be started, and
// then `failure` (when given) says why, e.g. "xdg-open, the desktop's
// viewer, cannot be started: No such file or directory". The viewer runs on
// its own; its exit is collected in the background.
bool openWithViewer(const std::string& target, std::string* failure = nullptr);

// Replaces the launcher (tests record the targets, or refuse them with a
// reason, instead of starting a program); an empty one restores xdg-open.
// Returns the previous one. On false the launcher sets `failure`.
using ViewerLauncher = std::function<bool(const std::string& target, std::string& failure)>;
ViewerLauncher setViewerLauncher(ViewerLauncher launcher);

}  // namespace Platform
