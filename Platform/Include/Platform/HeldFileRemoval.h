#pragma once
// Removing a name only while it names a file this process holds open: the
// clean-up of a file the process made (a new file given up, a copy taken
// back, a second name made for a moment, an old output kept aside) knows it
// by the open descriptor, never by a number noted earlier. A file's device
// and inode numbers name it only while it exists; once its last name and
// its last descriptor are gone, a file system such as ext4 hands the same
// inode number to the next file made, so a file that another process
// removed and made again at the name would look like the one made here.
// The held descriptor keeps the inode alive, so no other file can have its
// number while the name is looked at and removed.
#include <string>

namespace Platform {

enum class EHeldRemoval {
    Removed,  // the name held the file and is gone
    NotHeld,  // the name holds another file, or nothing: it is left as it is
    Refused,  // the name holds the file, and the system refused to remove it (errno says why)
};

// Whether `name` in the folder open at `folder` names the file open at
// `held` (a descriptor of any kind, O_PATH too): the name itself, a
// symbolic link not followed. False for a held descriptor of -1.
bool namesHeldFile(int folder, const std::string& name, int held);

// Removes `name` from the folder open at `folder` only while it names the
// file open at `held`, as namesHeldFile says.
EHeldRemoval removeNameOfHeldFile(int folder, const std::string& name, int held);

}  // namespace Platform
