#pragma once
// COutputFiles: the files that one run of a tool makes, each taking the
// place of the file at its path only once every one of them has been
// written whole. Each file's bytes go to a new file beside its path
// (Platform::CFileReplacement), so that a full disk, a file size limit or a
// path that may not be replaced (a FIFO, a device, a folder, a mount point,
// a file its user may not write) leaves every old file as it was and no new
// file behind; a symbolic link at a path is replaced itself, never written
// through. A glyph table and its pages, or a model and its motions, are
// thus never left half new and half old by such a failure.
//
// The commit puts every file on the disk, looks at every path for the last
// time, gives every new file its name beside its path and every old file a
// hidden second name (COldOutput), and only then renames the new files over
// their paths, with the stop signals held back; each folder is synced once,
// after the last rename. An old file that can have no second name (a file
// system without hard links, another user's file under protected_hardlinks)
// is renamed to its hidden name instead, right before its new file's
// rename. A path that changed meanwhile or a folder without room for a name
// leaves every old file as it was; a rename refused after others were done
// (a path mounted on meanwhile) gives the paths renamed before, and a path
// emptied for it, their old files back. Only a crash or a power cut during
// the renames can leave some files new and the others old, the old ones
// under their hidden names beside them; one between an old file's move
// aside and its new file's rename leaves that path without a file, its old
// contents under the hidden name.
//
// Every name of an output (its new file's, its old file's hidden one, its
// own) is looked at, made, renamed and removed in the folder opened once
// when the output was added, and the mount points are looked for and the
// folders synced there too: a folder renamed during the run keeps its old
// files and gets them back in it, and one swapped for a link meanwhile
// sends nothing to where the link points.
//
// An output holds up to two descriptors until the commit ends, its new
// file and its old file, by which a put-back or a clean-up knows the very
// files it made or kept (their inode numbers cannot be handed to another
// file meanwhile); the outputs in one folder share one more, the folder's,
// opened once and closed with the last of them. The most outputs a tool
// writes (fontbake's 257, in one folder) take 515; where descriptors run
// out, the commit is refused before the first rename, and every path keeps
// its old file.
//
// Failures are named on standard error as "TOOL: cannot write PATH: REASON",
// once the new files that did not take their paths' places are removed, so
// that a standard error nobody reads, which ends the tool as it is written
// to, leaves nothing behind either.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COldOutput.h"
#include "Platform/CFileReplacement.h"

class COutputFiles {
public:
    // `tool` is the prefix of the lines that name a failure.
    explicit COutputFiles(std::string tool);
    // The new files that did not take their paths' places are removed.
    ~COutputFiles();
    COutputFiles(const COutputFiles&) = delete;
    COutputFiles& operator=(const COutputFiles&) = delete;

    // Writes `size` bytes as the new contents of path; false (the failure
    // named) when they could not all be written, and then every file added
    // is given up: the run changes nothing, and a commit answers false.
    bool add(const std::filesystem::path& path, const void* data, std::size_t size);
    bool add(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
    // Puts every file added in its path's place: false (the failure named)
    // when one cannot be put on the disk, its path may no longer be
    // replaced, or its rename is refused, and then every path holds its old
    // file.
    bool commit();

    // What runs once every file is on the disk, before the paths are looked
    // at for the last time: tests put something at a path there.
    void setSyncedHook(std::function<void()> synced) { m_synced = std::move(synced); }
    // What runs once every new file is named and every old file kept (or
    // marked to be moved aside), right before the first rename: tests
    // change a path there.
    void setNamedHook(std::function<void()> named) { m_named = std::move(named); }
    // What runs once an output's new file took its path's place (the path
    // given), before the next rename: tests change a path there.
    void setRenamedHook(std::function<void(const std::filesystem::path&)> renamed)
    {
        m_renamed = std::move(renamed);
    }

private:
    // A new file and what its path held before.
    struct SOutput {
        std::unique_ptr<Platform::CFileReplacement> file;
        COldOutput old;
    };

    // The commit's steps; what they have to say goes to `notes`, printed
    // once the new files not put in place are removed.
    bool putInPlace(std::vector<SOutput>& outputs, std::vector<std::string>& notes) const;
    bool renameAll(std::vector<SOutput>& outputs, std::vector<std::string>& notes) const;
    void putOldFilesBack(std::vector<SOutput>& outputs, std::size_t changed,
                         std::vector<std::string>& notes) const;
    void removeHiddenNames(std::vector<SOutput>& outputs, std::size_t from,
                           std::vector<std::string>& notes) const;
    static void syncFolders(const std::vector<SOutput>& outputs);
    std::shared_ptr<const Platform::CFileReplacement::CSharedFolder> folderFor(
        const std::filesystem::path& path, std::string& failure);
    std::string failure(const std::filesystem::path& path, const std::string& reason) const;
    static void print(const std::vector<std::string>& notes);

    // A folder the outputs added so far go in, known by its device and
    // inode.
    struct SFolder {
        dev_t device;
        ino_t inode;
        std::shared_ptr<const Platform::CFileReplacement::CSharedFolder> opened;
    };

    std::string m_tool;
    std::vector<SOutput> m_outputs;
    std::vector<SFolder> m_folders;
    bool m_givenUp = false;
    std::function<void()> m_synced;
    std::function<void()> m_named;
    std::function<void(const std::filesystem::path&)> m_renamed;
};
