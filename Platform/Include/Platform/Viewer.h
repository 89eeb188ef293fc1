#pragma once
// Opens a file, folder or URL with the desktop's viewer: "xdg-open" started
// with an argument vector (the target is one argument, never shell text).
#include <functional>
#include <string>

namespace Platform {

// Starts the viewer for target; false when it could not be started. The
// viewer runs on its own; its exit is collected in the background.
bool openWithViewer(const std::string& target);

// Replaces the launcher (tests record the targets instead of starting a
// program); an empty one restores xdg-open. Returns the previous one.
using ViewerLauncher = std::function<bool(const std::string& target)>;
ViewerLauncher setViewerLauncher(ViewerLauncher launcher);

}  // namespace Platform
