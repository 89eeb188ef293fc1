#pragma once
// The answers that every writer working in a folder by its descriptor
// needs: which folder a path names its file in, how long a name the folder
// takes, and whether a refused rename that must not replace was refused
// only for not being known.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <filesystem>

namespace Platform {

// The folder that holds path's last part: its parent, "." for a bare name.
inline std::filesystem::path folderOf(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The bytes one name may have in the folder open at `folder`: its file
// system's limit, NAME_MAX where the folder does not say.
inline std::size_t longestNameIn(int folder)
{
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// True where the system or the file system knows no rename that refuses to
// replace (renameat2 with RENAME_NOREPLACE): the errors given for a flag
// not known (EINVAL by most file systems, EOPNOTSUPP by some FUSE mounts,
// ENOSYS by a system without renameat2).
inline bool isRenameFlagUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

}  // namespace Platform
