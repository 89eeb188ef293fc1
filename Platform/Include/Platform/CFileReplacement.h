#pragma once
// Replacing a plain file without ever losing the one there: the new contents
// are written to a new file in the target's folder, which takes the target's
// place by a rename only once they are complete and on the disk. A crash or a
// power cut at any moment leaves either the old file or the new one, whole.
// The engine's saves, its settings file, the pictures and sound captures it
// writes, the file system's copies and moves to another disk, the archive
// packer's archives and extracted files, and every output of the tools go
// this way.
//
// The new file is made without a name (O_TMPFILE) where the file system and
// the system allow it, and is given one only at the commit, right before the
// rename: a process that ends before, however it ends (killed by SIGKILL
// too), leaves nothing beside the target. Where no unnamed file can be made
// (a file system without them, no /proc to name it through) the new file is
// created named from the start. Either name is the target's with a random
// part, "NAME.<12 hexadecimal digits>.new", created exclusively, so it is
// never a file, a link or a folder that was there before: whatever lies
// beside the target (a file named like it, or one left by a replacement
// that never finished) is never written, followed or removed. Only the new
// file this object made is ever removed; a program that installed its
// signal handlers (ToolSignals.h, StopSignals.h) removes its named new files
// when a signal ends it. What can still leave a named new file: SIGKILL and
// a fault (SIGSEGV, SIGABRT and the like) while a file is named, and on any
// file system SIGKILL in the moment between naming an unnamed file and its
// rename. A process has at most 1024 replacements open at once: one more
// makes no new file, and CreationFailure says why. Paths are taken as they
// are: callers expand placeholders first.
//
// The new file is readable and writable by this process's user only (0600,
// or narrower where the file it replaces is) while its contents come in, so
// no other user can open it at any moment, whatever the umask (a folder's
// default access list reaches it masked by those bits, as the system masks
// it). Once they are in, before an unnamed new file is named and before the
// rename, it gets what the file it replaces (the file a link there points
// to) grants: first its group, where the process may give files away (root,
// CAP_CHOWN) or belongs to the group; then its extended attributes of the
// user namespace; then its access list and permission bits, in one step:
// the list is made from the old file's (from its bits where it has none, so
// that entries inherited from the folder's default list are dropped) and
// set with the bits at once, so no moment grants anyone more than the old
// file did; last its owner, where the process may give files away. Where
// the group cannot be kept (also an owner or group that has no id in a user
// namespace, as in a rootless container), the new file is in the process's
// group; that group's members were others to the old file, and the old
// group's members become others, so both the group's bits and the other
// bits grant no more than the old file granted both, and the list's group
// entry no more than any named group got. A target that does not exist yet
// gets what the system gives any new file made there with the permissions
// asked: where the folder has a default access list, that list with its
// owner, mask (group where there is no mask) and other entries masked by
// the owner, group and other bits asked, and no umask; where it has none,
// the bits asked less the umask. On a file system that keeps no permission
// bits of a file's own (all its files carry the mount's one mode, as on
// FAT), bits refused (ENOSYS, EOPNOTSUPP, EPERM) or without effect leave the
// mode it gives: a new file keeps it, and a file that replaces another where
// it grants no more. Bits (otherwise refused), a group or an owner that
// cannot be given, an access list that cannot be read or set, attributes
// that exist and cannot be copied, or a file that would end up granting
// more than the old one (owner, group, bits and the list as set compared at
// the last look) fail the replacement, and the old file stays. A file
// system without access lists or attributes has none to copy. The old file
// is opened without following a link (but for a link at the target, which
// is followed once) and read only where it is the regular file looked at;
// anything else is refused as a target that changed. A symbolic link to a
// regular file at the target is itself replaced by the new file; the file it
// pointed to is left as it was. A hard link at the target is replaced by a
// file of its own: the file's other names keep the old contents.
//
// Every step works relative to the target's folder, opened once: the new
// file is made, named, checked, renamed and removed there, so a folder on
// the target's path swapped for a link meanwhile never sends the new file
// elsewhere. A caller that walked to the folder itself hands its descriptor
// over instead of a path; one that replaces many files in one folder at
// once opens the folder once for all of them (CSharedFolder), so that they
// take one descriptor of it between them.
//
// With EExisting::Keep the new file takes the target's name only where
// nothing is there (an unnamed file is linked straight to it, a named one
// renamed with RENAME_NOREPLACE): whatever appeared at the target meanwhile
// is kept, the replacement fails with "TARGET exists", and nothing is left
// beside it.
//
// Only a regular file is replaced, and only one its user may write: a
// target that is anything else once its links are followed (a FIFO, a
// device, a socket, a folder), a file the process could not open for
// writing, or an immutable or append-only one (which not even root may
// rename over), is refused and left as it is. So is a target that the rename
// could not take: a name longer than its folder allows ("File name too
// long"), or another user's file in a sticky folder, such as /tmp, that the
// process may not remove ("Operation not permitted"; its owner, the
// folder's owner and a process with CAP_FOWNER, such as root, may). The
// target is looked at, never opened, so a FIFO there never blocks; it is
// looked at when the new file is made, so that a write that cannot end well
// never starts, and again after the sync, right before the rename, since a
// save may stay open a long time and a large file takes long to sync.
//
// The commit's steps are open to callers that put several files in place
// together (a tool's outputs): Sync each, Check each, Name each, and only
// when every one passed, Rename each, then SyncFolder once per folder.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Platform {

