#include "App/FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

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

struct SOpenSave {
    std::string path;  // as the script gave it
    Platform::CFileReplacement* replacement;
    std::function<bool()> finish;
};

// The saves held open. Scripts run on the main thread only.
std::vector<SOpenSave>& openSaves()
{
    static std::vector<SOpenSave> saves;
    return saves;
}

}  // namespace

std::unique_ptr<Platform::CFileReplacement> startReplacement(const std::string& path)
{
    const fs::path folder = plainPath(path).parent_path();
    std::error_code error;
    if (!folder.empty() && isInSaveFolder(folder)) fs::create_directories(folder, error);
    return std::make_unique<Platform::CFileReplacement>(Platform::expandPathPlaceholders(path));
}

bool finishReplacement(const std::string& path, Platform::CFileReplacement& replacement,
                       const std::string& failure)
{
    std::string reason = failure;
    if (reason.empty())
        reason = replacement.Commit();
    else
        replacement.Abandon();
    if (reason.empty()) return true;
    reportSaveFailure(path, reason);
    return false;
}

void holdOpenSave(const std::string& path, Platform::CFileReplacement& replacement,
                  std::function<bool()> finish)
{
    openSaves().push_back({path, &replacement, std::move(finish)});
}

void releaseOpenSave(const Platform::CFileReplacement& replacement)
{
    std::erase_if(openSaves(), [&](const SOpenSave& save) { return save.replacement == &replacement; });
}

void discardOpenSaves()
{
    for (const SOpenSave& save : std::exchange(openSaves(), {})) {
        if (!save.replacement->IsOpen()) continue;
        save.replacement->Abandon();
        reportSaveFailure(save.path, "the game failed before the save was finished");
    }
}

// Taken off the list first: each finish lets its save go from it.
bool finishOpenSaves()
{
    bool finished = true;
    for (const SOpenSave& save : std::exchange(openSaves(), {}))
        if (!save.finish()) finished = false;
    return finished;
}

// The file named as it is on the disk: a player looks for it there, and
// the placeholders mean nothing outside the game.
void reportSaveFailure(const std::string& path, const std::string& reason)
{
    std::fprintf(stderr, "vaskel: cannot save %s: %s\n", Platform::expandPathPlaceholders(path).c_str(),
                 reason.c_str());
}

std::string failureReason(int error)
{
    return error != 0 ? std::strerror(error) : "cannot write the file";
}

}  // namespace Vaskel
