/*
 * Builds the settings path and moves two records through it, the engine state first and the
 * optional game record second. Saving writes both to a replacement file and lets finishReplacement
 * decide the outcome from a failure text, empty when all went well. Loading applies the engine
 * state before it reports whether the file was good.
 */
#include "App/SystemConfigFile.h"

#include "App/CAppSystemState.h"
#include "App/CFile.h"
#include "App/CSerializeObject.h"
#include "App/FileReplacement.h"

namespace Vaskel {

std::string systemConfigPath(const std::string& savePathRoot, const std::string& fileName)
{
    if (savePathRoot.empty()) return {};
    std::string path = savePathRoot;
    // Either separator is accepted, so "save" and "save/" both give "save/system.dat".
    if (path.back() != '/' && path.back() != '\\') path += '/';
    return path + fileName;
}

int saveSystemConfigFile(const std::string& path, CAppSystemState& state, CSerializeObject* gameRecord)
{
    if (path.empty()) return -2;
    // Stays -1 if the replacement cannot be created or opened, since state.save then never runs.
    int result = -1;
    const std::unique_ptr<Platform::CFileReplacement> replacement = startReplacement(path);
    std::string failure = replacement->CreationFailure();
    if (failure.empty()) {
        CFile file;
        if (file.openReplacement(*replacement) == 0) {
            result = state.save(file);
            // The game record is written only after the engine record succeeded, and its result
            // then replaces the engine's.
            if (result >= 0 && gameRecord) result = gameRecord->save(file);
        }
        // Flushing first brings out errors from writes still held in a buffer, before the file is
        // judged.
        if (file.flush() < 0 || file.failure() != 0)
            failure = failureReason(file.failure());
        else if (result < 0)
            failure = "the settings could not be written";
        file.close();
    }
    // Called on failure too, with the reason passed along. If it reports false, the save fails
    // even though both records were written.
    if (!finishReplacement(path, *replacement, failure)) result = -1;
    return result;
}

int loadSystemConfigFile(const std::string& path, CAppSystemState& state, CSerializeObject* gameRecord,
                         Vurne::ICore* core)
{
    // Returns before load and apply, so without a path the current settings are neither reset nor
    // applied.
    if (path.empty()) return -2;
    CFile file;
    // The result of opening is not tested here; a file that did not open shows up as a nonzero
    // result from load.
    file.open(path, 0, 0, 0);
    const int engineResult = state.load(file);
    if (core) state.apply(*core);
    // A missing, short or foreign file restores the defaults and is applied
    // like a good one, but it was not read: the caller is told so.
    if (engineResult != 0) return -1;
    // The game record's result is ignored, so 0 speaks for the engine record only.
    if (gameRecord) gameRecord->load(file);
    return 0;
}

}  // namespace Vaskel
