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
// Only a name this object made, while it still holds the file kept, is ever
// renamed or removed.
#include <sys/types.h>

#include <filesystem>
#include <string>

class COldOutput {
public:
    // Keeps what `path` holds now under a hidden name; nothing when it holds
    // nothing. "" or the reason no hidden name could be made, and then
    // nothing is kept.
    std::string keep(const std::filesystem::path& path);
    // Gives the path back what it held: the kept file renamed back over the
    // new file at the path, or, where the path held nothing, the new file
    // (the one with `newDevice` and `newInode`) removed. "" or the reason;
    // on a failure the hidden name stays, holding the old file.
    std::string restore(dev_t newDevice, ino_t newInode);
    // Removes the hidden name, once the path keeps its new file or never got
    // it. "" or the reason it stays.
    std::string forget();

    // The hidden name while it holds the kept file, else "".
    const std::filesystem::path& hiddenPath() const { return m_hiddenPath; }

private:
    bool hiddenNameHoldsKeptFile() const;

    std::filesystem::path m_path;
    std::filesystem::path m_hiddenPath;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
