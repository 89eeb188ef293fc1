#include "App/FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "App/AppGlobals.h"
#include "Platform/UserFolders.h"
#include "Vurne/FileReplacement.h"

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

}  // namespace

std::string besidePath(const std::string& path)
{
    return Vurne::besidePath(path).string();
}

std::string startReplacement(const std::string& path)
{
    const fs::path folder = plainPath(path).parent_path();
    std::error_code error;
    if (!folder.empty() && isInSaveFolder(folder)) fs::create_directories(folder, error);
    Vurne::clearBeside(Platform::expandPathPlaceholders(path));
    return besidePath(path);
}

bool finishReplacement(const std::string& path, const std::string& failure)
{
    const fs::path target = Platform::expandPathPlaceholders(path);
    std::string reason = failure;
    if (reason.empty())
        reason = Vurne::replaceFromBeside(target);
    else
        Vurne::clearBeside(target);
    if (reason.empty()) return true;
    std::fprintf(stderr, "cannot save %s: %s\n", path.c_str(), reason.c_str());
    return false;
}

std::string failureReason(int error)
{
    return error != 0 ? std::strerror(error) : "cannot write the file";
}

}  // namespace Vaskel
