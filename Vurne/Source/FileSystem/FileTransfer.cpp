#include "FileSystem/FileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "Platform/CFileReplacement.h"
#include "Platform/FolderNames.h"
#include "Platform/HeldFileRemoval.h"
#include "Platform/RegularFileReading.h"

namespace Vurne::FileTransfer {

namespace fs = std::filesystem;
using Platform::CFileReplacement;

namespace {

constexpr size_t kCopyStep = 1 << 16;

constexpr const char* kSourceChanged = "the source changed while it was copied";

// Reads up to `count` bytes: the number read (0 at the end), or -1 with errno.
ssize_t readSome(int in, char* buffer, size_t count)
{
    for (;;) {
        const ssize_t got = ::read(in, buffer, count);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// Copies exactly `size` bytes, the size the source reported when the copy
// started: a source that ends sooner or goes on past it (one that changes
// meanwhile, or a system file that reports no size and never ends) is
// refused, so that a copy never runs unbounded nor passes a part for the
// whole. "" or the reason it failed.
std::string copyBytes(int in, CFileReplacement& out, uint64_t size)
{
    std::vector<char> buffer(kCopyStep);
    for (uint64_t copied = 0;;) {
        const ssize_t got = readSome(in, buffer.data(), buffer.size());
        if (got < 0) return std::strerror(errno);
        if (got == 0) return copied == size ? "" : kSourceChanged;
        if (static_cast<uint64_t>(got) > size - copied) return kSourceChanged;
        if (std::string failure = out.Write(buffer.data(), static_cast<size_t>(got)); !failure.empty())
            return failure;
        copied += static_cast<uint64_t>(got);
    }
}

constexpr const char* kSourceNotAFile = "the source is not a file";

// Why a copy cannot read `from`, "" when it can: only a regular file is
// copied, as it is the only kind whose size says where it ends.
std::string sourceRefusal(const std::string& from)
{
    std::error_code error;
    const fs::file_status status = fs::status(from, error);
    if (status.type() == fs::file_type::not_found) return "the source does not exist";
    if (error) return error.message();
    return fs::is_regular_file(status) ? "" : kSourceNotAFile;
}

// Copies the bytes of `from` into the new file of a replacement of `to`
// (made with the source's permissions when `to` is no file yet, or, for a
// move, `carriesGrants`, given all the source grants, as a replacement
// takes the old file's: its group and owner where the process may give
// them, its bits whatever the umask, its access list and its attributes of
// the user namespace; the source stays open until then) and puts it
// in the destination's place, or, with `keepExisting`, at the destination's
// name only while it is free: "" or the reason it failed. A copy that fails
// removes its new file; one that succeeded stays in `replacement`, which can
// take it back. A second name that could not be removed beside the copy is
// named on standard error.
std::string copyOver(const std::string& from, const fs::path& to, bool keepExisting, bool carriesGrants,
                     const Underway& underway, std::optional<CFileReplacement>& replacement)
{
    // Judged again on what is opened: a source swapped for a FIFO since it
    // was looked at is refused, never waited on.
    std::string opening;
    const int in = Platform::openRegularFileForReading(from, opening);
    if (in < 0) return opening == Platform::kNotARegularFile ? kSourceNotAFile : opening;
    struct stat status {};
    std::string failure;
    if (::fstat(in, &status) != 0) failure = std::strerror(errno);
    if (failure.empty()) {
        replacement.emplace(
            to, CFileReplacement::SOptions{.permissions = status.st_mode & 0777,
                                           .existing = keepExisting ? CFileReplacement::EExisting::Keep
                                                                    : CFileReplacement::EExisting::Replace,
                                           .grantsOf = carriesGrants ? in : -1});
        failure = replacement->CreationFailure();
        if (underway) replacement->SetCheckedHook(underway);
    }
    if (failure.empty())
        failure = copyBytes(in, *replacement, static_cast<uint64_t>(std::max<off_t>(status.st_size, 0)));
    // The copy takes the destination's place only once it is whole and on the disk.
    if (failure.empty()) failure = replacement->Commit();
    ::close(in);
    if (!failure.empty()) return failure;
    if (!replacement->LeftBehind().empty())
        std::fprintf(stderr, "vurne: cannot remove %s\n", replacement->LeftBehind().c_str());
    return failure;
}

// Why `from` may not be copied to `to` (nor moved there), "" when it may:
// with `keepExisting`, anything at `to` is kept.
std::string copyRefusal(const std::string& from, const fs::path& to, bool keepExisting)
{
    std::error_code error;
    if (keepExisting && fs::exists(fs::symlink_status(to, error))) return to.string() + " exists";
    if (std::string refusal = sourceRefusal(from); !refusal.empty()) return refusal;
    if (fs::equivalent(from, to, error)) return "the source and the destination are the same file";
    return {};
}

// The same file system holds `from` and `to`'s folder, so a rename can move
// one to the other; where either cannot be looked at, the rename tries.
bool isOnOneDisk(const std::string& from, const fs::path& to)
{
    struct stat source {
    }, destination{};
    if (::stat(from.c_str(), &source) != 0 || ::stat(Platform::folderOf(to).c_str(), &destination) != 0)
        return true;
    return source.st_dev == destination.st_dev;
}

// Takes the source away once its file is also at `to`: "" or why it could
// not go, in which case the copy at `to` goes instead, since a source that
// stays is the only copy and the file is not moved. `withdraw` takes the
// copy back only while `to` still holds it, and answers why not otherwise:
// a file someone else put there meanwhile is theirs, and is left, as the
// answer says.
std::string removeSource(const std::string& from, const std::function<std::string()>& withdraw)
{
    if (::unlink(from.c_str()) == 0) return {};
    std::string failure = std::string("the source cannot be removed: ") + std::strerror(errno);
    if (const std::string kept = withdraw(); !kept.empty())
        failure += "; the copy is left at the destination: " + kept;
    return failure;
}

// Removes the name in the folder open at `folder` only while it holds the
// file open at `linked` (a second name of it made here): "" or why it was
// left.
std::string removeLink(int folder, const std::string& name, int linked)
{
    switch (Platform::removeNameOfHeldFile(folder, name, linked)) {
        case Platform::EHeldRemoval::Removed:
            return {};
        case Platform::EHeldRemoval::NotHeld:
            return "the destination no longer holds the source's file";
        case Platform::EHeldRemoval::Refused:
            break;
    }
    return std::strerror(errno);
}

// Why `to` could not be given: it exists, or the reason; nothing where the
// two names lie on different disks.
std::optional<std::string> nameRefusal(int error, const fs::path& to)
{
    if (error == EEXIST) return to.string() + " exists";
    if (error == EXDEV) return std::nullopt;
    return std::strerror(error);
}

// Gives `from`'s file the name `to` where that name is free, and takes it
// from `from`: a rename that refuses to replace, or on a file system that has
// none, a link (which never replaces either) and the old name's removal.
// "" or the reason; nothing where the two lie on different disks. The
// destination is named in its folder, opened once. The source's file is
// held open while it has the second name, so that the name is taken back
// only while it holds that very file.
std::optional<std::string> renameWithoutReplacing(const std::string& from, const fs::path& to)
{
    const int folder = ::open(Platform::folderOf(to).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return std::strerror(errno);
    const std::string name = to.filename().string();
    std::optional<std::string> answer;
    int source = -1;
    if (::renameat2(AT_FDCWD, from.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
        answer = "";
    else if (!Platform::isRenameFlagUnsupported(errno))
        answer = nameRefusal(errno, to);
    else if (source = ::open(from.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); source < 0)
        answer = std::strerror(errno);
    else if (::linkat(AT_FDCWD, from.c_str(), folder, name.c_str(), 0) == 0)
        answer = removeSource(from, [&] { return removeLink(folder, name, source); });
    else if (errno == EEXIST || errno == EXDEV)
        answer = nameRefusal(errno, to);
    else
        answer = std::string("the file system can neither rename nor link without replacing: ") +
                 std::strerror(errno);
    if (source >= 0) ::close(source);
    ::close(folder);
    return answer;
}

}  // namespace

std::string copyFile(const std::string& from, const fs::path& to, bool keepExisting, const Underway& underway)
{
    if (std::string refusal = copyRefusal(from, to, keepExisting); !refusal.empty()) return refusal;
    std::optional<CFileReplacement> copy;
    return copyOver(from, to, keepExisting, false, underway, copy);
}

std::string moveFile(const std::string& from, const fs::path& to, const Underway& underway,
                     const Underway& copied)
{
    if (std::string refusal = copyRefusal(from, to, true); !refusal.empty()) return refusal;
    const bool oneDisk = isOnOneDisk(from, to);
    if (oneDisk) {
        if (underway) underway();
        if (std::optional<std::string> failure = renameWithoutReplacing(from, to)) return *failure;
    }
    std::optional<CFileReplacement> copy;
    if (std::string failure = copyOver(from, to, true, true, oneDisk ? Underway{} : underway, copy);
        !failure.empty())
        return failure;
    if (copied) copied();
    return removeSource(from, [&] { return copy->Withdraw(); });
}

}  // namespace Vurne::FileTransfer
