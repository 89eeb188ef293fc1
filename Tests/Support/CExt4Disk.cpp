/*
 * Makes a file system in an image file, mounts it and adds an empty folder for the test. The
 * constructor stops at the first failure it reports, with the reason in m_failure, so a test must
 * ask mounted() before using the folder.
 */
#include "CExt4Disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "CChildProcess.h"

namespace fs = std::filesystem;

namespace {

// 8 * 1,048,576 = 8,388,608 bytes.
constexpr std::uintmax_t kImageBytes = 8u << 20;

// Runs a system tool found in PATH or the system's own folders: "" or what
// it printed when it failed.
std::string runTool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> environment = CChildProcess::currentEnvironment();
    const char* path = ::getenv("PATH");
    CChildProcess::setEntry(environment, "PATH",
                            std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin");
    const SChildRun run = runChild(arguments, environment);
    if (run.status == 0) return {};
    // A tool that could not be started or was killed has status -1; one that never started leaves
    // nothing after the colon.
    return arguments[0] + " failed (" + std::to_string(run.status) + "): " + run.output;
}

}  // namespace

CExt4Disk::CExt4Disk(const fs::path& mountPoint)
    : m_mountPoint(mountPoint), m_image(mountPoint.string() + ".ext4"), m_folder(mountPoint / "files")
{
    if (::geteuid() != 0) {
        m_failure = "an ext4 disk of a test's own needs root to mount it";
        return;
    }
    std::error_code error;
    fs::create_directories(m_mountPoint, error);
    {
        // resize_file needs an existing file, so an empty one is made first. If that fails,
        // resize_file finds no file and its error becomes the reason.
        std::FILE* image = std::fopen(m_image.c_str(), "wb");
        if (image) std::fclose(image);
    }
    fs::resize_file(m_image, kImageBytes, error);
    if (error) {
        m_failure = "cannot make the disk's image: " + error.message();
        return;
    }
    // -F makes mkfs.ext4 accept a regular file instead of a block device.
    m_failure = runTool({"mkfs.ext4", "-q", "-F", m_image.string()});
    if (m_failure.empty())
        m_failure = runTool({"mount", "-o", "loop", m_image.string(), m_mountPoint.string()});
    if (!m_failure.empty()) return;
    // m_mounted becomes true only once the folder exists as well. The destructor skips the unmount
    // while it is false, so the branch below has to unmount the disk itself.
    m_mounted = fs::create_directory(m_folder, error);
    if (!m_mounted) {
        m_failure = "cannot make a folder on the disk: " + error.message();
        ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
}

CExt4Disk::~CExt4Disk()
{
    // A loop device mounted by mount(8) is let go with the last unmount.
    if (m_mounted) ::umount2(m_mountPoint.c_str(), MNT_DETACH);
    // The image goes even when the constructor gave up early; the error_code overload keeps the
    // destructor from throwing.
    std::error_code error;
    fs::remove(m_image, error);
}
