#pragma once
// A small disk of a test's own: a tmpfs of a few bytes mounted on a new
// folder, where the process may mount one (root, outside a sandbox that
// forbids it). A write past its size fails with "No space left on device",
// as on a full disk, and a rename from another disk onto it fails with
// EXDEV, so a move there must copy. Unmounted when it goes out of scope.
#include <sys/mount.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

class CSmallDisk {
public:
    CSmallDisk(std::filesystem::path folder, std::size_t bytes) : m_folder(std::move(folder))
    {
        std::error_code error;
        std::filesystem::create_directories(m_folder, error);
        const std::string options = "size=" + std::to_string(bytes);
        m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID, options.c_str()) == 0;
    }
    ~CSmallDisk()
    {
        if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};
