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
constexpr const char* kSourceChangedWhileMoved = "the source changed while it was moved";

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

// The source opened for reading, or -1 with why in `failure`. Judged again
// on what is opened: a source swapped for a FIFO since it was looked at is
// refused, never waited on.
int openSource(const std::string& from, std::string& failure)
{
    const int in = Platform::openRegularFileForReading(from, failure);
    if (in < 0 && failure == Platform::kNotARegularFile) failure = kSourceNotAFile;
    return in;
}

// Copies the bytes of the source open at `in` into the new file of a
// replacement of `to` (made with the source's permissions when `to` is no
// file yet, or, for a move, `carriesGrants`, given all the source grants,
// as a replacement takes the old file's: its group and owner where the
// process may give them, its bits whatever the umask, its access list and
// its attributes of the user namespace) and puts it in the destination's
// place, or, with `keepExisting`, at the destination's name only while it
// is free: "" or the reason it failed. A copy that fails removes its new
// file; one that succeeded stays in `replacement`, which can take it back.
// A second name that could not be removed beside the copy is named on
// standard error.
std::string copyOver(int in, const fs::path& to, bool keepExisting, bool carriesGrants,
                     const Underway& underway, std::optional<CFileReplacement>& replacement)
{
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

// Whether the file open at `in` is the one `held` holds, or was opened
// through the symbolic link `held` holds.
bool isOpenedThrough(int in, int held)
{
    struct stat opened {
    }, named{};
    if (::fstat(in, &opened) != 0 || ::fstat(held, &named) != 0) return false;
    return S_ISLNK(named.st_mode) || (named.st_dev == opened.st_dev && named.st_ino == opened.st_ino);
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

// What a removal of a name of a held file (HeldFileRemoval.h) in the folder
// `folder` answers: "" once removed; else `notHeld` where the name holds
// another file or nothing, with where another file found there is kept
// where it could not be given the name back, or `refused` and the system's
// reason.
std::string failureOf(const Platform::SHeldRemoval& removal, const fs::path& folder,
                      const std::string& notHeld, const std::string& refused)
{
    const std::string keptAs = removal.keptAs.empty() ? "" : (folder / removal.keptAs).string();
    switch (removal.outcome) {
        case Platform::EHeldRemoval::Removed:
            return {};
        case Platform::EHeldRemoval::NotHeld:
            return notHeld;
        case Platform::EHeldRemoval::LeftAside:
            return notHeld + "; another file found there is in " + keptAs;
        case Platform::EHeldRemoval::Refused:
            break;
    }
    const std::string failure = refused + std::strerror(removal.error);
    return keptAs.empty() ? failure : failure + "; the file is in " + keptAs;
}

// Takes the source away once its file is also at `to`, only while the
// source's name still holds what `held` holds (the file copied, or the
// symbolic link itself that the source is): "" or why it could not go, in
// which case the copy at `to` goes instead, since a source that stays is
// the only copy and the file is not moved. A file that another process put
// at the source's name meanwhile (an editor that saved it) is theirs, and
// stays; the source then changed while it was moved. `withdraw` takes the
// copy back only while `to` still holds it, and answers why not otherwise:
// a file someone else put there meanwhile is theirs, and is left, as the
// answer says.
std::string removeSource(const std::string& from, int held, const std::function<std::string()>& withdraw)
{
    const fs::path folderPath = Platform::folderOf(from);
    Platform::SHeldRemoval removal{Platform::EHeldRemoval::Refused, 0, {}};
    if (const int folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); folder < 0) {
        removal.error = errno;
    } else {
        removal = Platform::removeNameOfHeldFile(folder, fs::path(from).filename().string(), held);
        ::close(folder);
    }
    std::string failure =
        failureOf(removal, folderPath, kSourceChangedWhileMoved, "the source cannot be removed: ");
    if (failure.empty()) return {};
    if (const std::string kept = withdraw(); !kept.empty())
        failure += "; the copy is left at the destination: " + kept;
    return failure;
}

// Removes the name `to` in the folder open at `folder` only while it holds
// the file open at `linked` (a second name of it made here): "" or why it
// was left.
std::string removeLink(int folder, const fs::path& to, int linked)
{
    return failureOf(Platform::removeNameOfHeldFile(folder, to.filename().string(), linked),
                     Platform::folderOf(to), "the destination no longer holds the source's file", "");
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
        answer = removeSource(from, source, [&] { return removeLink(folder, to, source); });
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
    std::string failure;
    const int in = openSource(from, failure);
    if (in < 0) return failure;
    std::optional<CFileReplacement> copy;
    failure = copyOver(in, to, keepExisting, false, underway, copy);
    ::close(in);
    return failure;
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
    // What the source's name holds as the move starts, a symbolic link
    // itself, is held until the source goes: it must be the file copied,
    // or the link it was opened through.
    const int held = ::open(from.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) return std::strerror(errno);
    std::string failure;
    const int in = openSource(from, failure);
    if (in >= 0 && !isOpenedThrough(in, held)) failure = kSourceChangedWhileMoved;
    std::optional<CFileReplacement> copy;
    if (failure.empty()) failure = copyOver(in, to, true, true, oneDisk ? Underway{} : underway, copy);
    if (in >= 0) ::close(in);
    if (failure.empty()) {
        if (copied) copied();
        failure = removeSource(from, held, [&] { return copy->Withdraw(); });
    }
    ::close(held);
    return failure;
}

}  // namespace Vurne::FileTransfer
