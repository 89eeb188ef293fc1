/*
 * Resolves a path on a case-sensitive disk one component at a time. A path that exists as given
 * returns at once; otherwise each component is looked up in the folder resolved so far, and the
 * first without a match ends the search.
 */
#include "FileSystem/CaseInsensitivePath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace Vurne {

namespace {

bool exists(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// The folder is empty or ends in "/", so plain concatenation makes the path; empty means the
// working folder.
std::optional<std::string> findEntry(const std::string& folder, const std::string& name)
{
    const std::string exact = folder + name;
    if (exists(exact)) return exact;
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (!directory) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(directory)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = folder + entry->d_name;
            break;
        }
    }
    closedir(directory);
    return found;
}

}  // namespace

std::optional<std::string> FindCaseInsensitivePath(const std::string& path)
{
    if (path.empty()) return std::nullopt;
    if (exists(path)) return path;
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t start = resolved.size();
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        if (!name.empty()) {
            // Dot components have no case to match and are kept as they are.
            if (name == "." || name == "..") {
                resolved += name;
            } else {
                std::optional<std::string> entry = findEntry(resolved, name);
                if (!entry) return std::nullopt;
                resolved = *entry;
            }
            // Empty components add nothing, so "a//b" resolves as "a/b"; a trailing slash is kept.
            if (end < path.size()) resolved += '/';
        }
        start = end + 1;
    }
    return exists(resolved) ? std::optional<std::string>(resolved) : std::nullopt;
}

}  // namespace Vurne
