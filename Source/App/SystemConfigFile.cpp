#include "App/SystemConfigFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "App/CAppSystemState.h"
#include "App/CFile.h"
#include "App/CSerializeObject.h"
#include "Platform/UserFolders.h"

namespace Vaskel {

namespace {

// Plain paths are resolved the way the file system resolves them.
std::filesystem::path plainPath(const std::string& path)
{
    return Platform::expandPathPlaceholders(path);
}

bool replaceFile(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::rename(plainPath(from), plainPath(to), error);
    return !error;
}

void removeFile(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove(plainPath(path), error);
}

}  // namespace

std::string systemConfigPath(const std::string& savePathRoot, const std::string& fileName)
{
    if (savePathRoot.empty()) return {};
    std::string path = savePathRoot;
    if (path.back() != '/' && path.back() != '\\') path += '/';
    return path + fileName;
}

int saveSystemConfigFile(const std::string& path, CAppSystemState& state, CSerializeObject* gameRecord)
{
    if (path.empty()) return -2;
    const std::string temporary = path + ".tmp";
    int result = -1;
    {
        CFile file;
        if (file.open(temporary, 0, 1, 0) == 0) {
            result = state.save(file);
            if (result >= 0 && gameRecord) result = gameRecord->save(file);
            if (result >= 0 && file.flush() < 0) result = -1;
        }
        file.close();
    }
    if (result >= 0 && !replaceFile(temporary, path)) result = -1;
    if (result < 0) removeFile(temporary);
    return result;
}

int loadSystemConfigFile(const std::string& path, CAppSystemState& state, CSerializeObject* gameRecord,
                         Vurne::ICore* core)
{
    if (path.empty()) return -2;
    CFile file;
    file.open(path, 0, 0, 0);
    const int engineResult = state.load(file);
    if (core) state.apply(*core);
    if (engineResult == 0 && gameRecord) gameRecord->load(file);
    return 0;
}

}  // namespace Vaskel
