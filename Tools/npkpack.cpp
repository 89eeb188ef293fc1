// npkpack: packs a folder into an ".npk" archive, lists an archive and
// extracts it again, reading through the engine's own archive reader.
//
//   npkpack [--key HEX | --key-file FILE] pack ARCHIVE FOLDER
//   npkpack [--key HEX | --key-file FILE] list ARCHIVE
//   npkpack [--key HEX | --key-file FILE] extract ARCHIVE FOLDER
//
// The key is --key, or the 64 hexadecimal digits in --key-file (which keeps
// it off the command line, where every user of the machine can read it),
// else the VASKEL_ARCHIVE_KEY setting, else the development key. Stored
// names are the folder-relative paths with "/" separators and lower-case
// ASCII letters. The key is never printed.
//
// Packed archives carry checksums on their index and on every block, so that
// extracting (or the game) finds any damage instead of handing out changed
// bytes; archives of the older, unchecked version are still read. Extracting
// writes nothing through a symbolic link found in the target folder; a
// damaged or refused entry is named and the exit status is 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/CCheckedOutput.h"
#include "Platform/CFileReplacement.h"
#include "Platform/ToolSignals.h"
#include "ToolHelp.h"
#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/ArchiveReader.h"
#include "Vurne/Archive/CArchiveList.h"
#include "Vurne/Archive/CArchiveWriter.h"

namespace fs = std::filesystem;
using namespace Vurne;
using Platform::CCheckedOutput;
using Platform::CFileReplacement;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void printUsage(std::FILE* out)
{
    std::fprintf(out,
                 "usage: npkpack [--key HEX | --key-file FILE] pack ARCHIVE FOLDER\n"
                 "       npkpack [--key HEX | --key-file FILE] list ARCHIVE\n"
                 "       npkpack [--key HEX | --key-file FILE] extract ARCHIVE FOLDER\n"
                 "The key (64 hexadecimal digits) is --key, or read from --key-file,\n"
                 "else %s, else the development key.\n",
                 kArchiveKeySetting);
}

int usage()
{
    printUsage(stderr);
    return kExitUsage;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "npkpack: %s\n", message.c_str());
    return kExitFailure;
}

