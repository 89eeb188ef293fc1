/*
 * Reads a file's or folder's POSIX access list through libacl, narrows it for a file that is to
 * carry it, and sets it on a descriptor. An object owns one libacl list, or holds null for no
 * list. The readers empty their target first and return 0 or an errno value, so success with an
 * empty list means there was nothing to carry over. Rights travel as the three bits of one octal
 * mode digit, and the narrowing steps take rights away, never add them.
 */
#include "CAccessList.h"

#include <acl/libacl.h>

#include <cerrno>
#include <string>
#include <utility>

namespace Platform {

namespace {

constexpr mode_t kAll = 07;

// A file system without access lists answers so; its files have none.
bool keepsNoLists(int error)
{
    return error == EOPNOTSUPP || error == ENOSYS;
}

// A permission that cannot be read counts as not granted.
mode_t bitsOf(acl_entry_t entry)
{
    acl_permset_t permissions = nullptr;
    if (::acl_get_permset(entry, &permissions) != 0) return 0;
    return (::acl_get_perm(permissions, ACL_READ) == 1 ? 04 : 0) |
           (::acl_get_perm(permissions, ACL_WRITE) == 1 ? 02 : 0) |
           (::acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 01 : 0);
}

void setBits(acl_entry_t entry, mode_t bits)
{
    acl_permset_t permissions = nullptr;
    if (::acl_get_permset(entry, &permissions) != 0) return;
    ::acl_clear_perms(permissions);
    if ((bits & 04) != 0) ::acl_add_perm(permissions, ACL_READ);
    if ((bits & 02) != 0) ::acl_add_perm(permissions, ACL_WRITE);
    if ((bits & 01) != 0) ::acl_add_perm(permissions, ACL_EXECUTE);
    ::acl_set_permset(entry, permissions);
}

// A null entry is passed over, so callers may hand in the result of entryTagged unchecked.
void narrow(acl_entry_t entry, mode_t bits)
{
    if (entry) setBits(entry, bitsOf(entry) & bits);
}

acl_tag_t tagOf(acl_entry_t entry)
{
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    ::acl_get_tag_type(entry, &tag);
    return tag;
}

// Calls `visit` with every entry of the list.
template <typename Visit>
void forEachEntry(acl_t list, Visit visit)
{
    // libacl keeps the position of the walk in the list itself, so a visitor must not start
    // another walk over the same list.
    acl_entry_t entry = nullptr;
    for (int got = ::acl_get_entry(list, ACL_FIRST_ENTRY, &entry); got == 1;
         got = ::acl_get_entry(list, ACL_NEXT_ENTRY, &entry))
        visit(entry, tagOf(entry));
}

// The list's one entry with `tag` (the owner's, the group's, the mask,
// others'); null where it has none.
acl_entry_t entryTagged(acl_t list, acl_tag_t tag)
{
    acl_entry_t found = nullptr;
    forEachEntry(list, [&](acl_entry_t entry, acl_tag_t entryTag) {
        if (!found && entryTag == tag) found = entry;
    });
    return found;
}

// What the mask lets the group class have: all where there is no mask.
mode_t maskOf(acl_t list)
{
    const acl_entry_t mask = entryTagged(list, ACL_MASK);
    return mask ? bitsOf(mask) : kAll;
}

// The narrowest that any entry naming a user or a group grants, through the
// mask: all where there is none.
mode_t narrowestNamed(acl_t list, bool usersToo)
{
    // Read before the walk below, since maskOf walks the same list.
    const mode_t mask = maskOf(list);
    mode_t narrowest = kAll;
    forEachEntry(list, [&](acl_entry_t entry, acl_tag_t tag) {
        if (tag == ACL_GROUP || (usersToo && tag == ACL_USER)) narrowest &= bitsOf(entry) & mask;
    });
    return narrowest;
}

}  // namespace

CAccessList::~CAccessList()
{
    if (m_list) ::acl_free(m_list);
}

// The source is left null, so the list is freed once.
CAccessList::CAccessList(CAccessList&& other) noexcept : m_list(std::exchange(other.m_list, nullptr)) {}

CAccessList& CAccessList::operator=(CAccessList&& other) noexcept
{
    if (this != &other) {
        if (m_list) ::acl_free(m_list);
        m_list = std::exchange(other.m_list, nullptr);
    }
    return *this;
}

int CAccessList::ReadExtended(int descriptor, CAccessList& list)
{
    list = CAccessList();
    const int extended = ::acl_extended_fd(descriptor);
    if (extended == 0) return 0;
    // A file system without lists counts as success with an empty list.
    if (extended < 0) return keepsNoLists(errno) ? 0 : errno;
    const acl_t read = ::acl_get_fd(descriptor);
    if (!read) return keepsNoLists(errno) ? 0 : errno;
    list = CAccessList(read);
    return 0;
}

int CAccessList::Read(int descriptor, CAccessList& list)
{
    list = CAccessList();
    const acl_t read = ::acl_get_fd(descriptor);
    // Unlike in ReadExtended, every error reaches the caller.
    if (!read) return errno;
    list = CAccessList(read);
    return 0;
}

int CAccessList::ReadFolderDefault(int folder, const std::filesystem::path& path, CAccessList& list)
{
    list = CAccessList();
    // The descriptor's entry in /proc reaches the open folder itself, even if its path now names
    // another; the path serves only where that entry is not found.
    const std::string throughProc = "/proc/self/fd/" + std::to_string(folder);
    acl_t read = ::acl_get_file(throughProc.c_str(), ACL_TYPE_DEFAULT);
    if (!read && errno == ENOENT) read = ::acl_get_file(path.c_str(), ACL_TYPE_DEFAULT);
    if (!read) return keepsNoLists(errno) ? 0 : errno;
    // A folder without a default list answers an empty one.
    if (::acl_entries(read) <= 0) {
        ::acl_free(read);
        return 0;
    }
    list = CAccessList(read);
    return 0;
}

bool CAccessList::IsExtended(int descriptor)
{
    return ::acl_extended_fd(descriptor) == 1;
}

CAccessList CAccessList::OfBits(mode_t bits)
{
    // Bits above 0777, such as set-user-ID, have no entry in a list and are dropped.
    return CAccessList(::acl_from_mode(bits & 0777));
}

void CAccessList::MaskForNewFile(mode_t bits)
{
    if (!m_list) return;
    narrow(entryTagged(m_list, ACL_USER_OBJ), (bits >> 6) & kAll);
    const acl_entry_t mask = entryTagged(m_list, ACL_MASK);
    // Where a mask exists it limits the whole group class, so it takes the group digit and the
    // group's own entry stays. With bits 0640 the owner keeps at most 6, the mask 4 and others 0.
    narrow(mask ? mask : entryTagged(m_list, ACL_GROUP_OBJ), (bits >> 3) & kAll);
    narrow(entryTagged(m_list, ACL_OTHER), bits & kAll);
}

void CAccessList::NarrowForAnotherGroup()
{
    if (!m_list) return;
    const acl_entry_t group = entryTagged(m_list, ACL_GROUP_OBJ);
    const acl_entry_t mask = entryTagged(m_list, ACL_MASK);
    const acl_entry_t others = entryTagged(m_list, ACL_OTHER);
    if (!group || !others) return;
    // Both rights are taken before any entry changes, since each limits the other's entry: former
    // group members may now count as others, and the reverse. Group 0 and others 4, for example,
    // both end at 0.
    const mode_t othersHad = bitsOf(others);
    const mode_t groupMembersHad = bitsOf(group) & maskOf(m_list);
    narrow(group, othersHad & groupMembersHad & narrowestNamed(m_list, false));
    narrow(mask, othersHad);
    narrow(others, groupMembersHad);
}

mode_t CAccessList::NarrowestBits() const
{
    if (!m_list) return 0;
    const acl_entry_t owner = entryTagged(m_list, ACL_USER_OBJ);
    const acl_entry_t group = entryTagged(m_list, ACL_GROUP_OBJ);
    const acl_entry_t others = entryTagged(m_list, ACL_OTHER);
    // One named entry limits both lower digits, as plain bits cannot single out its user or group.
    // Owner 6, group 6, mask 4, others 4 and a named user with 0 give 0600.
    const mode_t named = narrowestNamed(m_list, true);
    const mode_t groupBits = group ? bitsOf(group) & maskOf(m_list) & named : 0;
    const mode_t otherBits = others ? bitsOf(others) & named : 0;
    return ((owner ? bitsOf(owner) : 0) << 6) | (groupBits << 3) | otherBits;
}

int CAccessList::SetOn(int descriptor) const
{
    if (!m_list) return EINVAL;
    return ::acl_set_fd(descriptor, m_list) == 0 ? 0 : errno;
}

bool CAccessList::SameAs(const CAccessList& other) const
{
    // An empty list equals only another empty one.
    if (!m_list || !other.m_list) return m_list == other.m_list;
    return ::acl_cmp(m_list, other.m_list) == 0;
}

}  // namespace Platform