class CFileReplacement {
public:
    // Where the random part of a new file's name comes from: the system's
    // random bytes unless a caller (a test) gives its own source.
    using RandomSource = std::function<uint64_t()>;
    // How the new file is made: without a name where the system allows it,
    // or named from the start, as where it does not (tests ask for that).
    enum class ENewFile { UnnamedWherePossible, Named };
    // What becomes of a file at the target: replaced, or kept (the
    // replacement then fails).
    enum class EExisting { Replace, Keep };

    // What a caller asks of a replacement beyond its target, each by name.
    struct SOptions {
        // The bits a target that is no file yet gets: less the umask, or,
        // where its folder has a default access list, masking that list.
        mode_t permissions = 0666;
        // The random part's source; the system's random bytes when empty.
        RandomSource randomBits = {};
        ENewFile newFile = ENewFile::UnnamedWherePossible;
        EExisting existing = EExisting::Replace;
        // Whether a symbolic link at the target is refused, at the first
        // look and at the last, as anything else that is no regular file is
        // (RefusedSymbolicLink then tells), rather than replaced itself.
        bool refusesSymbolicLink = false;
        // A file open here whose grants a target that is no file yet takes,
        // as a replacement takes the old file's, instead of the bits asked:
        // a move's source, which the caller keeps open until the commit.
        // -1: none.
        int grantsOf = -1;
    };

    // Creates the new file for target, opened read-write and private, which
    // gets target's permission bits at the commit, or options.permissions
    // (as any new file there) when target is no file yet: in target's folder, so
    // that the rename never crosses disks, named "<target's name>.<12 random
    // hexadecimal digits>.new" when it is made (ENewFile::Named, or where no
    // unnamed file can be made) or at the commit. A name that is taken is
    // passed over for another. A target that may not be replaced makes no
    // new file, and CreationFailure says why.
    explicit CFileReplacement(std::filesystem::path target);
    CFileReplacement(std::filesystem::path target, SOptions options);
    // The same in the folder open at `folder` (a copy of the descriptor is
    // kept), for target's last part; target as a whole names the file in
    // reasons and in NewPath.
    CFileReplacement(int folder, std::filesystem::path target);
    CFileReplacement(int folder, std::filesystem::path target, SOptions options);

