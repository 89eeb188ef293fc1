/*
 * Wraps the C calls for access lists and extended attributes, so that a failed write comes back as
 * an errno value and a failed read as an empty result.
 */
#include "AccessLists.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/xattr.h>

#include <cerrno>

namespace AccessLists {

int set(const std::filesystem::path& path, const std::string& text, bool folderDefault)
{
    const acl_t list = ::acl_from_text(text.c_str());
    if (list == nullptr) return errno;
    const int result = ::acl_set_file(path.c_str(), folderDefault ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS, list);
    // Saved before acl_free, which may itself change errno.
    const int error = result == 0 ? 0 : errno;
    ::acl_free(list);
    return error;
}

std::string of(const std::filesystem::path& path)
{
    // 0 means permission bits only and -1 an error; both end here.
    if (::acl_extended_file(path.c_str()) != 1) return {};
    const acl_t list = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (list == nullptr) return {};
    char* text = ::acl_to_any_text(list, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
    // Copied because the text is freed below; a std::string must not be built from null.
    std::string written = text != nullptr ? text : "";
    ::acl_free(text);
    ::acl_free(list);
    return written;
}

int setAttribute(const std::filesystem::path& path, const std::string& name, const std::string& value)
{
    // Flags of 0 create the attribute or replace an existing one.
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

std::optional<std::string> attributeOf(const std::filesystem::path& path, const std::string& name)
{
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value, sizeof value);
    // A value over 256 bytes fails with ERANGE and lands here too.
    if (size < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
}

}  // namespace AccessLists
