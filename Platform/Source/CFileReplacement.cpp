#include "Platform/CFileReplacement.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Platform {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;
constexpr std::size_t kLongestName = 255;  // bytes of one name in a folder (NAME_MAX)
constexpr std::size_t kRandomDigits = 12;

// Bits for the random part of a name. Without the system's random bytes a
// mix of the process, the clock and a count still differs from call to
// call; taken names are passed over in any case.
uint64_t systemRandomBits()
{
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    static std::atomic<uint64_t> count{0};
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (uint64_t(::getpid()) << 40) ^ now ^ (++count * 0x9E3779B97F4A7C15u);
}

// target's name with a random part and ".new" added; a name too long for
// the folder with them is shortened first (at a character's start).
std::string newFileName(const fs::path& target, uint64_t randomBits)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%0*llx.new", static_cast<int>(kRandomDigits),
                  static_cast<unsigned long long>(randomBits & 0xFFFFFFFFFFFFull));
    std::string name = target.filename().string();
    const std::size_t room = kLongestName - std::strlen(suffix);
    if (name.size() > room) {
        std::size_t end = room;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return name + suffix;
}

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

fs::path folderOf(const fs::path& target)
{
    const fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// True when target's name is longer than its folder's file system allows
// (NAME_MAX where the folder does not say), so no rename could give it.
bool isNameTooLong(const fs::path& target)
{
    long limit = ::pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    return target.filename().native().size() > static_cast<std::size_t>(limit);
}

// Whether the process holds CAP_FOWNER, which lets it act on files it does
// not own (such as removing them from a sticky folder).
bool mayActOnOthersFiles()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// True when the name at target may not be taken away from its folder, as
// the rename over it does: in a sticky folder (such as /tmp) only the owner
// of what the name holds (a link itself, not what it leads to), the
// folder's owner, or a process with CAP_FOWNER may.
bool isKeptByStickyFolder(const fs::path& target)
{
    struct stat entry {};
    struct stat folder {};
    if (::lstat(target.c_str(), &entry) != 0 || ::stat(folderOf(target).c_str(), &folder) != 0) return false;
    if ((folder.st_mode & S_ISVTX) == 0) return false;
    const uid_t user = ::geteuid();
    return entry.st_uid != user && folder.st_uid != user && !mayActOnOthersFiles();
}

}  // namespace

CFileReplacement::CFileReplacement(fs::path target, mode_t permissions, RandomSource randomBits)
    : m_target(std::move(target))
{
    m_creationFailure = RefusalOfTarget();
    if (!m_creationFailure.empty()) return;
    CreateNewFile(permissions, randomBits);
    if (IsOpen()) KeepTargetPermissions();
}

// Why the target may not be replaced, "" when it may: nothing is there yet
// (a link that leads nowhere is replaced itself), or a regular file that
// the process could open for writing; and in either case a name that the
// rename can give and a folder that lets it. What the rename would refuse
// at the end is refused here, with the rename's own reason, before a byte is
// written. stat and faccessat only look, so a FIFO or a device there is
// never opened; nor is the target ever opened with O_CREAT, so a system
// that protects others' files in sticky folders from such opens
// (protected_regular) has no say.
std::string CFileReplacement::RefusalOfTarget() const
{
    if (isNameTooLong(m_target)) return std::strerror(ENAMETOOLONG);
    struct stat status {};
    if (::stat(m_target.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return m_target.string() + " is not a regular file";
        if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
            return std::strerror(EACCES);
    }
    if (isKeptByStickyFolder(m_target)) return std::strerror(EPERM);
    return {};
}

CFileReplacement::~CFileReplacement()
{
    Abandon();
}

void CFileReplacement::CreateNewFile(mode_t permissions, const RandomSource& randomBits)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        m_newPath =
            m_target.parent_path() / newFileName(m_target, randomBits ? randomBits() : systemRandomBits());
        m_descriptor = ::open(m_newPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (m_descriptor >= 0) return;
        if (errno != EEXIST) break;
    }
    m_creationFailure = std::strerror(errno);
    m_newPath.clear();
}

// Set while the new file is still empty, so that no byte of a private file's
// new contents is ever readable by more people than the old ones were. A
// file system that cannot hold the bits (refusing the change) has none to
// keep.
void CFileReplacement::KeepTargetPermissions()
{
    struct stat replaced {};
    if (::stat(m_target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        ::fchmod(m_descriptor, replaced.st_mode & 0777);
}

int CFileReplacement::DuplicateDescriptor() const
{
    return IsOpen() ? ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0) : -1;
}

std::FILE* CFileReplacement::OpenStream(std::string& failure) const
{
    if (!IsOpen()) {
        failure = m_creationFailure.empty() ? "the new file was given up" : m_creationFailure;
        return nullptr;
    }
    const int descriptor = DuplicateDescriptor();
    std::FILE* stream = descriptor >= 0 ? ::fdopen(descriptor, "wb") : nullptr;
    if (!stream) {
        failure = std::strerror(errno);
        if (descriptor >= 0) ::close(descriptor);
    }
    return stream;
}

std::string CFileReplacement::Write(const void* data, std::size_t size)
{
    if (!IsOpen()) return m_creationFailure.empty() ? "the new file was given up" : m_creationFailure;
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = ::write(m_descriptor, bytes + done, size - done);
        if (put < 0 && errno != EINTR) return std::strerror(errno);
        if (put > 0) done += static_cast<std::size_t>(put);
    }
    return {};
}

std::string CFileReplacement::Commit()
{
    if (!IsOpen()) return m_creationFailure.empty() ? "the new file was given up" : m_creationFailure;
    std::string failure;
    if (::fsync(m_descriptor) != 0) failure = std::strerror(errno);
    if (m_synced) m_synced();
    // The target may have changed since the new file was made, or during
    // the sync, which takes long for a large file: it is looked at last
    // right before the rename.
    if (failure.empty()) failure = RefusalOfTarget();
    if (failure.empty() && ::rename(m_newPath.c_str(), m_target.c_str()) != 0) failure = std::strerror(errno);
    if (!failure.empty()) {
        Abandon();
        return failure;
    }
    Close();
    // The new file is in place; a folder that cannot be synced is no reason
    // to call the replacement failed.
    const fs::path folder = m_target.parent_path();
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
    return {};
}

void CFileReplacement::Abandon()
{
    if (!IsOpen()) return;
    // Removed only while the name still holds the file made here.
    struct stat made {
    }, named{};
    if (::fstat(m_descriptor, &made) == 0 && ::lstat(m_newPath.c_str(), &named) == 0 &&
        isSameFile(made, named))
        ::unlink(m_newPath.c_str());
    Close();
}

void CFileReplacement::Close()
{
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_descriptor = -1;
}

std::string replaceFileContents(const fs::path& target, const void* data, std::size_t size,
                                mode_t permissions)
{
    CFileReplacement replacement(target, permissions);
    if (std::string failure = replacement.Write(data, size); !failure.empty()) return failure;
    return replacement.Commit();
}

}  // namespace Platform
