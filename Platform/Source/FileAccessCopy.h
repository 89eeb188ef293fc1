#pragma once
// What a replaced file grants beyond its owner, group and permission bits,
// and what its users noted on it, carried to the file that replaces it: its
// access control list (CAccessList) and its extended attributes of the user
// namespace. Debian's libacl and libattr read and give them, as tools that
// edit files in place do. A file system that keeps neither has nothing to
// copy, and one that keeps no attributes takes none, which is no failure.
#include <sys/types.h>

#include "CAccessList.h"

namespace Platform::FileAccessCopy {

// Gives the file open at `to` every extended attribute of the user
// namespace that the one open at `from` has: 0, or the error number of why
// one could not be read or given.
int copyUserAttributes(int from, int to);

// How permission bits are set on an open file: fchmod, for which a test
// stands in the answer of a file system that keeps no bits.
using ModeSetter = int (*)(int descriptor, mode_t mode);
extern ModeSetter setMode;

// How the access list of the file replaced is read: CAccessList's own
// reading, for which a test stands in a file system that fails to read it.
using ListReader = int (*)(int descriptor, CAccessList& list);
extern ListReader readAccessList;

}  // namespace Platform::FileAccessCopy
