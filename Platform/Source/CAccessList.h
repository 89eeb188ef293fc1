#pragma once
// A file's access control list held in memory, through Debian's libacl: read
// from an open file or from a folder's default list, narrowed entry by entry,
// compared with another, and set on a file in one call, which gives it its
// permission bits at the same moment (a list with entries beyond its owner,
// group and other bits is kept; one without is stored as the bits alone).
// Holds no list where a file has no entries beyond its bits, or where its
// file system keeps no lists.
#include <sys/acl.h>
#include <sys/types.h>

#include <filesystem>

namespace Platform {

class CAccessList {
public:
    CAccessList() = default;
    ~CAccessList();
    CAccessList(CAccessList&& other) noexcept;
    CAccessList& operator=(CAccessList&& other) noexcept;
    CAccessList(const CAccessList&) = delete;
    CAccessList& operator=(const CAccessList&) = delete;

    // The list of the file open at descriptor, where it has entries beyond
    // its bits: 0, with `list` holding it or none (no such entries, or a
    // file system without lists); else the error number of why it could not
    // be read.
    static int ReadExtended(int descriptor, CAccessList& list);
    // The list of the file open at descriptor, its bits as a list where it
    // has no entries beyond them: 0, or the error number.
    static int Read(int descriptor, CAccessList& list);
    // The default list of the folder open at `folder` (through /proc, which
    // reaches a folder opened only as a place too; through `path` where
    // there is no /proc), which the system gives every new file made there:
    // 0, with `list` holding it or none; else the error number.
    static int ReadFolderDefault(int folder, const std::filesystem::path& path, CAccessList& list);
    // Whether the file open at descriptor has entries beyond its bits.
    static bool IsExtended(int descriptor);
    // The list that grants what the permission bits grant, and no more.
    static CAccessList OfBits(mode_t bits);

    bool Holds() const { return m_list != nullptr; }

    // Narrows a folder's default list for a new file asked with `bits`, as
    // the system does where it makes one (no umask applies): its owner's
    // entry to the owner bits, the mask (the group's entry where there is
    // no mask) to the group bits, others' entry to the other bits.
    void MaskForNewFile(mode_t bits);
    // Narrows the list of a file that goes to another group than the one it
    // was made for: the old group's members become others, so others get no
    // more than they got; the new group's members were others, or in a
    // named group, so the group's entry gets no more than every one of
    // those got; and the mask (the group's bits) no more than others got.
    void NarrowForAnotherGroup();
    // The bits of a file that grant no one more than the list does, for a
    // file system that keeps bits but no list: a user or group that an entry
    // names is other or in the group there, so both get no more than the
    // narrowest entry of the group class.
    mode_t NarrowestBits() const;

    // Sets the list on the file open at descriptor, with its bits: 0 or the
    // error number.
    int SetOn(int descriptor) const;
    // Whether both hold the same entries (both none counts as the same).
    bool SameAs(const CAccessList& other) const;

private:
    explicit CAccessList(acl_t list) : m_list(list) {}

    acl_t m_list = nullptr;
};

}  // namespace Platform
