#include "App/FileReplacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "App/AppGlobals.h"
#include "Platform/UserFolders.h"

namespace Vaskel {

namespace fs = std::filesystem;

namespace {

fs::path plainPath(const std::string& path)
{
    return fs::path(Platform::expandPathPlaceholders(path)).lexically_normal();
}

// True when folder is the save folder or lies inside it.
bool isInSaveFolder(const fs::path& folder)
{
    const std::string& root = appGlobals().savePathRoot;
    if (root.empty()) return false;
    const fs::path relative = folder.lexically_relative(plainPath(root));
    return !relative.empty() && *relative.begin() != "..";
}

// Puts what was written to path (a file, or a folder's entries) on the
// disk: "" or the reason it failed.
std::string syncToDisk(const fs::path& path, int flags)
{
    const int descriptor = ::open(path.empty() ? "." : path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) return failureReason(errno);
    const std::string failure = ::fsync(descriptor) == 0 ? "" : failureReason(errno);
    ::close(descriptor);
    return failure;
}

// Renames beside over target and syncs both: "" or the reason it failed.
std::string replaceBySync(const fs::path& beside, const fs::path& target)
{
    std::string failure = syncToDisk(beside, O_RDONLY);
    if (!failure.empty()) return failure;
    std::error_code error;
    fs::rename(beside, target, error);
    if (error) return error.message();
    // The new file is in place; a folder that cannot be synced is no reason
    // to call the save failed.
    syncToDisk(target.parent_path(), O_RDONLY | O_DIRECTORY);
    return {};
}

}  // namespace

std::string besidePath(const std::string& path)
{
    return path + ".new";
}

std::string startReplacement(const std::string& path)
{
    const fs::path folder = plainPath(path).parent_path();
    std::error_code error;
    if (!folder.empty() && isInSaveFolder(folder)) fs::create_directories(folder, error);
    // A folder in the way is no left-over, and makes the save fail instead.
    const std::string beside = besidePath(path);
    const fs::path plainBeside = Platform::expandPathPlaceholders(beside);
    if (!fs::is_directory(fs::symlink_status(plainBeside, error))) fs::remove(plainBeside, error);
    return beside;
}

bool finishReplacement(const std::string& path, const std::string& failure)
{
    const fs::path target = Platform::expandPathPlaceholders(path);
    const fs::path beside = Platform::expandPathPlaceholders(besidePath(path));
    const std::string reason = failure.empty() ? replaceBySync(beside, target) : failure;
    if (reason.empty()) return true;
    std::error_code error;
    fs::remove(beside, error);
    std::fprintf(stderr, "cannot save %s: %s\n", path.c_str(), reason.c_str());
    return false;
}

std::string failureReason(int error)
{
    return error != 0 ? std::strerror(error) : "cannot write the file";
}

}  // namespace Vaskel
