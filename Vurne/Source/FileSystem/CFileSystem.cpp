#include "FileSystem/CFileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "FileSystem/CPlainFile.h"
#include "FileSystem/CaseInsensitivePath.h"
#include "Platform/CFileReplacement.h"
#include "Platform/RegularFileReading.h"
#include "Platform/UserFolders.h"
#include "Platform/Viewer.h"
#include "Vurne/FileSystemFactory.h"

namespace Vurne {

namespace fs = std::filesystem;
using Platform::CFileReplacement;

namespace {

constexpr int kMountNoKey = -6;
constexpr int kMountAlreadyMounted = -2;
constexpr int kMountCannotOpen = -1;
constexpr uint32_t kArchiveKeyLength = 32;
constexpr size_t kCopyStep = 1 << 16;

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

bool isWebAddress(const std::string& text)
{
    if (!startsWithIgnoringCase(text, "http://") && !startsWithIgnoringCase(text, "https://")) return false;
    // One address: no spaces or control characters that could end it early.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

// The canonical form of a folder, or nothing when it does not exist.
std::optional<fs::path> canonicalFolder(const fs::path& folder)
{
    std::error_code error;
    fs::path canonical = fs::canonical(folder, error);
    if (error) return std::nullopt;
    return canonical;
}

bool isInside(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // the trailing empty element of "/a/b/"
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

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
// (made with the source's permissions when `to` is no file yet) and puts it
// in the destination's place: "" or the reason it failed. A copy that fails
// removes its new file.
std::string copyOver(const std::string& from, const fs::path& to)
{
    // Judged again on what is opened: a source swapped for a FIFO since it
    // was looked at is refused, never waited on.
    std::string opening;
    const int in = Platform::openRegularFileForReading(from, opening);
    if (in < 0) return opening == Platform::kNotARegularFile ? kSourceNotAFile : opening;
    struct stat status {};
    std::string failure;
    if (::fstat(in, &status) != 0) failure = std::strerror(errno);
    std::optional<CFileReplacement> replacement;
    if (failure.empty()) {
        replacement.emplace(to, status.st_mode & 0777);
        failure = replacement->CreationFailure();
    }
    if (failure.empty())
        failure = copyBytes(in, *replacement, static_cast<uint64_t>(std::max<off_t>(status.st_size, 0)));
    ::close(in);
    // The copy takes the destination's place only once it is whole and on the disk.
    return failure.empty() ? replacement->Commit() : failure;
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

// Copies `from` over `to`, unless `keepExisting` and something is there:
// "" or the reason the copy failed or was refused.
std::string copyFile(const std::string& from, const fs::path& to, bool keepExisting)
{
    if (std::string refusal = copyRefusal(from, to, keepExisting); !refusal.empty()) return refusal;
    return copyOver(from, to);
}

// Moves `from` to `to`, where nothing may be yet (like the system's move, it
// never overwrites): a rename, or on another disk a copy made as FileCopy
// makes it, after which the source goes. "" or the reason; the source is
// then kept, and nothing is left at `to`.
std::string moveFile(const std::string& from, const fs::path& to)
{
    if (std::string refusal = copyRefusal(from, to, true); !refusal.empty()) return refusal;
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return {};
    if (error != std::errc::cross_device_link) return error.message();
    if (std::string failure = copyOver(from, to); !failure.empty()) return failure;
    if (::unlink(from.c_str()) == 0) return {};
    // A source that cannot go stays the only copy: the file is not moved.
    const std::string failure = std::string("the source cannot be removed: ") + std::strerror(errno);
    ::unlink(to.c_str());
    return failure;
}

}  // namespace

IFileSystem* CreatePlainFileSystem()
{
    return new CFileSystem();
}

std::string CFileSystem::PlainPath(const char* path)
{
    return Platform::expandPathPlaceholders(path ? path : "");
}

int CFileSystem::Mount(const char* archive, const uint8_t* key, const uint32_t* keyLength)
{
    if (!key || !keyLength || *keyLength != kArchiveKeyLength) return kMountNoKey;
    if (!archive) return kMountCannotOpen;
    if (IsMounted(archive)) return kMountAlreadyMounted;
    // Patch archives are mounted under lower-cased names that the disk may spell otherwise.
    std::string path = PlainPath(archive);
    if (!isRegularFile(path))
        if (const std::optional<std::string> found = FindCaseInsensitivePath(path)) path = *found;

    ArchiveKey copy;
    std::copy(key, key + kArchiveKeyLength, copy.begin());
    int result = 0;
    std::unique_ptr<IMountedArchive> mounted = MountArchive(archive, path, copy, result);
    wipeArchiveKey(copy);
    if (!mounted) return -result;
    m_archives.push_back(std::move(mounted));
    return 0;
}

int CFileSystem::Unmount(const char* archive)
{
    if (!archive) return -1;
    for (auto it = m_archives.begin(); it != m_archives.end(); ++it) {
        if ((*it)->GetName() == archive) {
            m_archives.erase(it);
            return 0;
        }
    }
    return -1;
}

int CFileSystem::IsMounted(const char* archive)
{
    if (!archive) return 0;
    for (const auto& mounted : m_archives)
        if (mounted->GetName() == archive) return 1;
    return 0;
}

IFile* CFileSystem::OpenFromArchives(const std::string& path)
{
    for (auto it = m_archives.rbegin(); it != m_archives.rend(); ++it)
        if (IFile* file = (*it)->OpenEntry(path)) return file;
    return nullptr;
}

IFile* CFileSystem::Open(const char* path, int, int mode, int)
{
    if (!path || !*path) return nullptr;
    if (mode == 1) return CPlainFile::Open(PlainPath(path), 1);
    if (mode != 0) return nullptr;

    if (IFile* entry = OpenFromArchives(path)) return entry;
    const std::string plain = PlainPath(path);
    if (isRegularFile(plain)) return CPlainFile::Open(plain, 0);
    const std::optional<std::string> found = FindCaseInsensitivePath(plain);
    if (!found || !isRegularFile(*found)) return nullptr;
    return CPlainFile::Open(*found, 0);
}

int CFileSystem::CreateDirectory(const char* path)
{
    if (!path || !*path) return -1;
    const std::string plain = PlainPath(path);
    std::error_code error;
    fs::create_directories(plain, error);
    if (error) return -1;
    return fs::is_directory(plain, error) ? 0 : -1;
}

int CFileSystem::Delete(const char* path)
{
    if (!path) return 0;
    const std::string plain = PlainPath(path);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(plain, error);
    if (error || !fs::exists(status) || fs::is_directory(status)) return 0;
    return fs::remove(plain, error) && !error ? 1 : 0;
}

int CFileSystem::Move(const char* source, const char* destination)
{
    if (!source || !destination) return 0;
    const std::string failure = moveFile(PlainPath(source), PlainPath(destination));
    if (failure.empty()) return 1;
    std::fprintf(stderr, "cannot move %s to %s: %s\n", source, destination, failure.c_str());
    return 0;
}

int CFileSystem::Copy(const char* source, const char* destination, const int* failIfExists)
{
    if (!source || !destination) return 0;
    const std::string from = PlainPath(source);
    const fs::path to = PlainPath(destination);
    const std::string failure = copyFile(from, to, failIfExists && *failIfExists);
    if (failure.empty()) return 1;
    std::fprintf(stderr, "cannot copy %s to %s: %s\n", source, destination, failure.c_str());
    return 0;
}

int CFileSystem::GetFileTime(const char* path, int32_t record[8])
{
    if (!path || !record) return 0;
    struct stat status {};
    if (stat(PlainPath(path).c_str(), &status) != 0) return 0;
    std::tm local{};
    if (!localtime_r(&status.st_mtim.tv_sec, &local)) return 0;
    record[0] = local.tm_year + 1900;
    record[1] = local.tm_mon;
    record[2] = local.tm_wday;
    record[3] = local.tm_mday;
    record[4] = local.tm_hour;
    record[5] = local.tm_min;
    record[6] = local.tm_sec;
    record[7] = static_cast<int32_t>(status.st_mtim.tv_nsec / 1000000);
    return 1;
}

int CFileSystem::SystemCall(const char* text)
{
    if (!text || !*text) return -1;
    const std::string request = text;
    if (isWebAddress(request)) return Platform::openWithViewer(request) ? 0 : -1;

    // Only files and folders that exist inside the working folder or a save
    // folder (the user's application-data or temporary folder) are opened.
    const std::optional<fs::path> target = canonicalFolder(PlainPath(text));
    if (!target) return -1;
    std::error_code error;
    const std::optional<fs::path> allowed[] = {canonicalFolder(fs::current_path(error)),
                                               canonicalFolder(Platform::appDataFolder()),
                                               canonicalFolder(Platform::tempFolder())};
    for (const auto& folder : allowed)
        if (folder && isInside(*target, *folder)) return Platform::openWithViewer(target->string()) ? 0 : -1;
    return -1;
}

}  // namespace Vurne
