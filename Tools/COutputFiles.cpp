#include "COutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Platform/CStopSignalBlock.h"
#include "Platform/FolderNames.h"

namespace fs = std::filesystem;
using Platform::CFileReplacement;

namespace {

// A path something is mounted on may not be renamed over (the rename is
// refused as busy), so it is refused with the other paths that may not be
// replaced, before any rename. The system marks the root of every mount,
// also a file bound over another of the same disk; where it does not (before
// Linux 5.8), a device other than the folder's tells a mount of another
// disk, as a file and its folder otherwise share one. The mark is asked
// first because that is not so everywhere: an overlay of several disks
// gives its files the devices of the disks below. The path is looked at in
// the folder its new file goes to.
std::string mountPointRefusal(const Platform::CFileReplacement& file)
{
    const int folder = file.Folder();
    if (folder < 0) return {};
    struct statx entry {};
    if (::statx(folder, file.TargetName().c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &entry) != 0)
        return {};
    bool mounted = false;
    if ((entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        mounted = (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    } else {
        struct stat status {};
        mounted = ::fstat(folder, &status) == 0 &&
                  makedev(entry.stx_dev_major, entry.stx_dev_minor) != status.st_dev;
    }
    return mounted ? file.Target().string() + " is a mount point" : std::string();
}

}  // namespace

COutputFiles::COutputFiles(std::string tool) : m_tool(std::move(tool)) {}

COutputFiles::~COutputFiles() = default;

bool COutputFiles::add(const fs::path& path, const void* data, std::size_t size)
{
    SOutput output;
    std::string reason;
    if (auto folder = folderFor(path, reason)) {
        output.file =
            std::make_unique<CFileReplacement>(std::move(folder), path, CFileReplacement::SOptions{});
        reason = mountPointRefusal(*output.file);
        if (reason.empty()) reason = output.file->Write(data, size);
    }
    if (reason.empty()) {
        m_outputs.push_back(std::move(output));
        return true;
    }
    // The run's other new files go too, before the failure is named.
    output.file.reset();
    m_outputs.clear();
    m_folders.clear();
    m_givenUp = true;
    print({failure(path, reason)});
    return false;
}

bool COutputFiles::add(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    return add(path, bytes.data(), bytes.size());
}

bool COutputFiles::commit()
{
    if (m_givenUp) return false;
    std::vector<SOutput> outputs = std::move(m_outputs);
    m_outputs.clear();
    m_folders.clear();
    std::vector<std::string> notes;
    const bool done = putInPlace(outputs, notes);
    // The new files not put in place are removed before anything is printed.
    outputs.clear();
    print(notes);
    return done;
}

// Every step that can be refused comes before the first rename: the syncs,
// the last looks at the paths, the new files' names and the old files'
// hidden names (or, for a file that can have no second name, the mark to
// move it aside). The last output's old file needs none: no rename comes
// after its own.
bool COutputFiles::putInPlace(std::vector<SOutput>& outputs, std::vector<std::string>& notes) const
{
    const auto refused = [&](const SOutput& output, const std::string& reason) {
        notes.push_back(failure(output.file->Target(), reason));
        return false;
    };
    for (SOutput& output : outputs)
        if (const std::string reason = output.file->Sync(); !reason.empty()) return refused(output, reason);
    if (m_synced) m_synced();
    for (SOutput& output : outputs) {
        std::string reason = output.file->Check();
        if (reason.empty()) reason = mountPointRefusal(*output.file);
        if (!reason.empty()) return refused(output, reason);
    }
    const Platform::CStopSignalBlock held;
    for (SOutput& output : outputs)
        if (const std::string reason = output.file->Name(); !reason.empty()) return refused(output, reason);
    for (std::size_t i = 0; i + 1 < outputs.size(); ++i) {
        const Platform::CFileReplacement& file = *outputs[i].file;
        if (const std::string reason = outputs[i].old.keep(file.Folder(), file.TargetName(), file.Target());
            !reason.empty()) {
            refused(outputs[i], reason);
            removeHiddenNames(outputs, 0, notes);
            return false;
        }
    }
    if (m_named) m_named();
    return renameAll(outputs, notes);
}

// An old file that could have no second name leaves its path only right
// before the new file's rename.
bool COutputFiles::renameAll(std::vector<SOutput>& outputs, std::vector<std::string>& notes) const
{
    std::size_t renamed = 0;
    for (; renamed < outputs.size(); ++renamed) {
        SOutput& output = outputs[renamed];
        std::string reason = output.old.moveAside();
        if (reason.empty()) reason = output.file->Rename();
        if (!reason.empty()) {
            notes.push_back(failure(output.file->Target(), reason));
            break;
        }
        if (m_renamed) m_renamed(output.file->Target());
    }
    const bool done = renamed == outputs.size();
    // The paths changed: those renamed over, and one whose old file was
    // moved aside for a rename then refused.
    const std::size_t changed = !done && outputs[renamed].old.movedAside() ? renamed + 1 : renamed;
    if (!done) putOldFilesBack(outputs, changed, notes);
    // The old files of the outputs not renamed stay where they are.
    removeHiddenNames(outputs, done ? 0 : changed, notes);
    syncFolders(outputs);
    return done;
}

// The first `changed` outputs' paths get their old files back, the last
// first. A hidden name that cannot be renamed back stays, and is named.
void COutputFiles::putOldFilesBack(std::vector<SOutput>& outputs, std::size_t changed,
                                   std::vector<std::string>& notes) const
{
    for (std::size_t i = changed; i-- > 0;) {
        SOutput& output = outputs[i];
        if (const std::string reason = output.old.restore(output.file->InstalledDescriptor());
            !reason.empty()) {
            std::string note = m_tool + ": cannot put back " + output.file->Target().string() + ": " + reason;
            if (!output.old.hiddenPath().empty())
                note += "; its old contents are in " + output.old.hiddenPath().string();
            notes.push_back(note);
        }
    }
}

void COutputFiles::removeHiddenNames(std::vector<SOutput>& outputs, std::size_t from,
                                     std::vector<std::string>& notes) const
{
    for (std::size_t i = from; i < outputs.size(); ++i) {
        COldOutput& old = outputs[i].old;
        const std::string hidden = old.hiddenName();
        if (const std::string reason = old.forget(); !reason.empty())
            notes.push_back(m_tool + ": cannot remove " + old.inFolder(hidden).string() + ": " + reason);
    }
}

// Each folder once, however many outputs it holds: the one each output's
// new file went to, whose descriptor the outputs in it share.
void COutputFiles::syncFolders(const std::vector<SOutput>& outputs)
{
    std::vector<int> synced;
    for (const SOutput& output : outputs) {
        const int folder = output.file->Folder();
        if (std::find(synced.begin(), synced.end(), folder) != synced.end()) continue;
        synced.push_back(folder);
        output.file->SyncFolder();
    }
}

// The folder path's file goes in, opened now, as the output is added: the
// descriptor of the outputs added before in that very folder where there
// are some (the one just opened is closed), so that a folder takes one
// descriptor however many outputs go in it. Null, with the reason, where
// the folder cannot be opened.
std::shared_ptr<const CFileReplacement::CSharedFolder> COutputFiles::folderFor(const fs::path& path,
                                                                               std::string& failure)
{
    std::shared_ptr<const CFileReplacement::CSharedFolder> opened =
        CFileReplacement::CSharedFolder::Open(Platform::folderOf(path));
    if (!opened) {
        failure = std::strerror(errno);
        return nullptr;
    }
    struct stat status {};
    if (::fstat(opened->Descriptor(), &status) != 0) return opened;
    for (const SFolder& folder : m_folders)
        if (folder.device == status.st_dev && folder.inode == status.st_ino) return folder.opened;
    m_folders.push_back({status.st_dev, status.st_ino, opened});
    return opened;
}

std::string COutputFiles::failure(const fs::path& path, const std::string& reason) const
{
    return m_tool + ": cannot write " + path.string() + ": " + reason;
}

void COutputFiles::print(const std::vector<std::string>& notes)
{
    for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
}
