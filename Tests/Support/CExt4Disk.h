#pragma once
// A small ext4 disk of a test's own: an 8 MiB image file made with
// mkfs.ext4 and mounted through a loop device on a new folder, where the
// process may (root, with mkfs.ext4 and loop devices at hand). ext4 hands a
// freed inode's number to the next file made in the same folder at once, so
// a test can have another writer remove a file and make one again with the
// same device and inode numbers, as happens on a real disk by chance.
// Unmounted, and its image removed, when it goes out of scope.
#include <filesystem>
#include <string>

class CExt4Disk {
public:
    // Makes and mounts the disk at `mountPoint`, with the image beside it.
    explicit CExt4Disk(const std::filesystem::path& mountPoint);
    ~CExt4Disk();
    CExt4Disk(const CExt4Disk&) = delete;
    CExt4Disk& operator=(const CExt4Disk&) = delete;

    bool mounted() const { return m_mounted; }
    // Why the disk could not be made or mounted, for a test's skip.
    const std::string& failure() const { return m_failure; }
    // An empty folder on the disk (its root holds lost+found).
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_mountPoint;
    std::filesystem::path m_image;
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::string m_failure;
};
