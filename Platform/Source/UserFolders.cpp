/*
 * Finds the user's data and temporary folders from the environment, with fixed fallbacks, and
 * turns paths written with placeholders and backslashes into Linux paths. The folders' trailing
 * slashes are evened out first, so that callers can append to them.
 */
#include "Platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace Platform {

namespace {

// An environment folder is used only when it is an absolute path: the XDG
// rules say relative values are invalid and must be ignored.
const char* absoluteEnvironmentFolder(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : nullptr;
}

std::string homeFolder()
{
    if (const char* home = absoluteEnvironmentFolder("HOME")) return home;
    // Without a usable HOME the user database is asked.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

void replaceFirst(std::string& text, std::string_view placeholder, const std::string& value)
{
    const size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

// Keeps a lone "/", which would otherwise become an empty, relative path.
std::string withoutTrailingSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

std::string appDataFolder()
{
    if (const char* data = absoluteEnvironmentFolder("XDG_DATA_HOME")) return withoutTrailingSlashes(data);
    return withoutTrailingSlashes(homeFolder()) + "/.local/share";
}

// Ends in exactly one "/", unlike appDataFolder, which ends in none.
std::string tempFolder()
{
    const char* temp = absoluteEnvironmentFolder("TMPDIR");
    std::string folder = withoutTrailingSlashes(temp ? temp : "/tmp");
    if (folder != "/") folder += '/';
    return folder;
}

// Replaces the first occurrence of a placeholder and leaves later ones as they are.
std::string expandPathPlaceholders(std::string_view path)
{
    std::string text(path);
    if (text.find("<TEMP>") != std::string::npos || text.find("<TMP>") != std::string::npos) {
        const std::string temp = tempFolder();
        replaceFirst(text, "<TEMP>", temp);
        replaceFirst(text, "<TMP>", temp);
    }
    if (text.find("<APPDATA>") != std::string::npos) replaceFirst(text, "<APPDATA>", appDataFolder());

    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '\\') c = '/';
        // Slashes that meet are merged: "<TEMP>\a.txt" becomes "/tmp//a.txt" and then
        // "/tmp/a.txt". Leading double slashes are merged too.
        if (c == '/' && !result.empty() && result.back() == '/') continue;
        result += c;
    }
    return result;
}

}  // namespace Platform
