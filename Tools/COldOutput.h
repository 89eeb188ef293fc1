#pragma once
// COldOutput: what an output's path held before the outputs of one run were
// renamed over their paths, kept so that the path can be given it back when
// a later output's rename fails. A file (or a symbolic link, itself) at the
// path gets a second, hidden name in the same folder,
// ".NAME.<12 hexadecimal digits>.old", made exclusively, so it is never a
// name that was there before; renamed back, the path holds the very file it
// held, with its other names, owner and permissions. A path that held
// nothing is given back by removing the new file put there.
//
// Every name is made, looked at, renamed and removed in the folder open at
// the descriptor given to keep, the one the output's new file goes to: a
// folder renamed meanwhile keeps its old files and gets them back in it,
// and a folder on the way swapped for a link never sends a name elsewhere.
//
// The second name is a hard link, made before any rename. Where the link is
// refused for this file only, while a rename would do (a file system
// without hard links, such as FAT or some FUSE mounts; a file with as many
// links as it may have; another user's file under protected_hardlinks),
// the file is instead moved to its hidden name, as late as possible: right
// before the new file's rename (moveAside), so the path holds nothing only
// between those two renames. A refusal that would refuse the rename too (no
// room, a read-only disk, no permission) stays a refusal.
//
// Only a name this object made, while it still holds the file kept, is ever
// renamed or removed; a file moved aside is removed only once something
// else is at the path, so it never loses its last name. The file kept is
// known by a descriptor of it (O_PATH, which reads nothing and opens no
// device), held from keep until restore or forget decides its fate, and the
// new file put back over by the one its replacement holds: a number noted
// once could be handed to another file once the one it named was gone.
// keep thus takes one descriptor per path that held something; where none
// is left, keep refuses, before any rename.
#include <filesystem>
#include <string>

class COldOutput {
public:
    COldOutput() = default;
    // Closes the descriptor of the file kept, if it is still held.
    ~COldOutput();
    COldOutput(COldOutput&& other) noexcept;
    COldOutput& operator=(COldOutput&& other) noexcept;
    COldOutput(const COldOutput&) = delete;
    COldOutput& operator=(const COldOutput&) = delete;

    // Keeps what `name` holds now in the folder open at `folder` (which
    // stays open while this object is used) under a hidden name, or marks it
    // to be moved aside when no hard link to it may be made; nothing when it
    // holds nothing. `path` names it in reasons. "" or the reason it cannot
    // be kept, and then nothing is kept.
    std::string keep(int folder, const std::string& name, const std::filesystem::path& path);
    // Moves the file marked by keep to a hidden name, unless another file
    // took the path meanwhile; nothing for a file linked or a path that
    // held nothing. "" or the reason, and then the path holds what it held.
    std::string moveAside();
    // Whether the path's file was moved aside and not given back yet.
    bool movedAside() const { return m_state == EKept::MovedAside; }
    // Gives the path back what it held: the kept file renamed back over the
    // new file at the path (the one open at `newFile`), or into the path
    // where it holds nothing (a rename refused once its old file was moved
    // aside), or, where the path held nothing, the new file removed. "" or
    // the reason, also where what was kept is not found; on a failure the
    // hidden name stays, holding the old file.
    std::string restore(int newFile);
    // Removes the hidden name, once the path keeps its new file or never got
    // it. "" or the reason it stays.
    std::string forget();

    // The hidden name while it holds the kept file, in its folder as that
    // is named now, else "".
    std::filesystem::path hiddenPath() const;
    // The hidden name alone while it holds the kept file, else "": what a
    // caller notes before forget, and names (inFolder) only where forget
    // fails, since naming the folder asks the system.
    const std::string& hiddenName() const { return m_hiddenName; }
    // `name` in the kept file's folder as that is named now.
    std::filesystem::path inFolder(const std::string& name) const;

private:
    enum class EKept { Nothing, Linked, ToMoveAside, MovedAside };

    std::string hiddenNameFor() const;
    bool holdsNothing(const std::string& name) const;
    int renameWithoutReplacing(const std::string& from, const std::string& to) const;
    void release();

    int m_folder = -1;
    std::string m_name;
    std::filesystem::path m_path;
    std::string m_hiddenName;
    EKept m_state = EKept::Nothing;
    int m_held = -1;  // the file kept, open with O_PATH while its fate is open
};
