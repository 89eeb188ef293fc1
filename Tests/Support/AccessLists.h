#pragma once
// A file's access control list and its extended attributes, set and read
// back by tests through libacl and the system's attribute calls. Where the
// file system keeps neither, setting one answers EOPNOTSUPP, which tests
// skip for.
#include <filesystem>
#include <optional>
#include <string>

namespace AccessLists {

// Gives the file or folder at path the access list written as text
// ("u::rw-,u:65534:---,g::r--,m::r--,o::r--"), or, with `folderDefault`,
// the default list that new files in the folder inherit: 0 or the error
// number.
int set(const std::filesystem::path& path, const std::string& text, bool folderDefault = false);

// The file's access list as text, with numeric ids, abbreviated as above;
// "" where it has none beyond its permission bits (or cannot be read).
std::string of(const std::filesystem::path& path);

// Gives the file an extended attribute: 0 or the error number.
int setAttribute(const std::filesystem::path& path, const std::string& name, const std::string& value);

// The value of the file's extended attribute, nothing where it has none.
std::optional<std::string> attributeOf(const std::filesystem::path& path, const std::string& name);

}  // namespace AccessLists