    // A folder opened once for the replacements of several files in it (a
    // tool's outputs), which share its descriptor instead of each keeping a
    // copy: it is closed once the last of them, and whoever else holds it,
    // let it go.
    class CSharedFolder {
    public:
        // The folder, opened as a replacement opens its target's; null, with
        // errno set, where it cannot be.
        static std::shared_ptr<const CSharedFolder> Open(const std::filesystem::path& folder);
        ~CSharedFolder();
        CSharedFolder(const CSharedFolder&) = delete;
        CSharedFolder& operator=(const CSharedFolder&) = delete;

        int Descriptor() const { return m_descriptor; }

    private:
        explicit CSharedFolder(int descriptor) : m_descriptor(descriptor) {}

        int m_descriptor;
    };
    // The same in the shared folder, which this object holds for as long as
    // it lives, for target's last part; a null folder makes no new file.
    CFileReplacement(std::shared_ptr<const CSharedFolder> folder, std::filesystem::path target,
                     SOptions options);
    // A new file that did not take the target's place is removed.
    ~CFileReplacement();
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;

    // True while the new file is open: created, and neither committed nor
    // abandoned.
    bool IsOpen() const { return m_descriptor >= 0; }
    // Why the new file could not be created; "" when it was.
    const std::string& CreationFailure() const { return m_creationFailure; }
    const std::filesystem::path& Target() const { return m_target; }
    // The folder the target is in, open for as long as this object lives
    // (-1 when it could not be opened), and the target's name in it: where
    // callers that put other names beside the target (an old file kept)
    // make them, so that these go where the new file goes.
    int Folder() const { return m_folder; }
    const std::string& TargetName() const { return m_name; }
    // Whether the target was refused for being a symbolic link
    // (SOptions::refusesSymbolicLink).
    bool RefusedSymbolicLink() const { return m_refusedLink; }
    // The new file's name while it has one: from its creation when it was
    // made named, else "" until the commit names it.
    const std::filesystem::path& NewPath() const { return m_newPath; }
    // The new file's descriptor while it is open, else -1. This object
    // closes it.
    int Descriptor() const { return m_descriptor; }
    // A descriptor of the new file that the caller owns and closes; -1 when
    // there is no new file or none can be made.
    int DuplicateDescriptor() const;
    // A binary stdio stream on such a descriptor, which the caller closes;
    // null with the reason in `failure` when none can be made.
    std::FILE* OpenStream(std::string& failure) const;
    // Appends all `size` bytes to the new file: "" or the reason they could
    // not all be written (a full disk, the file size limit, a write that
    // takes no byte).
    std::string Write(const void* data, std::size_t size);

    // Puts the complete new file in the target's place: Sync, Check and
    // Install below. "" on success, else the reason (also a target that may
    // no longer be replaced); the new file is then removed and the target
    // keeps what it held.
    std::string Commit();
    // The steps of Commit, in this order; each answers "" or the reason, and
    // on a failure the new file is removed and the target keeps what it held.
    // Sync gives the new file its final permission bits and owner, puts it
    // on the disk, then runs the synced hook.
    std::string Sync();
    // Check looks at the target for the last time: what may have changed
    // since the new file was made, or during the sync, which takes long for
    // a large file, is refused as at the start.
    std::string Check();
    // Install names the new file (when it has no name yet), renames it over
    // the target and syncs the folder: Name, Rename and SyncFolder below,
    // with the stop signals held back from the name to the rename. With
    // EExisting::Keep an unnamed file is named with the target's name and a
    // named one takes it only where it is free.
    std::string Install();
    // The steps of Install, for callers that name every one of several new
    // files before the first is renamed and sync each folder once after the
    // last. Name links the unnamed new file to a free name beside the target,
    // or, with EExisting::Keep, to the target's own name where that is free,
    // which puts it in place (nothing when it is named already). Rename
    // renames the named new file over the target (nothing once it is there),
    // with the stop signals held back; the new file is then in place, and the
    // folder still to be synced. Both answer "" or the
    // reason, and on a failure the new file is removed.
    std::string Name();
    std::string Rename();
    // Puts the target's folder, with the names changed in it, on the disk. A
    // folder that cannot be synced is no reason to call a replacement failed:
    // its new file is in place.
    void SyncFolder() const;
    // Removes the new file; the target keeps what it held.
    void Abandon();
    // Takes the new file away from the target's name once it was renamed
    // there (a caller that must undo a move), only while the name still
    // holds that very file, which stays open for this until the object
    // goes (HeldFileRemoval.h): "" once removed, else why the name was left
    // as it is, naming where another file found there is kept where it could
    // not be given the name back.
    std::string Withdraw();
    // The new file's descriptor once it took the target's name, held open
    // until this object goes (it closes it), else -1: callers that may put
    // an old file back over it know it by this.
    int InstalledDescriptor() const { return m_installed; }
    // The new file's name beside the target that could not be removed, with
    // the reason: once the file took the target's name (a second name of
    // it), or as it was abandoned; "" when none was left. It stays among the
    // names an ending signal removes. As the new file is abandoned, another
    // file found at its name and left at a private name, since that name
    // was taken again meanwhile (HeldFileRemoval.h), is named here too.
    const std::string& LeftBehind() const { return m_leftBehind; }

