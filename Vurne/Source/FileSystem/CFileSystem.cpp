/*
 * Provides file access in which a mode 0 open looks in the mounted archives first and then on the
 * disk, while deleting, moving and copying work on the disk only. Disk names pass through
 * PlainPath, which expands placeholders; archive entries are looked up by the caller's name as
 * given. The archives sit in one list whose order decides which one wins when two hold the same
 * entry. Success is 0 for mounting, folder creation and SystemCall, but 1 for Delete, Move, Copy
 * and GetFileTime.
 */
#include "FileSystem/CFileSystem.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "FileSystem/CPlainFile.h"
#include "FileSystem/CaseInsensitivePath.h"
#include "FileSystem/FileTransfer.h"
#include "Platform/UserFolders.h"
#include "Platform/Viewer.h"
#include "Vurne/FileSystemFactory.h"

namespace Vurne {

namespace fs = std::filesystem;

namespace {

constexpr int kMountNoKey = -6;
constexpr int kMountAlreadyMounted = -2;
constexpr int kMountCannotOpen = -1;
constexpr uint32_t kArchiveKeyLength = 32;

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        // Only the text is lowered, so the prefix must be given in lower case.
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

// Compares whole path elements, not characters, so "/home/ab" is not inside "/home/a". Both paths
// must be canonical already, because ".." is not resolved here. A folder counts as inside itself.
bool isInside(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // the trailing empty element of "/a/b/"
        if (p == path.end() || *p != *f) return false;
    }
    return true;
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
    // The key is tested before the name, so a null archive with a missing key gives -6, not -1.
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
    // Wiped before the result is looked at, so the local copy of the key is cleared on failure
    // too.
    wipeArchiveKey(copy);
    // The sign of the reported code is flipped: a result of 4 is returned as -4.
    if (!mounted) return -result;
    m_archives.push_back(std::move(mounted));
    return 0;
}

int CFileSystem::Unmount(const char* archive)
{
    if (!archive) return -1;
    for (auto it = m_archives.begin(); it != m_archives.end(); ++it) {
        if ((*it)->GetName() == archive) {
            // Erasing invalidates the iterator, so the loop must be left at once.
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
    // Mount appends to the list and this search runs from its end, so an archive mounted later
    // hides equal entries of earlier ones.
    for (auto it = m_archives.rbegin(); it != m_archives.rend(); ++it)
        if (IFile* file = (*it)->OpenEntry(path)) return file;
    return nullptr;
}

IFile* CFileSystem::Open(const char* path, int, int mode, int)
{
    if (!path || !*path) return nullptr;
    // Mode 1 goes straight to the disk under the spelling given, with no archive or
    // case-insensitive lookup.
    if (mode == 1) return CPlainFile::Open(PlainPath(path), 1);
    if (mode != 0) return nullptr;

    if (IFile* entry = OpenFromArchives(path)) return entry;
    const std::string plain = PlainPath(path);
    // The exact spelling is tried first, so where "Data.txt" and "data.txt" both exist, the one
    // asked for is opened. The search that ignores case runs only when that fails, and its match
    // is tested again because it may be a folder.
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
    // For a folder that already exists this returns false without an error, so the return value is
    // ignored and the directory test below decides; an existing folder gives 0.
    fs::create_directories(plain, error);
    if (error) return -1;
    return fs::is_directory(plain, error) ? 0 : -1;
}

int CFileSystem::Delete(const char* path)
{
    if (!path) return 0;
    const std::string plain = PlainPath(path);
    std::error_code error;
    // symlink_status does not follow links, so a link to a folder is not refused as a folder: the
    // link itself is removed and its target stays. A missing file gives 0, like any other failure.
    const fs::file_status status = fs::symlink_status(plain, error);
    if (error || !fs::exists(status) || fs::is_directory(status)) return 0;
    return fs::remove(plain, error) && !error ? 1 : 0;
}

int CFileSystem::Move(const char* source, const char* destination)
{
    if (!source || !destination) return 0;
    const std::string failure = FileTransfer::moveFile(PlainPath(source), PlainPath(destination));
    if (failure.empty()) return 1;
    std::fprintf(stderr, "cannot move %s to %s: %s\n", source, destination, failure.c_str());
    return 0;
}

int CFileSystem::Copy(const char* source, const char* destination, const int* failIfExists)
{
    if (!source || !destination) return 0;
    const std::string from = PlainPath(source);
    const fs::path to = PlainPath(destination);
    // A null failIfExists counts as 0, so the caller has to ask for the failure explicitly.
    const std::string failure = FileTransfer::copyFile(from, to, failIfExists && *failIfExists);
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
    // The month stays 0..11 as in struct tm, while the year is made a full one: March 2024 is
    // stored as 2024 and 2.
    record[1] = local.tm_mon;
    record[2] = local.tm_wday;
    record[3] = local.tm_mday;
    record[4] = local.tm_hour;
    record[5] = local.tm_min;
    record[6] = local.tm_sec;
    // Whole milliseconds within the second: 123,456,789 nanoseconds give 123.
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
    // Links and ".." are resolved by now, so a link in an allowed folder that points elsewhere is
    // judged by where it leads. A target that does not exist has no canonical form and is refused.
    if (!target) return -1;
    std::error_code error;
    const std::optional<fs::path> allowed[] = {canonicalFolder(fs::current_path(error)),
                                               canonicalFolder(Platform::appDataFolder()),
                                               canonicalFolder(Platform::tempFolder())};
    // A folder without a canonical form, such as a save folder not made yet, is skipped instead of
    // matched.
    for (const auto& folder : allowed)
        if (folder && isInside(*target, *folder)) return Platform::openWithViewer(target->string()) ? 0 : -1;
    return -1;
}

}  // namespace Vurne
