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
#include <utility>

#include "Platform/FolderNames.h"
#include "Platform/HeldFileRemoval.h"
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

COldOutput::~COldOutput()
{
    release();
}

COldOutput::COldOutput(COldOutput&& other) noexcept
    : m_folder(other.m_folder),
      m_name(std::move(other.m_name)),
      m_path(std::move(other.m_path)),
      m_hiddenName(std::move(other.m_hiddenName)),
      m_state(other.m_state),
      m_held(std::exchange(other.m_held, -1))
{
}

COldOutput& COldOutput::operator=(COldOutput&& other) noexcept
{
    if (this != &other) {
        release();
        m_folder = other.m_folder;
        m_name = std::move(other.m_name);
        m_path = std::move(other.m_path);
        m_hiddenName = std::move(other.m_hiddenName);
        m_state = other.m_state;
        m_held = std::exchange(other.m_held, -1);
    }
    return *this;
}

// The path's file is held before its second name is made, and the name is
// kept only while it holds that very file: one that took the path in
// between is not the old output, and is not kept.
std::string COldOutput::keep(int folder, const std::string& name, const fs::path& path)
{
    release();
    m_folder = folder;
    m_name = name;
    m_path = path;
    m_hiddenName.clear();
    m_state = EKept::Nothing;
    m_held = ::openat(m_folder, m_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (m_held < 0) return errno == ENOENT ? std::string() : std::strerror(errno);
    int refusal = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && refusal == EEXIST; ++attempt) {
        const std::string hidden = hiddenNameFor();
        // Without AT_SYMLINK_FOLLOW a symbolic link at the path is linked
        // itself, as the path is replaced itself.
        if (::linkat(m_folder, m_name.c_str(), m_folder, hidden.c_str(), 0) == 0) {
            if (Platform::namesHeldFile(m_folder, hidden, m_held)) {
                m_hiddenName = hidden;
                m_state = EKept::Linked;
                return {};
            }
            // The second name, made an instant ago, is of the file that
            // took the path meanwhile, which keeps its own name.
            ::unlinkat(m_folder, hidden.c_str(), 0);
            release();
            return m_path.string() + " was changed meanwhile";
        }
        refusal = errno;
    }
    if (onlyTheLinkIsRefused(refusal)) {
        m_state = EKept::ToMoveAside;
        return {};
    }
    release();
    return std::string("its old contents cannot be kept under a second name: ") + std::strerror(refusal);
}

std::string COldOutput::moveAside()
{
    if (m_state != EKept::ToMoveAside) return {};
    // Another process's file at the path is its own, and is not moved.
    if (!Platform::namesHeldFile(m_folder, m_name, m_held)) return m_path.string() + " was changed meanwhile";
    int refusal = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && refusal == EEXIST; ++attempt) {
        const std::string hidden = hiddenNameFor();
        if (renameWithoutReplacing(m_name, hidden) == 0) {
            m_hiddenName = hidden;
            m_state = EKept::MovedAside;
            // Where a file system numbers its files by their places (FAT),
            // the file is held anew under the number its hidden name has.
            if (!Platform::namesHeldFile(m_folder, m_hiddenName, m_held)) {
                release();
                m_held = ::openat(m_folder, m_hiddenName.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            }
            return {};
        }
        refusal = errno;
    }
    return std::string("its old contents cannot be moved aside: ") + std::strerror(refusal);
}

std::string COldOutput::restore(int newFile)
{
    // What another process put at the path since the rename is its own, and
    // stays.
    const bool holdsNewFile = Platform::namesHeldFile(m_folder, m_name, newFile);
    if (!holdsNewFile && !holdsNothing(m_name)) return m_path.string() + " was changed meanwhile";
    if (m_hiddenName.empty()) {
        if (!holdsNewFile) return {};
        const Platform::SHeldRemoval removal = Platform::removeNameOfHeldFile(m_folder, m_name, newFile);
        if (removal.outcome == Platform::EHeldRemoval::Removed) return {};
        std::string failure = removal.outcome == Platform::EHeldRemoval::Refused
                                  ? std::strerror(removal.error)
                                  : m_path.string() + " was changed meanwhile";
        if (!removal.keptAs.empty())
            failure += "; the file found there is in " + (m_path.parent_path() / removal.keptAs).string();
        return failure;
    }
    if (!Platform::namesHeldFile(m_folder, m_hiddenName, m_held)) {
        const std::string failure =
            hiddenPath().string() + (holdsNothing(m_hiddenName) ? " is gone, with the old contents it held"
                                                                : " was changed meanwhile");
        m_hiddenName.clear();
        release();
        return failure;
    }
    const int renamed = holdsNewFile ? ::renameat(m_folder, m_hiddenName.c_str(), m_folder, m_name.c_str())
                                     : renameWithoutReplacing(m_hiddenName, m_name);
    if (renamed != 0) return std::strerror(errno);
    m_hiddenName.clear();
    m_state = EKept::Nothing;
    release();
    return {};
}

std::string COldOutput::forget()
{
    if (m_hiddenName.empty()) {
        release();
        return {};
    }
    if (m_state == EKept::MovedAside && holdsNothing(m_name)) return m_path.string() + " holds no other file";
    const Platform::SHeldRemoval removal = Platform::removeNameOfHeldFile(m_folder, m_hiddenName, m_held);
    const std::string keptAs = removal.keptAs.empty() ? ""
                                                      : "; the file found there is in " +
                                                            (m_path.parent_path() / removal.keptAs).string();
    if (removal.outcome == Platform::EHeldRemoval::Refused) return std::strerror(removal.error) + keptAs;
    m_hiddenName.clear();
    m_state = EKept::Nothing;
    release();
    return keptAs.empty() ? "" : "it was changed meanwhile" + keptAs;
}

void COldOutput::release()
{
    if (m_held >= 0) ::close(m_held);
    m_held = -1;
}

fs::path COldOutput::hiddenPath() const
{
    return m_hiddenName.empty() ? fs::path() : inFolder(m_hiddenName);
}

// Named in the folder where it is now, which the system tells through
// /proc (a folder renamed meanwhile, or swapped for a link, is not where the
// path says); without /proc, beside the path as it was given.
fs::path COldOutput::inFolder(const std::string& name) const
{
    std::error_code unreadable;
    const fs::path folder = fs::read_symlink("/proc/self/fd/" + std::to_string(m_folder), unreadable);
    return (unreadable ? m_path.parent_path() : folder) / name;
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
