#pragma once
// The user's folders, and the one place where the path placeholders
// "<TEMP>", "<TMP>" and "<APPDATA>" are expanded, so every reader of a save
// path (the file system, the launcher) resolves it the same way.
#include <string>
#include <string_view>

namespace Platform {

// XDG_DATA_HOME when set and absolute, else $HOME/.local/share. No trailing "/".
std::string appDataFolder();

// TMPDIR when set and absolute, else /tmp. Ends with "/".
std::string tempFolder();

// Replaces the first "<TEMP>", then the first "<TMP>", with the temporary
// folder and the first "<APPDATA>" with the application-data folder, turns
// every "\" into "/" and reduces every run of "/" to one.
std::string expandPathPlaceholders(std::string_view path);

}  // namespace Platform
