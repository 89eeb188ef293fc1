#pragma once
// Removing a name only while it names a file this process holds open: the
// clean-up of a file the process made (a new file given up, a copy taken
// back, a second name made for a moment, an old output kept aside, a moved
// file's source) knows it by the open descriptor, never by a number noted
// earlier. A file's device and inode numbers name it only while it exists;
// once its last name and its last descriptor are gone, a file system such
// as ext4 hands the same inode number to the next file made, so a file that
// another process removed and made again at the name would look like the
// one made here. The held descriptor keeps the inode alive, so no other file
// can have its number while the name is looked at and removed.
//
// A look at the name followed by its removal would leave a moment between
// the two in which another process may rename a file of its own onto the
// name, which the removal would then take. So the name is first renamed
// aside, in one step that refuses to replace (RENAME_NOREPLACE), to a
// private name in the same folder (".NAME.<12 hexadecimal digits>.aside",
// made for this removal only); what the private name then holds, which no
// other process knows, is compared with the held file and removed only
// where it is that file. Another file is renamed back to the name, again
// only where the name is free. Where the name was taken once more
// meanwhile, the other process's file stays at the private name, and the
// answer names it, so that the caller can say where it is. The ending
// signals are held back from the rename aside until the name is removed or
// given back, so a program ended by one never stops in between (SIGKILL
// still can, and then leaves the name's file at the private name).
//
// A file system that knows no rename that refuses to replace (some network
// and FUSE file systems), and a folder without room for the private name
// (on a full disk or at a quota's end the rename may need a new block for
// the folder, where the removal needs none), still get the look and then
// the removal, with the moment between them.
#include <functional>
#include <string>

namespace Platform {

enum class EHeldRemoval {
    Removed,    // the name held the file and is gone
    NotHeld,    // the name holds another file, or nothing: it is left as it is
    Refused,    // the name holds the file, and the system refused to remove it (error says why)
    LeftAside,  // the name held another file, which could not go back since the name was taken
                // again meanwhile: it is at keptAs
};

struct SHeldRemoval {
    EHeldRemoval outcome = EHeldRemoval::NotHeld;
    // The system's reason for Refused (errno then holds it too), else 0.
    int error = 0;
    // The private name, in the same folder, of a file the name held that
    // could not be given its name back: another process's file (LeftAside),
    // or the held file itself where its removal was refused once it was
    // renamed aside (Refused, hardly ever). "" where none is left there.
    std::string keptAs;
};

// Whether `name` in the folder open at `folder` names the file open at
// `held` (a descriptor of any kind, O_PATH too): the name itself, a
// symbolic link not followed. False for a held descriptor of -1.
bool namesHeldFile(int folder, const std::string& name, int held);

// Removes `name` from the folder open at `folder` only while it names the
// file open at `held`, as namesHeldFile says, as described above.
SHeldRemoval removeNameOfHeldFile(int folder, const std::string& name, int held);

// The steps of a removal underway at which a test may act on the name:
// Looked, once the name was found to hold the held file, right before it is
// renamed aside (or, without such a rename, removed); TakenAside, once it
// was renamed aside, before the private name is looked at.
enum class EHeldRemovalStep { Looked, TakenAside };
using HeldRemovalHook = std::function<void(int folder, const std::string& name, EHeldRemovalStep step)>;

// What runs at each step of every removal from then on (tests put another
// file at the name there); none in a program, and none once set empty
// again. Not to be set while another thread removes a name.
void setHeldRemovalHook(HeldRemovalHook hook);

}  // namespace Platform