    // What runs once Sync has put the new file on the disk, before the
    // target is looked at for the last time and the new file renamed over
    // it: tests put something at the target there.
    void SetSyncedHook(std::function<void()> synced) { m_synced = std::move(synced); }
    // What runs once Check has passed, right before Install: tests put
    // something at the target there, which only the rename itself can
    // still meet.
    void SetCheckedHook(std::function<void()> checked) { m_checked = std::move(checked); }
    // What runs once Sync has looked at the target it replaces, right before
    // it opens the old file to read what it grants: tests put something
    // else at the target there.
    void SetLookedHook(std::function<void()> looked) { m_looked = std::move(looked); }

private:
    void Create(mode_t permissions, ENewFile kind);
    std::string RefusalOfTarget();
    std::string LinkRefusal();
    std::string Failure() const;
    bool CreateUnnamedFile(mode_t mode);
    void CreateNamedFile(mode_t mode);
    std::string NameUnnamedFile();
    std::string RenameOverTarget();
    std::string TakeNameWithoutReplacing();
    std::string PickNewName();
    std::string TakeTargetModeAndOwner();
    std::string TakeNewFilesGrants();
    void Close();

    std::filesystem::path m_target;
    std::string m_name;  // the target's name in m_folder
    int m_folder = -1;
    // The folder m_folder belongs to where it is shared, else null: m_folder
    // is then this object's own, which it closes.
    std::shared_ptr<const CSharedFolder> m_sharedFolder;
    EExisting m_existing;
    mode_t m_askedBits = 0;      // the bits asked for a target that is no file yet
    mode_t m_newTargetMode = 0;  // those less the umask, where its folder has no default list
    int m_grantsOf = -1;         // SOptions::grantsOf, the caller's
    std::function<void()> m_looked;
    std::filesystem::path m_newPath;
    std::string m_newName;
    bool m_atTarget = false;  // the new file already holds the target's name
    std::string m_creationFailure;
    RandomSource m_randomBits;
    int m_descriptor = -1;
    int m_registration = -1;  // the named new file's slot among those a stop signal removes
    std::function<void()> m_synced;
    std::function<void()> m_checked;
    bool m_refusesLinks = false;
    bool m_refusedLink = false;
    // The new file, held open once it took the target's name, so that
    // Withdraw knows it by the file itself: its inode number cannot be
    // handed to another file while it is held.
    int m_installed = -1;
    std::string m_leftBehind;
};

// Whether a replacement of a file in folder makes its new file without a
// name: the folder's file system makes unnamed files, and /proc, through
// which such a file is named at the commit, is there.
bool makesUnnamedFiles(const std::filesystem::path& folder);

// Replaces target with `size` bytes of data as above: "" when target now
// holds them, else the reason, with target kept as it was and no new file
// left beside it.
std::string replaceFileContents(const std::filesystem::path& target, const void* data, std::size_t size,
                                mode_t permissions = 0666);

}  // namespace Platform
