#include "COldOutput.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;

// Bits for the random part of a hidden name. Without the system's random
// bytes a mix of the process, the clock and a count still differs from call
// to call; taken names are passed over in any case.
uint64_t randomBits()
{
    uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    static std::atomic<uint64_t> count{0};
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (uint64_t(::getpid()) << 40) ^ now ^ (++count * 0x9E3779B97F4A7C15u);
}

fs::path folderOf(const fs::path& path)
{
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// ".NAME.<12 random hexadecimal digits>.old" beside path; a name too long
// for the folder with them is shortened first (at a character's start).
fs::path hiddenPathFor(const fs::path& path)
{
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%012llx.old",
                  static_cast<unsigned long long>(randomBits() & 0xFFFFFFFFFFFFull));
    std::string name = path.filename().string();
    const long limit = ::pathconf(folderOf(path).c_str(), _PC_NAME_MAX);
    const std::size_t longest = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    const std::size_t added = 1 + std::strlen(suffix);
    const std::size_t room = longest > added ? longest - added : 0;
    if (name.size() > room) {
        std::size_t end = room;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return folderOf(path) / ("." + name + suffix);
}

// Whether the name holds the file with that device and inode (a symbolic
// link itself, not what it points to).
bool namesFile(const fs::path& name, dev_t device, ino_t inode)
{
    struct stat status {};
    return ::lstat(name.c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

}  // namespace

std::string COldOutput::keep(const fs::path& path)
{
    m_path = path;
    m_hiddenPath.clear();
    struct stat held {};
    if (::lstat(path.c_str(), &held) != 0) return errno == ENOENT ? std::string() : std::strerror(errno);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path hidden = hiddenPathFor(path);
        // Without AT_SYMLINK_FOLLOW a symbolic link at the path is linked
        // itself, as the path is replaced itself.
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, hidden.c_str(), 0) == 0) {
            struct stat kept {};
            if (::lstat(hidden.c_str(), &kept) != 0) return std::strerror(errno);
            m_hiddenPath = hidden;
            m_device = kept.st_dev;
            m_inode = kept.st_ino;
            return {};
        }
        if (errno != EEXIST) break;
    }
    // A file system without hard links (FAT) or a system that keeps others'
    // files from them (protected_hardlinks) says no more than EPERM.
    return std::string("its old contents cannot be kept under a second name: ") + std::strerror(errno);
}

std::string COldOutput::restore(dev_t newDevice, ino_t newInode)
{
    // What another process put at the path since the rename is its own, and
    // stays.
    if (!namesFile(m_path, newDevice, newInode)) return m_path.string() + " was changed meanwhile";
    if (m_hiddenPath.empty()) {
        if (::unlink(m_path.c_str()) != 0) return std::strerror(errno);
        return {};
    }
    if (!hiddenNameHoldsKeptFile()) {
        const std::string failure = m_hiddenPath.string() + " was changed meanwhile";
        m_hiddenPath.clear();
        return failure;
    }
    if (::rename(m_hiddenPath.c_str(), m_path.c_str()) != 0) return std::strerror(errno);
    m_hiddenPath.clear();
    return {};
}

std::string COldOutput::forget()
{
    if (m_hiddenPath.empty()) return {};
    if (hiddenNameHoldsKeptFile() && ::unlink(m_hiddenPath.c_str()) != 0) return std::strerror(errno);
    m_hiddenPath.clear();
    return {};
}

bool COldOutput::hiddenNameHoldsKeptFile() const
{
    return namesFile(m_hiddenPath, m_device, m_inode);
}
