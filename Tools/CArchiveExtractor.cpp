#include "CArchiveExtractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "NpkpackMessages.h"
#include "Platform/CCheckedOutput.h"
#include "Platform/CFileReplacement.h"
#include "Vurne/Archive/CArchiveList.h"

namespace fs = std::filesystem;
using namespace Vurne;
using NpkpackMessages::describeResult;
using NpkpackMessages::fail;
using NpkpackMessages::printable;
using Platform::CCheckedOutput;
using Platform::CFileReplacement;

namespace {

// A stored name becomes a path under the output folder only when it cannot
// leave it: relative, and no empty, "." or ".." part.
bool isSafeRelativePath(const std::string& name)
{
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// A whole entry is a single block: it is read in one piece.
int readWholeEntry(const std::shared_ptr<SArchive>& archive, const SArchiveEntry& entry,
                   SArchiveHandle* handle, CCheckedOutput& out)
{
    // The size comes from the archive: only a size that the block records back up sizes the buffer.
    std::vector<uint8_t> contents;
    try {
        contents.assign(entry.size, 0);
    } catch (const std::bad_alloc&) {
        return kArchiveBufferTooSmall;
    }
    const int result =
        readArchiveEntryWhole(archive.get(), &entry, &handle->file, contents.data(), entry.size);
    if (result == kArchiveOk) out.Write(contents.data(), contents.size());
    return result;
}

// An entry in blocks is copied in steps, so that even a very large one never
// sits whole in memory.
int streamEntry(SArchiveHandle* handle, const SArchiveEntry& entry, CCheckedOutput& out)
{
    constexpr uint32_t kStep = 1u << 20;
    std::vector<uint8_t> step(std::min(kStep, entry.size));
    int result = seekArchiveEntry(handle, 0, kArchiveSeekStart);
    while (result == kArchiveOk && !out.Failed() && handle->position < entry.size) {
        const int64_t before = handle->position;
        const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(kStep, entry.size - before));
        result = readArchiveEntry(handle, step.data(), wanted);
        // The reader delivers what the blocks hold; an entry whose blocks are short is damaged.
        if (result == kArchiveOk && handle->position != before + wanted) result = kArchiveBadBlock;
        if (result == kArchiveOk) out.Write(step.data(), wanted);
    }
    return result;
}

int copyEntry(const std::shared_ptr<SArchive>& archive, const SArchiveEntry& entry, CCheckedOutput& out)
{
    if (!archiveEntrySizeIsBacked(entry)) return kArchiveBadBlock;
    SArchiveHandle* handle = nullptr;
    int result = openArchiveEntry(archive, entry, &handle);
    if (result != kArchiveOk) return result;
    if (entry.flag != 0)
        result = readWholeEntry(archive, entry, handle, out);
    else if (entry.size > 0)
        result = streamEntry(handle, entry, out);
    closeArchiveEntry(handle);
    return result;
}

// True when the name in the folder open at `folder` is a symbolic link.
bool isSymbolicLink(int folder, const char* name)
{
    struct stat status {};
    return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// The line that skips an entry whose way leads through a symbolic link:
// writing goes through none, as a link planted in the target folder could
// send an entry anywhere.
std::string linkRefusal(const std::string& name, const fs::path& link)
{
    return "skipped " + printable(name) + ": " + printable(link.string()) +
           " is a symbolic link, which extracting does not follow";
}

std::string writeRefusal(const fs::path& target, const std::string& reason)
{
    return "cannot write " + printable(target.string()) + ": " + printable(reason);
}

// The folder `name` in the one open at `at`, never through a link: for
// reading where the process may (so the new file's folder can be synced),
// else only as a place, as a folder it may enter but not list allows.
int openFolderAt(int at, const char* name)
{
    constexpr int kFolderFlags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int descriptor = ::openat(at, name, O_RDONLY | kFolderFlags);
    if (descriptor >= 0 || errno != EACCES) return descriptor;
    return ::openat(at, name, O_PATH | kFolderFlags);
}

// The folder an entry goes in, walked to from the extraction's folder (open
// at `root`, shown as `folder`) one part at a time, each opened without
// following a link and made where it is missing: its descriptor, or -1 with
// the line that says why not. Walking from descriptors, never by the path
// again, a link planted on the way at any moment is found, not followed.
int openEntryFolder(int root, const fs::path& folder, const std::string& name, std::string& refusal)
{
    int at = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    if (at < 0) refusal = writeRefusal(folder / name, std::strerror(errno));
    fs::path shown = folder;
    for (const fs::path& part : fs::path(name).parent_path()) {
        if (at < 0) break;
        shown /= part;
        int next = openFolderAt(at, part.c_str());
        if (next < 0 && errno == ENOENT && (::mkdirat(at, part.c_str(), 0777) == 0 || errno == EEXIST))
            next = openFolderAt(at, part.c_str());
        if (next < 0) {
            const int error = errno;
            refusal = isSymbolicLink(at, part.c_str()) ? linkRefusal(name, shown)
                                                       : writeRefusal(folder / name, std::strerror(error));
        }
        ::close(at);
        at = next;
    }
    return at;
}

}  // namespace

// Copies the entry into the new file of a replacement of its target, made
// in the folder open at `entryFolder`, and puts it in the target's place
// once it has come out whole: "" or the line that says why the file was not
// written; `result` gets the archive's answer. A symbolic link at the
// target, there from the start or planted up to the replacement's last look
// before its rename, is refused, never replaced nor read through.
std::string CArchiveExtractor::writeEntry(const std::shared_ptr<SArchive>& archive,
                                          const SArchiveEntry& entry, int entryFolder, const fs::path& target,
                                          int& result) const
{
    result = kArchiveOk;
    CFileReplacement replacement(entryFolder, target, {.refusesSymbolicLink = true});
    if (m_hooks.entrySynced) replacement.SetSyncedHook([&] { m_hooks.entrySynced(target); });
    std::string reason;
    if (std::FILE* stream = replacement.OpenStream(reason)) {
        CCheckedOutput out(stream);
        result = copyEntry(archive, entry, out);
        reason = out.Close();
        if (result != kArchiveOk) return {};  // the new file goes with the replacement
        if (reason.empty()) reason = replacement.Commit();
    }
    if (reason.empty()) return {};
    if (replacement.RefusedSymbolicLink()) return linkRefusal(std::string(entry.name), target);
    return writeRefusal(target, reason);
}

// Extracts one entry whose name is safe under the folder open at `root`:
// "" or the line that says why it was not.
std::string CArchiveExtractor::extractEntry(const std::shared_ptr<SArchive>& archive,
                                            const SArchiveEntry& entry, int root,
                                            const fs::path& folder) const
{
    const std::string name(entry.name);
    const fs::path target = folder / name;
    std::string refusal;
    const int entryFolder = openEntryFolder(root, folder, name, refusal);
    if (entryFolder < 0) return refusal;
    int result = kArchiveOk;
    refusal = writeEntry(archive, entry, entryFolder, target, result);
    ::close(entryFolder);
    if (result != kArchiveOk) return "skipped " + printable(name) + ": the entry " + describeResult(result);
    return refusal;
}

int CArchiveExtractor::extract(const ArchiveKey& key, const std::string& archive,
                               const std::string& folder) const
{
    CArchiveList archives;
    if (NpkpackMessages::mountForReading(archives, key, archive) != kArchiveOk)
        return NpkpackMessages::kExitFailure;
    const std::shared_ptr<SArchive> mounted = archives.archives().front();
    std::error_code made;
    fs::create_directories(folder, made);
    const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return fail(writeRefusal(folder, std::strerror(errno)));
    int status = 0;
    for (const SArchiveEntry& entry : mounted->entries) {
        const std::string name(entry.name);
        if (!isSafeRelativePath(name)) {
            status = fail("skipped " + printable(name) + ": not a relative path inside the folder");
            continue;
        }
        if (const std::string refusal = extractEntry(mounted, entry, root, folder); !refusal.empty())
            status = fail(refusal);
    }
    ::close(root);
    return status;
}
