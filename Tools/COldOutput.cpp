#include "COldOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Platform/FolderNames.h"
#include "Platform/RandomNameBits.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;

// ".NAME.<12 random hexadecimal digits>.old" beside path; a name too long
// for the folder with them is shortened first (at a character's start).
fs::path hiddenPathFor(const fs::path& path)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%012llx.old",
                  static_cast<unsigned long long>(Platform::randomNameBits() & 0xFFFFFFFFFFFFull));
    std::string name = path.filename().string();
    const long limit = ::pathconf(Platform::folderOf(path).c_str(), _PC_NAME_MAX);
    const std::size_t longest = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    const std::size_t added = 1 + std::strlen(suffix);
    const std::size_t room = longest > added ? longest - added : 0;
    if (name.size() > room) {
        std::size_t end = room;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return Platform::folderOf(path) / ("." + name + suffix);
}

// Whether the name holds the file with that device and inode (a symbolic
// link itself, not what it points to).
bool namesFile(const fs::path& name, dev_t device, ino_t inode)
{
    struct stat status {};
    return ::lstat(name.c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

// Whether a hard link's refusal is about this file only, so that a rename
// may still move it: a file system without hard links (FAT answers EPERM,
// others EOPNOTSUPP), a file with as many links as it may have, or another
// user's file that the system keeps others from linking
// (protected_hardlinks: EPERM).
bool onlyTheLinkIsRefused(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == EMLINK;
}

// Renames `from` to `to` only while `to` names nothing: in one step where
// the file system knows such a rename, else (some FUSE mounts) after a look
// at `to`. -1 with errno set on a failure, EEXIST where `to` is taken.
int renameWithoutReplacing(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!Platform::isRenameFlagUnsupported(errno)) return -1;
    struct stat taken {};
    if (::lstat(to.c_str(), &taken) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT) return -1;
    return ::rename(from.c_str(), to.c_str());
}

}  // namespace

std::string COldOutput::keep(const fs::path& path)
{
    m_path = path;
    m_hiddenPath.clear();
    m_state = EKept::Nothing;
    struct stat held {};
    if (::lstat(path.c_str(), &held) != 0) return errno == ENOENT ? std::string() : std::strerror(errno);
    int refusal = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && refusal == EEXIST; ++attempt) {
        const fs::path hidden = hiddenPathFor(path);
        // Without AT_SYMLINK_FOLLOW a symbolic link at the path is linked
        // itself, as the path is replaced itself.
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, hidden.c_str(), 0) == 0) {
            struct stat kept {};
            if (::lstat(hidden.c_str(), &kept) != 0) return std::strerror(errno);
            m_hiddenPath = hidden;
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
    if (!namesFile(m_path, m_device, m_inode)) return m_path.string() + " was changed meanwhile";
    int refusal = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && refusal == EEXIST; ++attempt) {
        const fs::path hidden = hiddenPathFor(m_path);
        if (renameWithoutReplacing(m_path, hidden) == 0) {
            m_hiddenPath = hidden;
            m_state = EKept::MovedAside;
            // Where a file system numbers its files by their places (FAT),
            // the number is the one the hidden name has now.
            struct stat kept {};
            if (::lstat(hidden.c_str(), &kept) == 0) {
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
    const bool holdsNewFile = namesFile(m_path, newDevice, newInode);
    if (!holdsNewFile && !pathHoldsNothing()) return m_path.string() + " was changed meanwhile";
    if (m_hiddenPath.empty()) {
        if (holdsNewFile && ::unlink(m_path.c_str()) != 0) return std::strerror(errno);
        return {};
    }
    if (!hiddenNameHoldsKeptFile()) {
        const std::string failure = m_hiddenPath.string() + " was changed meanwhile";
        m_hiddenPath.clear();
        return failure;
    }
    const int renamed = holdsNewFile ? ::rename(m_hiddenPath.c_str(), m_path.c_str())
                                     : renameWithoutReplacing(m_hiddenPath, m_path);
    if (renamed != 0) return std::strerror(errno);
    m_hiddenPath.clear();
    m_state = EKept::Nothing;
    return {};
}

std::string COldOutput::forget()
{
    if (m_hiddenPath.empty()) return {};
    if (m_state == EKept::MovedAside && pathHoldsNothing()) return m_path.string() + " holds no other file";
    if (hiddenNameHoldsKeptFile() && ::unlink(m_hiddenPath.c_str()) != 0) return std::strerror(errno);
    m_hiddenPath.clear();
    m_state = EKept::Nothing;
    return {};
}

bool COldOutput::hiddenNameHoldsKeptFile() const
{
    return namesFile(m_hiddenPath, m_device, m_inode);
}

bool COldOutput::pathHoldsNothing() const
{
    struct stat status {};
    return ::lstat(m_path.c_str(), &status) != 0 && errno == ENOENT;
}