// Archive names are outside input: control bytes are shown escaped.
std::string printable(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

const char* describeResult(int result)
{
    switch (result) {
        case kArchiveCannotOpen:
            return "cannot be opened";
        case kArchiveNotReadable:
            return "is not a readable archive (damaged, or packed with another key)";
        case kArchiveStopped:
            return "is closed";
        case kArchiveOutOfRange:
            return "has a position or block out of range";
        case kArchiveReadFailed:
            return "cannot be read (the file is cut short or a read failed)";
        case kArchiveBadBlock:
            return "has a damaged block (its contents do not decode or do not match their checksum)";
        case kArchiveBufferTooSmall:
            return "is too large to hold in memory";
        default:
            return "cannot be read";
    }
}

std::string storedNameOf(const fs::path& relative)
{
    std::string name = relative.generic_string();
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

int pack(const ArchiveKey& key, const std::string& archive, const std::string& folder)
{
    std::error_code failure;
    if (!fs::is_directory(folder, failure)) return fail(folder + " is not a folder");
    // The archive may be written inside the folder it packs; it is never packed into itself.
    const fs::path archivePath = fs::absolute(archive).lexically_normal();

    std::map<std::string, fs::path> files;
    for (fs::recursive_directory_iterator it(folder, failure), end; it != end; it.increment(failure)) {
        if (failure) break;
        if (!it->is_regular_file(failure)) continue;
        const fs::path absolute = fs::absolute(it->path()).lexically_normal();
        if (absolute == archivePath) continue;
        const std::string name = storedNameOf(it->path().lexically_relative(folder));
        const auto inserted = files.emplace(name, it->path());
        if (!inserted.second)
            return fail("two files would be stored as " + printable(name) + ": " +
                        inserted.first->second.string() + " and " + it->path().string());
    }
    if (failure) return fail("cannot list " + folder + ": " + failure.message());

    CArchiveWriter writer(key);
    std::string error;
    for (const auto& [name, path] : files)
        if (!writer.addFile(name, path.string(), error)) return fail(error);
    if (!writer.write(archive, error)) return fail(error);
    return 0;
}

int mountForReading(CArchiveList& list, const ArchiveKey& key, const std::string& archive)
{
    const int result = list.mountArchive(archive, key);
    if (result != kArchiveOk) fail(archive + " " + describeResult(result));
    return result;
}

int list(const ArchiveKey& key, const std::string& archive)
{
    CArchiveList archives;
    if (mountForReading(archives, key, archive) != kArchiveOk) return kExitFailure;
    for (const SArchiveEntry& entry : archives.archives().front()->entries)
        std::printf("%10u %-6s %s\n", entry.size, entry.flag ? "whole" : "blocks",
                    printable(std::string(entry.name)).c_str());
    return 0;
}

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

// The descriptor a test holds each entry at (NPKPACK_TEST_HOLD), -1 in an
// ordinary run.
int g_testHold = -1;

// Reads NPKPACK_TEST_HOLD into g_testHold: false when it is set but names no
// descriptor number.
bool readTestHold()
{
    const char* setting = std::getenv("NPKPACK_TEST_HOLD");
    if (!setting) return true;
    char* end = nullptr;
    errno = 0;
    const long descriptor = std::strtol(setting, &end, 10);
    if (errno != 0 || end == setting || *end != '\0' || descriptor < 0 || descriptor > INT_MAX) return false;
    g_testHold = static_cast<int>(descriptor);
    return true;
}

// Where a test asked for it, pauses between an entry's new file coming out
// whole and on the disk and the replacement's last look at the target: one byte is written
// to the test's descriptor and one read back, so that the test acts at that
// very moment (a link planted at the target), however the two processes
// are scheduled.
void holdForTest()
{
    if (g_testHold < 0) return;
    char byte = 0;
    if (::write(g_testHold, &byte, 1) == 1) (void)!::read(g_testHold, &byte, 1);
}

// Copies the entry into the new file of a replacement of its target, made
// in the folder open at `entryFolder`, and puts it in the target's place
// once it has come out whole: "" or the line that says why the file was not
// written; `result` gets the archive's answer. A symbolic link at the
// target, there from the start or planted up to the replacement's last look
// before its rename, is refused, never replaced nor read through.
std::string writeEntry(const std::shared_ptr<SArchive>& archive, const SArchiveEntry& entry, int entryFolder,
                       const fs::path& target, int& result)
{
    result = kArchiveOk;
    CFileReplacement replacement(entryFolder, target, {.refusesSymbolicLink = true});
    std::string reason;
    if (std::FILE* stream = replacement.OpenStream(reason)) {
        CCheckedOutput out(stream);
        result = copyEntry(archive, entry, out);
        reason = out.Close();
        if (result != kArchiveOk) return {};  // the new file goes with the replacement
        // Commit's steps one by one, for the test's pause before the last look.
        if (reason.empty()) reason = replacement.Sync();
        if (reason.empty()) {
            holdForTest();
            reason = replacement.Check();
        }
        if (reason.empty()) reason = replacement.Install();
    }
    if (reason.empty()) return {};
    if (replacement.RefusedSymbolicLink()) return linkRefusal(std::string(entry.name), target);
    return writeRefusal(target, reason);
}

// Extracts one entry whose name is safe under the folder open at `root`:
// "" or the line that says why it was not.
std::string extractEntry(const std::shared_ptr<SArchive>& archive, const SArchiveEntry& entry, int root,
                         const fs::path& folder)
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

// Each entry is written beside its target first and takes the target's name
// only once it has come out whole, so a damaged entry leaves no half file and
// never replaces a file already there; nothing else in the folder is touched,
// and nothing outside it: the folder is opened once and every entry's way
// walked from it.
int extract(const ArchiveKey& key, const std::string& archive, const std::string& folder)
{
    if (!readTestHold()) return fail("NPKPACK_TEST_HOLD does not name a descriptor");
    CArchiveList archives;
    if (mountForReading(archives, key, archive) != kArchiveOk) return kExitFailure;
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

// The key text of a key file: its first line, without the line end and the
// blanks around it. The bytes read are wiped once taken.
bool readKeyFile(const char* path, std::string& keyText)
{
    constexpr std::size_t kLongestKeyFile = 4096;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string bytes(kLongestKeyFile, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::size_t count = static_cast<std::size_t>(in.gcount());
    const std::string_view text(bytes.data(), count);
    const std::size_t lineEnd = std::min(text.find_first_of("\r\n"), text.size());
    const std::string_view line = text.substr(0, lineEnd);
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t");
    keyText =
        first == std::string_view::npos ? std::string() : std::string(line.substr(first, last - first + 1));
    wipeArchiveKey(bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // A write past the file size limit (ulimit -f) then fails with "File too
    // large", which is named and undoes the archive's new file, instead of
    // killing the packer; a stop signal (Ctrl+C) ends it without litter.
    Platform::InstallToolSignals();
    if (ToolHelp::isHelpRequest(argc, argv)) {
        printUsage(stdout);
        return 0;
    }
    std::vector<std::string> arguments;
    std::string keyText;
    const char* keyOption = nullptr;  // the option that gave the key, if one did
    for (int i = 1; i < argc; ++i) {
        const bool keyArgument = std::strcmp(argv[i], "--key") == 0;
        const bool keyFileArgument = std::strcmp(argv[i], "--key-file") == 0;
        if (keyArgument || keyFileArgument) {
            if (i + 1 >= argc || keyOption) return usage();
            keyOption = argv[i];
            if (keyArgument) {
                keyText = argv[++i];
            } else if (!readKeyFile(argv[++i], keyText)) {
                return fail("cannot read the key file " + std::string(argv[i]));
            }
        } else {
            arguments.push_back(argv[i]);
        }
    }
    if (arguments.empty()) return usage();

    ArchiveKey key{};
    std::string error;
    if (keyOption) {
        const bool parsed = parseArchiveKey(keyText, key);
        wipeArchiveKey(keyText.data(), keyText.size());
        if (!parsed) return fail(std::string(keyOption) + " does not give 64 hexadecimal digits");
    } else if (!resolveArchiveKey(key, error)) {
        return fail(error);
    }
    useAesInstructions = cpuReportsAesInstructions();

    const std::string& command = arguments[0];
    int status = kExitUsage;
    if (command == "pack" && arguments.size() == 3)
        status = pack(key, arguments[1], arguments[2]);
    else if (command == "list" && arguments.size() == 2)
        status = list(key, arguments[1]);
    else if (command == "extract" && arguments.size() == 3)
        status = extract(key, arguments[1], arguments[2]);
    else
        status = usage();
    wipeArchiveKey(key);
    return status;
}
