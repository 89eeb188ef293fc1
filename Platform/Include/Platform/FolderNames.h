#pragma once
// Two answers that every writer working in a folder by its descriptor
// needs: which folder a path names its file in, and whether a refused
// rename that must not replace was refused only for not being known.
#include <cerrno>
#include <filesystem>

namespace Platform {

// The folder that holds path's last part: its parent, "." for a bare name.
inline std::filesystem::path folderOf(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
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
