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
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "CArchiveExtractor.h"
#include "NpkpackMessages.h"
#include "Platform/ToolSignals.h"
#include "ToolHelp.h"
#include "Vurne/Archive/Aes.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/Archive/ArchiveReader.h"
#include "Vurne/Archive/CArchiveList.h"
#include "Vurne/Archive/CArchiveWriter.h"

namespace fs = std::filesystem;
using namespace Vurne;
using NpkpackMessages::fail;
using NpkpackMessages::mountForReading;
using NpkpackMessages::printable;

namespace {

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

int list(const ArchiveKey& key, const std::string& archive)
{
    CArchiveList archives;
    if (mountForReading(archives, key, archive) != kArchiveOk) return NpkpackMessages::kExitFailure;
    for (const SArchiveEntry& entry : archives.archives().front()->entries)
        std::printf("%10u %-6s %s\n", entry.size, entry.flag ? "whole" : "blocks",
                    printable(std::string(entry.name)).c_str());
    return 0;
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
        status = CArchiveExtractor().extract(key, arguments[1], arguments[2]);
    else
        status = usage();
    wipeArchiveKey(key);
    return status;
}
