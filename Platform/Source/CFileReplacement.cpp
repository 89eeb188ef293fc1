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

#include "NewFileRegistry.h"
#include "Platform/CStopSignalBlock.h"

namespace Platform {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;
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

fs::path folderOf(const fs::path& target)
{
    const fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// The bytes one name may have in target's folder: its file system's limit,
// NAME_MAX where the folder does not say.
std::size_t longestNameIn(const fs::path& target)
{
    const long limit = ::pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

// target's name with a random part and ".new" added; a name too long for
// the folder with them is shortened first (at a character's start).
std::string newFileName(const fs::path& target, uint64_t randomBits)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%0*llx.new", static_cast<int>(kRandomDigits),
                  static_cast<unsigned long long>(randomBits & 0xFFFFFFFFFFFFull));
    std::string name = target.filename().string();
    const std::size_t longest = longestNameIn(target);
    const std::size_t room = longest > std::strlen(suffix) ? longest - std::strlen(suffix) : 0;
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

// True when target's name is longer than its folder's file system allows,
// so no rename could give it.
bool isNameTooLong(const fs::path& target)
{
    return target.filename().native().size() > longestNameIn(target);
}

// Whether the process holds the capability in its effective set.
bool holdsCapability(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
}

// CAP_FOWNER lets the process act on files it does not own (such as
// removing them from a sticky folder).
bool mayActOnOthersFiles()
{
    return holdsCapability(CAP_FOWNER);
}

// CAP_CHOWN (root holds it) lets the process give a file to any owner.
bool mayGiveFilesAway()
{
    return holdsCapability(CAP_CHOWN);
}

// The path through which the file open at descriptor is reached, a name of
// its own or none.
std::string descriptorPath(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// An unnamed file in folder, opened read-write: its descriptor, or -1 where
// the system or the folder's file system makes none, or where it could never
// be named: without /proc, through which linkat reaches it.
int openUnnamedFile(const fs::path& folder, mode_t permissions)
{
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
    if (descriptor < 0) return -1;
    struct stat link {};
    if (::lstat(descriptorPath(descriptor).c_str(), &link) == 0) return descriptor;
    ::close(descriptor);
    return -1;
}

// Enters the new file open at descriptor, named path, among those an ending
// signal removes, in the slot reserved for it.
bool enterNewFile(int slot, const fs::path& path, int descriptor)
{
    struct stat made {};
    return ::fstat(descriptor, &made) == 0 &&
           NewFileRegistry::Enter(slot, path.c_str(), made.st_dev, made.st_ino);
}

void syncFolderOf(const fs::path& target)
{
    const int descriptor = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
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

CFileReplacement::CFileReplacement(fs::path target, mode_t permissions, RandomSource randomBits,
                                   ENewFile kind)
    : m_target(std::move(target)), m_randomBits(std::move(randomBits))
{
    if (!m_randomBits) m_randomBits = systemRandomBits;
    m_creationFailure = RefusalOfTarget();
    if (!m_creationFailure.empty()) return;
    // The slot among the new files an ending signal removes is taken first:
    // a new file that no signal would remove is never made.
    m_registration = NewFileRegistry::Reserve();
    if (m_registration < 0) {
        m_creationFailure = "too many new files are open at once";
        return;
    }
    if (kind == ENewFile::Named || !CreateUnnamedFile(permissions)) CreateNamedFile(permissions);
    if (IsOpen())
        KeepTargetOwnerAndPermissions();
    else
        Abandon();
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

// An unnamed file in target's folder, which goes with the process however
// it ends until the commit names it. False where the system or the folder's
// file system makes none, or where it could never be named: without /proc,
// through which linkat reaches it.
bool CFileReplacement::CreateUnnamedFile(mode_t permissions)
{
    m_descriptor = openUnnamedFile(folderOf(m_target), permissions);
    return m_descriptor >= 0;
}

// A new file named from the start, made exclusively under a free name. Its
// name is entered among those a stop signal removes once the file is made
// (this process's own), with the stop signals held back until then.
void CFileReplacement::CreateNamedFile(mode_t permissions)
{
    const CStopSignalBlock held;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        m_newPath = PickNewPath();
        m_descriptor = ::open(m_newPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (m_descriptor >= 0) {
            if (enterNewFile(m_registration, m_newPath, m_descriptor)) return;
            ::unlink(m_newPath.c_str());
            Close();
            errno = ENAMETOOLONG;
            break;
        }
        if (errno != EEXIST) break;
    }
    m_creationFailure = std::strerror(errno);
    m_newPath.clear();
}

fs::path CFileReplacement::PickNewPath()
{
    return m_target.parent_path() / newFileName(m_target, m_randomBits());
}

// Gives the unnamed new file a free name beside the target. Run with the
// stop signals held back; the name is entered among those a stop signal
// removes, for a signal that reaches another thread.
std::string CFileReplacement::NameUnnamedFile()
{
    const std::string unnamed = descriptorPath(m_descriptor);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path path = PickNewPath();
        if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_newPath = path;
            if (enterNewFile(m_registration, m_newPath, m_descriptor)) return {};
            return std::strerror(ENAMETOOLONG);
        }
        if (errno != EEXIST) break;
    }
    return std::strerror(errno);
}

// Set while the new file is still empty, so that no byte of a private file's
// new contents is ever readable by more people than the old ones were. The
// owner first: giving a file away clears its set-user-ID and set-group-ID
// bits. A file system that cannot hold an owner or the bits (refusing the
// change) has none to keep.
void CFileReplacement::KeepTargetOwnerAndPermissions()
{
    struct stat replaced {};
    if (::stat(m_target.c_str(), &replaced) != 0 || !S_ISREG(replaced.st_mode)) return;
    if (mayGiveFilesAway()) ::fchown(m_descriptor, replaced.st_uid, replaced.st_gid);
    ::fchmod(m_descriptor, replaced.st_mode & 0777);
}

int CFileReplacement::DuplicateDescriptor() const
{
    return IsOpen() ? ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0) : -1;
}

std::FILE* CFileReplacement::OpenStream(std::string& failure) const
{
    if (!IsOpen()) {
        failure = Failure();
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

// Why there is no new file to act on.
std::string CFileReplacement::Failure() const
{
    return m_creationFailure.empty() ? "the new file was given up" : m_creationFailure;
}

std::string CFileReplacement::Write(const void* data, std::size_t size)
{
    if (!IsOpen()) return Failure();
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = ::write(m_descriptor, bytes + done, size - done);
        if (put < 0 && errno != EINTR) return std::strerror(errno);
        // A write that takes nothing and names no error would take nothing
        // however often it were asked again.
        if (put == 0) return "no byte could be written";
        if (put > 0) done += static_cast<std::size_t>(put);
    }
    return {};
}

std::string CFileReplacement::Commit()
{
    std::string failure = Sync();
    if (failure.empty()) failure = Check();
    if (failure.empty()) failure = Install();
    return failure;
}

std::string CFileReplacement::Sync()
{
    if (!IsOpen()) return Failure();
    std::string failure;
    if (::fsync(m_descriptor) != 0) failure = std::strerror(errno);
    if (m_synced) m_synced();
    if (!failure.empty()) Abandon();
    return failure;
}

std::string CFileReplacement::Check()
{
    if (!IsOpen()) return Failure();
    std::string failure = RefusalOfTarget();
    if (!failure.empty()) Abandon();
    return failure;
}

std::string CFileReplacement::Install()
{
    if (!IsOpen()) return Failure();
    {
        const CStopSignalBlock held;
        std::string failure = m_newPath.empty() ? NameUnnamedFile() : std::string();
        if (failure.empty() && ::rename(m_newPath.c_str(), m_target.c_str()) != 0)
            failure = std::strerror(errno);
        if (!failure.empty()) {
            Abandon();
            return failure;
        }
        NewFileRegistry::Release(m_registration);
        m_registration = -1;
        Close();
    }
    // The new file is in place; a folder that cannot be synced is no reason
    // to call the replacement failed.
    syncFolderOf(m_target);
    return {};
}

void CFileReplacement::Abandon()
{
    if (!IsOpen()) {
        NewFileRegistry::Release(m_registration);  // reserved for a file never made
        m_registration = -1;
        return;
    }
    const CStopSignalBlock held;
    // An unnamed file goes as it is closed. A named one is removed only
    // while the name still holds the file made here.
    struct stat made {
    }, named{};
    if (!m_newPath.empty() && ::fstat(m_descriptor, &made) == 0 && ::lstat(m_newPath.c_str(), &named) == 0 &&
        isSameFile(made, named))
        ::unlink(m_newPath.c_str());
    NewFileRegistry::Release(m_registration);
    m_registration = -1;
    Close();
}

void CFileReplacement::Close()
{
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_descriptor = -1;
}

bool makesUnnamedFiles(const fs::path& folder)
{
    const int descriptor = openUnnamedFile(folder, 0600);
    if (descriptor < 0) return false;
    ::close(descriptor);
    return true;
}

std::string replaceFileContents(const fs::path& target, const void* data, std::size_t size,
                                mode_t permissions)
{
    CFileReplacement replacement(target, permissions);
    if (std::string failure = replacement.Write(data, size); !failure.empty()) return failure;
    return replacement.Commit();
}

}  // namespace Platform
