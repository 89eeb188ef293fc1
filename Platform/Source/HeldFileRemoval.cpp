#include "Platform/HeldFileRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "Platform/CStopSignalBlock.h"
#include "Platform/FolderNames.h"
#include "Platform/RandomNameBits.h"

namespace Platform {

namespace {

constexpr int kNameAttempts = 100;

// Never destroyed: a clean-up may still run as the program's other static
// objects go.
HeldRemovalHook& removalHook()
{
    static HeldRemovalHook* const hook = new HeldRemovalHook();
    return *hook;
}

void reach(EHeldRemovalStep step, int folder, const std::string& name)
{
    if (const HeldRemovalHook& hook = removalHook()) hook(folder, name, step);
}

bool namesFile(int folder, const std::string& name, const struct stat& file)
{
    struct stat named {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

SHeldRemoval refused(int error, std::string keptAs = {})
{
    errno = error;
    return {EHeldRemoval::Refused, error, std::move(keptAs)};
}

// The name no longer holds the held file, or its removal was refused: the
// private name's file goes back to it, where the name is free. What cannot
// go back stays at the private name, as the answer says.
SHeldRemoval giveBack(int folder, const std::string& aside, const std::string& name, SHeldRemoval answer)
{
    if (::renameat2(folder, aside.c_str(), folder, name.c_str(), RENAME_NOREPLACE) != 0 && errno != ENOENT) {
        if (answer.outcome == EHeldRemoval::NotHeld) answer.outcome = EHeldRemoval::LeftAside;
        answer.keptAs = aside;
    }
    if (answer.outcome == EHeldRemoval::Refused) errno = answer.error;
    return answer;
}

// Where a rename to a new name needs room that a full disk or a quota no
// longer gives (a folder whose blocks are full grows), while a removal
// needs none.
bool hasNoRoomForAName(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// Where the private name cannot be made: the look already made, then the
// removal.
SHeldRemoval removeAfterTheLook(int folder, const std::string& name)
{
    if (::unlinkat(folder, name.c_str(), 0) == 0) return {EHeldRemoval::Removed, 0, {}};
    return refused(errno);
}

}  // namespace

bool namesHeldFile(int folder, const std::string& name, int held)
{
    struct stat file {};
    return held >= 0 && ::fstat(held, &file) == 0 && namesFile(folder, name, file);
}

// Only a name found holding the held file is renamed aside, so another
// process's file is moved only when it came to the name after that look,
// and then given back at once.
SHeldRemoval removeNameOfHeldFile(int folder, const std::string& name, int held)
{
    struct stat file {};
    if (held < 0 || ::fstat(held, &file) != 0 || !namesFile(folder, name, file)) return {};
    reach(EHeldRemovalStep::Looked, folder, name);
    const CStopSignalBlock ending;
    const std::string hidden = "." + name;
    const std::size_t longest = longestNameIn(folder);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string aside = nameWithRandomPart(hidden, longest, randomNameBits(), ".aside");
        if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            if (isRenameFlagUnsupported(errno) || hasNoRoomForAName(errno))
                return removeAfterTheLook(folder, name);
            if (errno == ENOENT) return {};
            // What the rename refused, the removal would have refused too,
            // where the name still holds the file.
            const int error = errno;
            return namesFile(folder, name, file) ? refused(error) : SHeldRemoval{};
        }
        reach(EHeldRemovalStep::TakenAside, folder, name);
        if (!namesFile(folder, aside, file)) return giveBack(folder, aside, name, {});
        if (::unlinkat(folder, aside.c_str(), 0) == 0 || errno == ENOENT)
            return {EHeldRemoval::Removed, 0, {}};
        return giveBack(folder, aside, name, refused(errno));
    }
    return refused(EEXIST);
}

void setHeldRemovalHook(HeldRemovalHook hook)
{
    removalHook() = std::move(hook);
}

}  // namespace Platform
