#include "App/FileReplacement.h"

#include <filesystem>
#include <system_error>

#include "Platform/UserFolders.h"

namespace Vaskel {

std::string besidePath(const std::string& path)
{
    return path + ".new";
}

bool finishReplacement(const std::string& path, bool complete)
{
    const std::filesystem::path target = Platform::expandPathPlaceholders(path);
    const std::filesystem::path beside = Platform::expandPathPlaceholders(besidePath(path));
    std::error_code error;
    if (complete) std::filesystem::rename(beside, target, error);
    if (complete && !error) return true;
    std::filesystem::remove(beside, error);
    return false;
}

}  // namespace Vaskel
