#include "COldOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "Platform/FolderNames.h"
#include "Platform/RandomNameBits.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;

// Whether a hard link's refusal is about this file only, so that a rename
// may still move it: a file system without hard links (FAT answers EPERM,
// others EOPNOTSUPP), a file with as many links as it may have, or another
// user's file that the system keeps others from linking
// (protected_hardlinks: EPERM).
bool onlyTheLinkIsRefused(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == EMLINK;
}

}  // namespace

std::string COldOutput::keep(int folder, const std::string& name, const fs::path& path)
{
    m_folder = folder;
    m_name = name;
    m_path = path;
    m_hiddenName.clear();
    m_state = EKept::Nothing;
    struct stat held {};
    if (::fstatat(m_folder, m_name.c_str(), &held, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::string() : std::strerror(errno);
    int refusal = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && refusal == EEXIST; ++attempt) {
        const std::string hidden = hiddenNameFor();
        // Without AT_SYMLINK_FOLLOW a symbolic link at the path is linked
        // itself, as the path is replaced itself.
        if (::linkat(m_folder, m_name.c_str(), m_folder, hidden.c_str(), 0) == 0) {
            struct stat kept {};
            if (::fstatat(m_folder, hidden.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0)
                return std::strerror(errno);
            m_hiddenName = hidden;
            m_state = EKept::Linked;
            m_device = kept.st_dev;
            m_inode = kept.st_ino;
            return {};
        }
        refusal = errno;
    }
    if (onlyTheLinkIsRefused(refusal)) {
        m_state = EKept::ToMoveAside;
        m_device = held.st_dev;
        m_inode = held.st_ino;
        return {};
    }
    return std::string("its old contents cannot be kept under a second name: ") + std::strerror(refusal);
}

std::string COldOutput::moveAside()
{
    if (m_state != EKept::ToMoveAside) return {};
    // Another process's file at the path is its own, and is not moved.
    if (!namesFile(m_name, m_device, m_inode)) return m_path.string() + " was changed meanwhile";
    int refusal = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && refusal == EEXIST; ++attempt) {
        const std::string hidden = hiddenNameFor();
        if (renameWithoutReplacing(m_name, hidden) == 0) {
            m_hiddenName = hidden;
            m_state = EKept::MovedAside;
            // Where a file system numbers its files by their places (FAT),
            // the number is the one the hidden name has now.
            struct stat kept {};
            if (::fstatat(m_folder, hidden.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0) {
                m_device = kept.st_dev;
                m_inode = kept.st_ino;
            }
            return {};
        }
        refusal = errno;
    }
    return std::string("its old contents cannot be moved aside: ") + std::strerror(refusal);
}

std::string COldOutput::restore(dev_t newDevice, ino_t newInode)
{
    // What another process put at the path since the rename is its own, and
    // stays.
    const bool holdsNewFile = namesFile(m_name, newDevice, newInode);
    if (!holdsNewFile && !holdsNothing(m_name)) return m_path.string() + " was changed meanwhile";
    if (m_hiddenName.empty()) {
        if (holdsNewFile && ::unlinkat(m_folder, m_name.c_str(), 0) != 0) return std::strerror(errno);
        return {};
    }
    if (!namesFile(m_hiddenName, m_device, m_inode)) {
        const std::string failure =
            hiddenPath().string() + (holdsNothing(m_hiddenName) ? " is gone, with the old contents it held"
                                                                : " was changed meanwhile");
        m_hiddenName.clear();
        return failure;
    }
    const int renamed = holdsNewFile ? ::renameat(m_folder, m_hiddenName.c_str(), m_folder, m_name.c_str())
                                     : renameWithoutReplacing(m_hiddenName, m_name);
    if (renamed != 0) return std::strerror(errno);
    m_hiddenName.clear();
    m_state = EKept::Nothing;
    return {};
}

std::string COldOutput::forget()
{
    if (m_hiddenName.empty()) return {};
    if (m_state == EKept::MovedAside && holdsNothing(m_name)) return m_path.string() + " holds no other file";
    if (namesFile(m_hiddenName, m_device, m_inode) && ::unlinkat(m_folder, m_hiddenName.c_str(), 0) != 0)
        return std::strerror(errno);
    m_hiddenName.clear();
    m_state = EKept::Nothing;
    return {};
}

// Named in the folder where it is now, which the system tells through
// /proc (a folder renamed meanwhile, or swapped for a link, is not where the
// path says); without /proc, beside the path as it was given.
fs::path COldOutput::hiddenPath() const
{
    if (m_hiddenName.empty()) return {};
    std::error_code unreadable;
    const fs::path folder = fs::read_symlink("/proc/self/fd/" + std::to_string(m_folder), unreadable);
    return (unreadable ? m_path.parent_path() : folder) / m_hiddenName;
}

// ".NAME.<12 random hexadecimal digits>.old"; a name too long for the
// folder with them is shortened first (at a character's start).
std::string COldOutput::hiddenNameFor() const
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%012llx.old",
                  static_cast<unsigned long long>(Platform::randomNameBits() & 0xFFFFFFFFFFFFull));
    std::string name = m_name;
    const long limit = ::fpathconf(m_folder, _PC_NAME_MAX);
    const std::size_t longest = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    const std::size_t added = 1 + std::strlen(suffix);
    const std::size_t room = longest > added ? longest - added : 0;
    if (name.size() > room) {
        std::size_t end = room;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return "." + name + suffix;
}

// Whether the name holds the file with that device and inode (a symbolic
// link itself, not what it points to).
bool COldOutput::namesFile(const std::string& name, dev_t device, ino_t inode) const
{
    struct stat status {};
    return ::fstatat(m_folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == device &&
           status.st_ino == inode;
}

bool COldOutput::holdsNothing(const std::string& name) const
{
    struct stat status {};
    return ::fstatat(m_folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Renames `from` to `to` only while `to` names nothing: in one step where
// the file system knows such a rename, else (some FUSE mounts) after a look
// at `to`. -1 with errno set on a failure, EEXIST where `to` is taken.
int COldOutput::renameWithoutReplacing(const std::string& from, const std::string& to) const
{
    if (::renameat2(m_folder, from.c_str(), m_folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!Platform::isRenameFlagUnsupported(errno)) return -1;
    struct stat taken {};
    if (::fstatat(m_folder, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return ::renameat(m_folder, from.c_str(), m_folder, to.c_str());
}
