#include "Platform/CFileReplacement.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "CAccessList.h"
#include "FileAccessCopy.h"
#include "NewFileRegistry.h"
#include "Platform/CStopSignalBlock.h"
#include "Platform/FolderNames.h"
#include "Platform/HeldFileRemoval.h"
#include "Platform/RandomNameBits.h"

namespace Platform {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;
// What the new file may grant while its contents come in: its owner only.
constexpr mode_t kPrivate = 0600;

// The folder, opened to work in: for reading where the process may (so it
// can be synced), else only as a place, which is all a folder the process
// may write but not list allows. -1 with errno when it cannot be opened.
int openFolder(const fs::path& folder)
{
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0 || errno != EACCES) return descriptor;
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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

// Whether the process belongs to the group, as its own or a supplementary
// one: the owner of a file may give it to such a group.
bool belongsToGroup(gid_t group)
{
    if (::getegid() == group) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int listed = ::getgroups(count, groups.data());
    return listed > 0 && std::find(groups.begin(), groups.begin() + listed, group) != groups.begin() + listed;
}

// Whether the file is immutable or append-only, where its file system says.
bool isUnchangeable(const struct statx& status)
{
    const uint64_t unchangeable = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    return (status.stx_attributes_mask & status.stx_attributes & unchangeable) != 0;
}

// The process's umask. The system tells it in /proc; without /proc it is
// read by setting it, for an instant, to its narrowest, so that a file
// another thread makes in that instant grants less, never more.
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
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
int openUnnamedFile(int folder, mode_t mode)
{
    const int descriptor = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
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

std::string reasonOf(const char* doing, int error)
{
    return std::string(doing) + ": " + std::strerror(error);
}

}  // namespace

CFileReplacement::CFileReplacement(fs::path target) : CFileReplacement(std::move(target), SOptions{}) {}

CFileReplacement::CFileReplacement(fs::path target, SOptions options)
    : m_target(std::move(target)),
      m_existing(options.existing),
      m_grantsOf(options.grantsOf),
      m_randomBits(std::move(options.randomBits)),
      m_refusesLinks(options.refusesSymbolicLink)
{
    m_folder = openFolder(folderOf(m_target));
    if (m_folder < 0) {
        m_creationFailure = std::strerror(errno);
        return;
    }
    Create(options.permissions, options.newFile);
}

CFileReplacement::CFileReplacement(int folder, fs::path target)
    : CFileReplacement(folder, std::move(target), SOptions{})
{
}

CFileReplacement::CFileReplacement(int folder, fs::path target, SOptions options)
    : m_target(std::move(target)),
      m_existing(options.existing),
      m_grantsOf(options.grantsOf),
      m_randomBits(std::move(options.randomBits)),
      m_refusesLinks(options.refusesSymbolicLink)
{
    m_folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (m_folder < 0) {
        m_creationFailure = std::strerror(errno);
        return;
    }
    Create(options.permissions, options.newFile);
}

std::shared_ptr<const CFileReplacement::CSharedFolder> CFileReplacement::CSharedFolder::Open(
    const fs::path& folder)
{
    const int descriptor = openFolder(folder);
    if (descriptor < 0) return nullptr;
    return std::shared_ptr<const CSharedFolder>(new CSharedFolder(descriptor));
}

CFileReplacement::CSharedFolder::~CSharedFolder()
{
    ::close(m_descriptor);
}

CFileReplacement::CFileReplacement(std::shared_ptr<const CSharedFolder> folder, fs::path target,
                                   SOptions options)
    : m_target(std::move(target)),
      m_sharedFolder(std::move(folder)),
      m_existing(options.existing),
      m_grantsOf(options.grantsOf),
      m_randomBits(std::move(options.randomBits)),
      m_refusesLinks(options.refusesSymbolicLink)
{
    if (!m_sharedFolder) {
        m_creationFailure = std::strerror(EBADF);
        return;
    }
    m_folder = m_sharedFolder->Descriptor();
    Create(options.permissions, options.newFile);
}

// The new file, private, with the bits it will get narrowing it further:
// a file that grants its owner less than 0600 is made so from the start.
void CFileReplacement::Create(mode_t permissions, ENewFile kind)
{
    m_name = m_target.filename().string();
    if (!m_randomBits) m_randomBits = randomNameBits;
    m_askedBits = permissions & 0777;
    m_newTargetMode = m_askedBits & ~currentUmask();
    m_creationFailure = RefusalOfTarget();
    if (!m_creationFailure.empty()) return;
    // The slot among the new files an ending signal removes is taken first:
    // a new file that no signal would remove is never made.
    m_registration = NewFileRegistry::Reserve();
    if (m_registration < 0) {
        m_creationFailure = "too many new files are open at once";
        return;
    }
    struct stat replaced {};
    const int lookFlag = m_refusesLinks ? AT_SYMLINK_NOFOLLOW : 0;
    const bool replaces = ::fstatat(m_folder, m_name.c_str(), &replaced, lookFlag) == 0;
    const mode_t mode = kPrivate & (replaces ? replaced.st_mode : m_newTargetMode);
    if (kind == ENewFile::Named || !CreateUnnamedFile(mode)) CreateNamedFile(mode);
    if (!IsOpen()) Abandon();
}

// Why the target may not be replaced, "" when it may: nothing is there yet
// (a link that leads nowhere is replaced itself), or a regular file that
// the process could open for writing; and in either case a name that the
// rename can give and a folder that lets it. What the rename would refuse
// at the end is refused here, with the rename's own reason, before a byte is
// written. fstatat and faccessat only look, so a FIFO or a device there is
// never opened; nor is the target ever opened with O_CREAT, so a system
// that protects others' files in sticky folders from such opens
// (protected_regular) has no say. A replacement that keeps what is there
// refuses anything at the name; one that refuses links, a link there, before
// anything is read through it. An immutable or append-only file may not be
// written, nor renamed over, even by root: it is refused as a file its user
// may not write.
std::string CFileReplacement::RefusalOfTarget()
{
    if (m_name.size() > longestNameIn(m_folder)) return std::strerror(ENAMETOOLONG);
    struct stat entry {};
    const bool named = ::fstatat(m_folder, m_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (named && m_existing == EExisting::Keep) return m_target.string() + " exists";
    if (named && m_refusesLinks && S_ISLNK(entry.st_mode)) return LinkRefusal();
    struct statx status {};
    if (::statx(m_folder, m_name.c_str(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_MODE, &status) == 0) {
        if (!S_ISREG(status.stx_mode)) return m_target.string() + " is not a regular file";
        if (isUnchangeable(status)) return std::strerror(EPERM);
        if (::faccessat(m_folder, m_name.c_str(), W_OK, AT_EACCESS) != 0 &&
            (errno == EACCES || errno == EPERM))
            return std::strerror(errno);
    }
    // In a sticky folder (such as /tmp) only the owner of what the name
    // holds (a link itself, not what it leads to), the folder's owner, or a
    // process with CAP_FOWNER may take the name away, as the rename does.
    struct stat folder {};
    if (named && ::fstat(m_folder, &folder) == 0 && (folder.st_mode & S_ISVTX) != 0) {
        const uid_t user = ::geteuid();
        if (entry.st_uid != user && folder.st_uid != user && !mayActOnOthersFiles())
            return std::strerror(EPERM);
    }
    return {};
}

// Why a link at the target is refused, noted for RefusedSymbolicLink.
std::string CFileReplacement::LinkRefusal()
{
    m_refusedLink = true;
    return m_target.string() + " is a symbolic link";
}

CFileReplacement::~CFileReplacement()
{
    Abandon();
    if (m_installed >= 0) ::close(m_installed);
    if (m_folder >= 0 && !m_sharedFolder) ::close(m_folder);
}

// An unnamed file in target's folder, which goes with the process however
// it ends until the commit names it. False where the system or the folder's
// file system makes none, or where it could never be named: without /proc,
// through which linkat reaches it.
bool CFileReplacement::CreateUnnamedFile(mode_t mode)
{
    m_descriptor = openUnnamedFile(m_folder, mode);
    return m_descriptor >= 0;
}

// A new file named from the start, made exclusively under a free name. Its
// name is entered among those a stop signal removes once the file is made
// (this process's own), with the stop signals held back until then.
void CFileReplacement::CreateNamedFile(mode_t mode)
{
    const CStopSignalBlock held;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        m_newName = PickNewName();
        m_descriptor =
            ::openat(m_folder, m_newName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (m_descriptor >= 0) {
            m_newPath = m_target.parent_path() / m_newName;
            if (enterNewFile(m_registration, m_newPath, m_descriptor)) return;
            removeNameOfHeldFile(m_folder, m_newName, m_descriptor);
            Close();
            errno = ENAMETOOLONG;
            break;
        }
        if (errno != EEXIST) break;
    }
    m_creationFailure = std::strerror(errno);
    m_newName.clear();
    m_newPath.clear();
}

std::string CFileReplacement::PickNewName()
{
    // The target's name with a random part and ".new" added.
    return nameWithRandomPart(m_name, longestNameIn(m_folder), m_randomBits(), ".new");
}

// Gives the unnamed new file a free name beside the target, or, where what
// is at the target is kept, the target's own name where it is free. Run
// with the stop signals held back; a name beside the target is entered
// among those a stop signal removes, for a signal that reaches another
// thread.
std::string CFileReplacement::NameUnnamedFile()
{
    const std::string unnamed = descriptorPath(m_descriptor);
    if (m_existing == EExisting::Keep) {
        if (::linkat(AT_FDCWD, unnamed.c_str(), m_folder, m_name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_atTarget = true;
            return {};
        }
        return errno == EEXIST ? m_target.string() + " exists" : std::strerror(errno);
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = PickNewName();
        if (::linkat(AT_FDCWD, unnamed.c_str(), m_folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_newName = name;
            m_newPath = m_target.parent_path() / m_newName;
            if (enterNewFile(m_registration, m_newPath, m_descriptor)) return {};
            return std::strerror(ENAMETOOLONG);
        }
        if (errno != EEXIST) break;
    }
    return std::strerror(errno);
}

// Puts the named new file at the target's name: over what is there, or,
// where that is kept, only where the name is free.
std::string CFileReplacement::RenameOverTarget()
{
    if (m_atTarget) return {};
    if (m_existing == EExisting::Keep) return TakeNameWithoutReplacing();
    if (::renameat(m_folder, m_newName.c_str(), m_folder, m_name.c_str()) != 0) return std::strerror(errno);
    m_atTarget = true;
    return {};
}

// A rename that refuses to replace; on a file system that has none, a
// second name made by a link (which never replaces either) and the first
// one removed. A file system with neither is named in the reason: the
// target is never replaced instead. A first name that cannot be removed
// once the link is made stays entered among those an ending signal removes
// (it names the target's file, as the entry says), and LeftBehind names it.
std::string CFileReplacement::TakeNameWithoutReplacing()
{
    const char* from = m_newName.c_str();
    const char* to = m_name.c_str();
    if (::renameat2(m_folder, from, m_folder, to, RENAME_NOREPLACE) == 0) {
        m_atTarget = true;
        return {};
    }
    if (errno == EEXIST) return m_target.string() + " exists";
    if (!isRenameFlagUnsupported(errno)) return std::strerror(errno);
    if (::linkat(m_folder, from, m_folder, to, 0) != 0) {
        if (errno == EEXIST) return m_target.string() + " exists";
        return reasonOf("the file system can neither rename nor link without replacing", errno);
    }
    m_atTarget = true;
    // The first name goes only while it holds the new file (on such a file
    // system, by a look and then the removal).
    if (const SHeldRemoval removal = removeNameOfHeldFile(m_folder, m_newName, m_descriptor);
        removal.outcome == EHeldRemoval::Refused)
        m_leftBehind = reasonOf(m_newPath.c_str(), removal.error);
    return {};
}

namespace {

// Where a file system answers that a file's permission bits cannot be
// changed, since every file on it carries the mount's one mode (FAT and
// the like): the mode it gives is then looked at instead.
bool keepsNoBitsOfItsOwn(int error)
{
    return error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// How the new file takes what another file grants: as the file it replaces,
// or as the source of a move to another disk, whose destination's file
// system may keep less than the source's (no owner of a file's own, no
// bits): what it cannot keep is narrowed, as a new file's, never a failure.
enum class ETaken { Replacing, Moving };

// Whether an owner or group asked of fchown cannot be given, which counts
// as one that cannot be kept: one without an id in the process's user
// namespace (a rootless container's) answers EINVAL; and for a move, a
// file system that keeps no owner of a file's own refuses any.
bool cannotBeGiven(int error, ETaken taken)
{
    return error == EINVAL || (taken == ETaken::Moving && keepsNoBitsOfItsOwn(error));
}

// The bits a file in `group` may have that replaces `old`: old's own. In
// another group than old's, that group's members were others to old (or in
// its group), and old's group's members become others: the group's bits
// and the other bits both grant no more than old granted both.
mode_t bitsGrantedBy(const struct stat& old, gid_t group)
{
    const mode_t bits = old.st_mode & 0777;
    if (group == old.st_gid) return bits;
    const mode_t shared = bits & (bits >> 3) & 07;
    return (bits & S_IRWXU) | (shared << 3) | shared;
}

// Whether the file `made` grants no one more than `old` did: its owner is
// old's, or the process's user, who made it; its bits are no more than
// those old granted in the new file's group.
bool grantsNoMoreThan(const struct stat& made, const struct stat& old)
{
    const bool owner = made.st_uid == old.st_uid || made.st_uid == ::geteuid();
    return owner && (made.st_mode & 07777 & ~bitsGrantedBy(old, made.st_gid)) == 0;
}

// The file at name in folder, opened to read what it grants and what was
// noted on it: for reading, or, for a file its user may write but not
// read, for writing (nothing is written); never waiting on what appeared
// there meanwhile, never made a controlling terminal. -1 with errno where
// it cannot be opened.
int openToCopyFrom(int folder, const std::string& name, int linkFlag)
{
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | linkFlag;
    const int descriptor = ::openat(folder, name.c_str(), O_RDONLY | flags);
    if (descriptor >= 0 || errno != EACCES) return descriptor;
    return ::openat(folder, name.c_str(), O_WRONLY | flags);
}

// Whether the file opened to read what it grants is the regular file that
// the look at the target found: anything else there now is a changed target.
bool isFileLookedAt(const struct stat& opened, const struct stat& looked)
{
    return S_ISREG(opened.st_mode) && opened.st_dev == looked.st_dev && opened.st_ino == looked.st_ino;
}

// Gives `file` the bits asked for a target that is no file yet, always
// (a mode that looks right may be one a file system cached). On a file
// system that keeps no bits of a file's own it keeps the mode the file
// system gives every file. "" or why the bits cannot be set.
std::string takeNewFilesBits(int file, mode_t bits)
{
    if (FileAccessCopy::setMode(file, bits) == 0 || keepsNoBitsOfItsOwn(errno)) return {};
    return reasonOf("cannot set the new file's permissions", errno);
}

// What the new file was given of the old file's grants: the access list
// set on it (none where bits alone were set), and why its file system
// refused the bits (0 where it took them).
struct SGiven {
    CAccessList list;
    int bitsRefused = 0;
};

std::string giveBits(int file, mode_t bits, SGiven& given)
{
    if (FileAccessCopy::setMode(file, bits) == 0) return {};
    if (!keepsNoBitsOfItsOwn(errno)) return reasonOf("cannot set the new file's permissions", errno);
    given.bitsRefused = errno;
    return {};
}

// Gives `file`, in `group`, the old file's list (made from its bits where it
// has none beyond them, as where only the new file inherited one from its
// folder), narrowed where the group is not the old one's, list and bits in
// one step: no moment grants more than the end. A file system that keeps no
// lists gets bits that grant no one more than the list.
std::string giveList(int file, CAccessList list, const struct stat& old, gid_t group, SGiven& given)
{
    if (!list.Holds()) list = CAccessList::OfBits(old.st_mode);
    if (group != old.st_gid) list.NarrowForAnotherGroup();
    const int error = list.SetOn(file);
    if (error == EOPNOTSUPP) return giveBits(file, list.NarrowestBits(), given);
    if (error != 0) return reasonOf("cannot set the new file's permissions", error);
    given.list = std::move(list);
    return {};
}

// The last look at the new file decides: its list as it was set, and its
// owner and bits granting no more than the old file's (a move's
// destination that keeps no bits of a file's own keeps its mode, as for a
// new file). "" or why the new file may not take the old one's place.
std::string lastLook(int file, const struct stat& old, const SGiven& given, ETaken taken)
{
    struct stat made {};
    if (::fstat(file, &made) != 0) return std::strerror(errno);
    if (given.list.Holds()) {
        CAccessList now;
        if (const int error = CAccessList::Read(file, now); error != 0)
            return reasonOf("cannot read the new file's access list", error);
        if (!now.SameAs(given.list)) return "the new file's access list is not the one set";
    }
    if (grantsNoMoreThan(made, old)) return {};
    if (given.bitsRefused != 0 && taken == ETaken::Moving) return {};
    if (given.bitsRefused != 0) return reasonOf("cannot set the new file's permissions", given.bitsRefused);
    return "the new file would grant more than the old one";
}

// Gives `file` what the file open at `old` (with status `replaced`)
// grants: its group where the process may give that, the user namespace's
// attributes while the file is still writable by its maker, the access
// list and bits in one step, and last the owner where the process may give
// files away, since a file given away may no longer be changed by a
// process that holds CAP_CHOWN alone. A group that cannot be given narrows
// the bits (bitsGrantedBy) and the list (CAccessList::NarrowForAnotherGroup).
// An old file's list that cannot be read fails: only a file without one, or
// a file system without lists, has none. Where the file system keeps no
// bits of a file's own, the mode it gives is kept if it grants no more.
std::string takeWhatTheOldFileGrants(int old, const struct stat& replaced, int file, ETaken taken)
{
    struct stat made {};
    if (::fstat(file, &made) != 0) return std::strerror(errno);
    // Root (or CAP_CHOWN) keeps owner and group; the file's owner may only
    // give it to a group of its own, as common tools do.
    const bool givesAway = mayGiveFilesAway();
    if (made.st_gid != replaced.st_gid && (givesAway || belongsToGroup(replaced.st_gid))) {
        if (::fchown(file, static_cast<uid_t>(-1), replaced.st_gid) == 0)
            made.st_gid = replaced.st_gid;
        else if (!cannotBeGiven(errno, taken))
            return reasonOf("cannot give the new file the old one's owner", errno);
    }
    if (const int error = FileAccessCopy::copyUserAttributes(old, file); error != 0)
        return reasonOf("cannot give the new file the old one's attributes", error);
    CAccessList list;
    if (const int error = FileAccessCopy::readAccessList(old, list); error != 0)
        return reasonOf("cannot read the old file's access list", error);
    SGiven given;
    const std::string failure = list.Holds() || CAccessList::IsExtended(file)
                                    ? giveList(file, std::move(list), replaced, made.st_gid, given)
                                    : giveBits(file, bitsGrantedBy(replaced, made.st_gid), given);
    if (!failure.empty()) return failure;
    if (givesAway && made.st_uid != replaced.st_uid &&
        ::fchown(file, replaced.st_uid, static_cast<gid_t>(-1)) != 0 && !cannotBeGiven(errno, taken))
        return reasonOf("cannot give the new file the old one's owner", errno);
    return lastLook(file, replaced, given, taken);
}

}  // namespace

// The new file gets what the file it replaces grants, as
// takeWhatTheOldFileGrants says, or what a target that is no file yet gets
// (TakeNewFilesGrants). The old file is opened without following a link,
// unless the name holds one (a link at the target is replaced itself, and
// the file it leads to gives the grants: it is followed once), and used
// only where it is the regular file the look found: anything else is
// refused as a changed target before anything is read from it. Where links
// at the target are refused, a link that appeared there since the last look
// is refused.
std::string CFileReplacement::TakeTargetModeAndOwner()
{
    const int lookFlag = m_refusesLinks ? AT_SYMLINK_NOFOLLOW : 0;
    struct stat replaced {};
    const bool found = ::fstatat(m_folder, m_name.c_str(), &replaced, lookFlag) == 0;
    if (found && S_ISLNK(replaced.st_mode)) return LinkRefusal();
    const bool replaces = m_existing == EExisting::Replace && found && S_ISREG(replaced.st_mode);
    if (!replaces) return TakeNewFilesGrants();
    if (m_looked) m_looked();
    int old = openToCopyFrom(m_folder, m_name, O_NOFOLLOW);
    if (old < 0 && errno == ELOOP && !m_refusesLinks) old = openToCopyFrom(m_folder, m_name, 0);
    if (old < 0 && errno == ELOOP) return LinkRefusal();
    if (old < 0) return reasonOf("cannot set the new file's permissions", errno);
    struct stat opened {};
    std::string failure;
    if (::fstat(old, &opened) != 0)
        failure = std::strerror(errno);
    else if (!isFileLookedAt(opened, replaced))
        failure = m_target.string() + " changed while it was replaced";
    else
        failure = takeWhatTheOldFileGrants(old, opened, m_descriptor, ETaken::Replacing);
    ::close(old);
    return failure;
}

// A target that is no file yet: the new file takes what the file open at
// SOptions::grantsOf grants where a caller gave one (a move's source), as a
// replacement takes the old file's. Else it gets what the system gives a
// new file made there with the bits asked: where the folder has a default
// access list, that list masked by the bits, with no umask; where it has
// none, the bits less the umask.
std::string CFileReplacement::TakeNewFilesGrants()
{
    if (m_grantsOf >= 0) {
        struct stat source {};
        if (::fstat(m_grantsOf, &source) != 0) return std::strerror(errno);
        return takeWhatTheOldFileGrants(m_grantsOf, source, m_descriptor, ETaken::Moving);
    }
    CAccessList inherited;
    if (const int error = CAccessList::ReadFolderDefault(m_folder, folderOf(m_target), inherited); error != 0)
        return reasonOf("cannot read the folder's default access list", error);
    if (!inherited.Holds()) return takeNewFilesBits(m_descriptor, m_newTargetMode);
    inherited.MaskForNewFile(m_askedBits);
    if (const int error = inherited.SetOn(m_descriptor); error != 0)
        return reasonOf("cannot set the new file's permissions", error);
    return {};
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

// The final bits and owner go to the disk with the contents; where a link
// at the target is refused, it is looked for first, so that they are never
// read through one.
std::string CFileReplacement::Sync()
{
    if (!IsOpen()) return Failure();
    std::string failure = m_refusesLinks ? RefusalOfTarget() : std::string();
    if (failure.empty()) failure = TakeTargetModeAndOwner();
    if (failure.empty() && ::fsync(m_descriptor) != 0) failure = std::strerror(errno);
    if (m_synced) m_synced();
    if (!failure.empty()) Abandon();
    return failure;
}

std::string CFileReplacement::Check()
{
    if (!IsOpen()) return Failure();
    std::string failure = RefusalOfTarget();
    if (!failure.empty()) Abandon();
    if (failure.empty() && m_checked) m_checked();
    return failure;
}

std::string CFileReplacement::Install()
{
    std::string failure;
    {
        const CStopSignalBlock held;
        failure = Name();
        if (failure.empty()) failure = Rename();
    }
    if (failure.empty()) SyncFolder();
    return failure;
}

std::string CFileReplacement::Name()
{
    if (!IsOpen()) return Failure();
    if (!m_newName.empty() || m_atTarget) return {};
    const CStopSignalBlock held;
    std::string failure = NameUnnamedFile();
    if (!failure.empty()) Abandon();
    return failure;
}

std::string CFileReplacement::Rename()
{
    if (!IsOpen()) return Failure();
    const CStopSignalBlock held;
    std::string failure =
        m_newName.empty() && !m_atTarget ? "the new file has no name yet" : RenameOverTarget();
    if (!failure.empty()) {
        Abandon();
        return failure;
    }
    // A second name left beside the target keeps its slot for good.
    if (m_leftBehind.empty()) NewFileRegistry::Release(m_registration);
    m_registration = -1;
    m_installed = std::exchange(m_descriptor, -1);
    return {};
}

void CFileReplacement::SyncFolder() const
{
    ::fsync(m_folder);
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
    SHeldRemoval removal;
    if (!m_newName.empty() && !m_atTarget) removal = removeNameOfHeldFile(m_folder, m_newName, m_descriptor);
    const fs::path keptAs = removal.keptAs.empty() ? fs::path() : m_target.parent_path() / removal.keptAs;
    if (removal.outcome == EHeldRemoval::Refused)
        m_leftBehind = reasonOf((keptAs.empty() ? m_newPath : keptAs).c_str(), removal.error);
    if (removal.outcome == EHeldRemoval::LeftAside)
        m_leftBehind = keptAs.string() + ": another file, found at " + m_newPath.string() +
                       " as the new file was removed, and that name was taken again meanwhile";
    // A name of the new file that could not be removed keeps its slot, so
    // that an ending signal still removes it.
    if (removal.outcome != EHeldRemoval::Refused) NewFileRegistry::Release(m_registration);
    m_registration = -1;
    Close();
}

std::string CFileReplacement::Withdraw()
{
    if (IsOpen() || !m_atTarget) return "the new file is not in place";
    const SHeldRemoval removal = removeNameOfHeldFile(m_folder, m_name, m_installed);
    const std::string keptAs =
        removal.keptAs.empty() ? "" : (m_target.parent_path() / removal.keptAs).string();
    switch (removal.outcome) {
        case EHeldRemoval::Removed:
            m_atTarget = false;
            return {};
        case EHeldRemoval::NotHeld:
            return m_target.string() + " no longer holds the new file";
        case EHeldRemoval::LeftAside:
            return m_target.string() + " no longer holds the new file; another file found there is in " +
                   keptAs;
        case EHeldRemoval::Refused:
            break;
    }
    const std::string failure = std::strerror(removal.error);
    return keptAs.empty() ? failure : failure + "; the new file is in " + keptAs;
}

void CFileReplacement::Close()
{
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_descriptor = -1;
}

bool makesUnnamedFiles(const fs::path& folder)
{
    const int opened = openFolder(folder);
    if (opened < 0) return false;
    const int descriptor = openUnnamedFile(opened, 0600);
    ::close(opened);
    if (descriptor < 0) return false;
    ::close(descriptor);
    return true;
}

std::string replaceFileContents(const fs::path& target, const void* data, std::size_t size,
                                mode_t permissions)
{
    CFileReplacement replacement(target, {.permissions = permissions});
    if (std::string failure = replacement.Write(data, size); !failure.empty()) return failure;
    return replacement.Commit();
}

}  // namespace Platform
