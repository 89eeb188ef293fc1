#include "Vurne/FileReplacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace Vurne {

namespace fs = std::filesystem;

namespace {

// Puts what was written to path (a file, or a folder's entries) on the
// disk: "" or the reason it failed.
std::string syncToDisk(const fs::path& path, int flags)
{
    const int descriptor = ::open(path.empty() ? "." : path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) return std::strerror(errno);
    const std::string failure = ::fsync(descriptor) == 0 ? "" : std::strerror(errno);
    ::close(descriptor);
    return failure;
}

}  // namespace

fs::path besidePath(const fs::path& target)
{
    fs::path beside = target;
    beside += ".new";
    return beside;
}

void clearBeside(const fs::path& target)
{
    const fs::path beside = besidePath(target);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(beside, error))) fs::remove(beside, error);
}

std::string replaceFromBeside(const fs::path& target)
{
    const fs::path beside = besidePath(target);
    std::string failure = syncToDisk(beside, O_RDONLY);
    if (failure.empty()) {
        std::error_code error;
        fs::rename(beside, target, error);
        if (!error) {
            // The new file is in place; a folder that cannot be synced is no
            // reason to call the replacement failed.
            syncToDisk(target.parent_path(), O_RDONLY | O_DIRECTORY);
            return {};
        }
        failure = error.message();
    }
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(beside, error))) fs::remove(beside, error);
    return failure;
}

}  // namespace Vurne
