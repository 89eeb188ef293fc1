/*
 * Reads, writes and lists whole files, and packs 32-bit words into byte buffers. Files are opened
 * in binary both ways, and both writers go through writeWhole, which makes the folders first. The
 * word helpers work by shifts, so their byte order does not depend on the machine. A folder that
 * cannot be opened gives an empty set or a count of 0.
 */
#include "TestFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <utility>

namespace TestFiles {

std::vector<uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

std::size_t filesOpenIn(pid_t pid, const std::filesystem::path& folder)
{
    // A descriptor's link names the file's path, or the folder's with
    // "/#<inode> (deleted)" for a file made without a name.
    const std::string prefix = folder.string() + "/";
    // An inode number is unique only within its file system, so the device is part of the key.
    std::set<std::pair<dev_t, ino_t>> files;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        // A descriptor may be closed between the listing and this read; it is then passed over.
        std::error_code unreadable;
        const std::filesystem::path opened = std::filesystem::read_symlink(entry.path(), unreadable);
        struct stat status {};
        // stat follows the /proc link to the open file itself, so it also works for a file without
        // a name. The prefix ends in a slash, so /t/ab does not count for /t/a; folder must be
        // given as the kernel names it, absolute and with its links resolved.
        if (!unreadable && opened.string().starts_with(prefix) && ::stat(entry.path().c_str(), &status) == 0)
            files.emplace(status.st_dev, status.st_ino);
    }
    return files.size();
}

namespace {

void writeWhole(const std::filesystem::path& path, const char* data, std::size_t size)
{
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

}  // namespace

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    writeWhole(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    writeWhole(path, text.data(), text.size());
}

uint32_t wordAt(const std::vector<uint8_t>& bytes, std::size_t at)
{
    // Each byte is widened before the shift, as a byte of 0x80 or more shifted by 24 would
    // overflow a signed int. Bytes 78 56 34 12 give 0x12345678; at + 3 must lie inside the buffer.
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void putWord(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value)
{
    // at() throws when the word would run past the end, so the buffer never grows here.
    for (std::size_t k = 0; k < 4; ++k) bytes.at(at + k) = static_cast<uint8_t>(value >> (8 * k));
}

void appendWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
}

}  // namespace TestFiles
