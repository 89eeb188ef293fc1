#pragma once
// What a replaced file grants beyond its owner, group and permission bits,
// and what its users noted on it, carried to the file that replaces it: its
// access control list and its extended attributes of the user namespace.
// Debian's libacl and libattr copy them, as tools that edit files in place
// do. A file system that keeps neither has nothing to copy, which is no
// failure.
#include <sys/types.h>

namespace Platform::FileAccessCopy {

// Whether the file open at descriptor has an access list with entries
// beyond its owner, group and other bits (a file system without access
// lists has none).
bool hasAccessList(int descriptor);

// Gives the file open at `to` the access list of the one open at `from`,
// or, where that has none, none beyond `from`'s permission bits (which it
// takes too): 0, or the error number of why it could not be given.
int copyAccessList(int from, int to);

// Gives the file open at `to` every extended attribute of the user
// namespace that the one open at `from` has: 0, or the error number of why
// one could not be read or given.
int copyUserAttributes(int from, int to);

// How permission bits are set on an open file: fchmod, for which a test
// stands in the answer of a file system that keeps no bits.
using ModeSetter = int (*)(int descriptor, mode_t mode);
extern ModeSetter setMode;

}  // namespace Platform::FileAccessCopy
