#pragma once
// Replacing a plain file without ever losing the one there: the new contents
// are written to a new file beside the target, in the same folder, and take
// the target's place by a rename only once they are complete and on the
// disk. A crash or a power cut at any moment leaves either the old file or
// the new one, whole. The engine's saves, its settings file and the file
// system's copy all go this way.
//
// The new file is created exclusively under a name with a random part, so
// it is never a file, a link or a folder that was there before: whatever
// lies beside the target (a file named like it, or one left by a replacement
// that never finished) is never written, followed or removed. Only the new
// file this object created is ever removed. Paths are taken as they are:
// callers expand placeholders first.
//
// The new file takes the permission bits of the file it replaces (of the
// file a link there points to), so a private file stays private; a target
// that does not exist yet gets the permissions asked, less the umask. A
// symbolic link to a regular file at the target is itself replaced by the
// new file; the file it pointed to is left as it was.
//
// Only a regular file is replaced, and only one its user may write: a
// target that is anything else once its links are followed (a FIFO, a
// device, a socket, a folder), or a file the process could not open for
// writing, is refused and left as it is. So is a target that the rename
// could not take: a name longer than its folder allows ("File name too
// long"), or another user's file in a sticky folder, such as /tmp, that the
// process may not remove ("Operation not permitted"; its owner, the
// folder's owner and a process with CAP_FOWNER, such as root, may). The
// target is looked at, never opened, so a FIFO there never blocks; it is
// looked at when the new file is made, so that a write that cannot end well
// never starts, and again after the sync, right before the rename, since a
// save may stay open a long time and a large file takes long to sync.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace Platform {

class CFileReplacement {
public:
    // Where the random part of a new file's name comes from: the system's
    // random bytes unless a caller (a test) gives its own source.
    using RandomSource = std::function<uint64_t()>;

    // Creates the new file for target, opened read-write, with target's
    // permission bits, or with permissions (less the umask) when target is
    // no file yet: in target's folder, so that the rename never crosses
    // disks, named "<target's name>.<12 random hexadecimal digits>.new". A
    // name that is taken is passed over for another. A target that may not
    // be replaced makes no new file, and CreationFailure says why.
    explicit CFileReplacement(std::filesystem::path target, mode_t permissions = 0666,
                              RandomSource randomBits = {});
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
    // not all be written (a full disk, the file size limit).
    std::string Write(const void* data, std::size_t size);

    // Puts the complete new file in the target's place: the file is synced
    // to the disk, renamed over the target, and the folder synced. "" on
    // success, else the reason (also a target that may no longer be
    // replaced); the new file is then removed and the target keeps what it
    // held.
    std::string Commit();
    // Removes the new file; the target keeps what it held.
    void Abandon();

    // What runs once Commit has synced the new file, before the target is
    // looked at for the last time and the new file renamed over it: tests
    // put something at the target there.
    void SetSyncedHook(std::function<void()> synced) { m_synced = std::move(synced); }

private:
    std::string RefusalOfTarget() const;
    void CreateNewFile(mode_t permissions, const RandomSource& randomBits);
    void KeepTargetPermissions();
    void Close();

    std::filesystem::path m_target;
    std::filesystem::path m_newPath;
    std::string m_creationFailure;
    int m_descriptor = -1;
    std::function<void()> m_synced;
};

// Replaces target with `size` bytes of data as above: "" when target now
// holds them, else the reason, with target kept as it was and no new file
// left beside it.
std::string replaceFileContents(const std::filesystem::path& target, const void* data, std::size_t size,
                                mode_t permissions = 0666);

}  // namespace Platform
