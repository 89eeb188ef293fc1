#include "Platform/HeldFileRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

bool namesHeldFile(int folder, const std::string& name, int held)
{
    struct stat file {
    }, named{};
    if (held < 0 || ::fstat(held, &file) != 0) return false;
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

EHeldRemoval removeNameOfHeldFile(int folder, const std::string& name, int held)
{
    if (!namesHeldFile(folder, name, held)) return EHeldRemoval::NotHeld;
    return ::unlinkat(folder, name.c_str(), 0) == 0 ? EHeldRemoval::Removed : EHeldRemoval::Refused;
}

}  // namespace Platform
