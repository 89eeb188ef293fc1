#include "FileAccessCopy.h"

#include <attr/error_context.h>
#include <attr/libattr.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace Platform::FileAccessCopy {

namespace {

// The libraries name a failure through a callback, with errno still the
// failed call's: the first one is kept.
struct SFirstError {
    error_context context;
    int error = 0;
};

void keepFirstError(error_context* context, const char* /*format*/, ...)
{
    auto* kept = reinterpret_cast<SFirstError*>(context);
    if (kept->error == 0) kept->error = errno != 0 ? errno : EIO;
}

SFirstError firstErrorKept()
{
    return SFirstError{{keepFirstError, nullptr, nullptr}, 0};
}

// The error number of a copy that answered `result`: 0 where it was done.
int errorOf(int result, const SFirstError& kept, int errorAtReturn)
{
    if (result == 0) return 0;
    if (kept.error != 0) return kept.error;
    return errorAtReturn != 0 ? errorAtReturn : EIO;
}

// Only what users noted on the file is copied: the system's own names
// (security labels, access lists, the file system's) are not theirs to give.
int isUserAttribute(const char* name, error_context* /*context*/)
{
    return std::strncmp(name, "user.", 5) == 0;
}

}  // namespace

ModeSetter setMode = ::fchmod;
ListReader readAccessList = CAccessList::ReadExtended;

int copyUserAttributes(int from, int to)
{
    SFirstError kept = firstErrorKept();
    errno = 0;
    const int result = ::attr_copy_fd("", from, "", to, isUserAttribute, &kept.context);
    const int error = errorOf(result, kept, errno);
    // A file on a file system that keeps no attributes (another disk's, for
    // a move) takes none: they note things, they grant nothing.
    return error == EOPNOTSUPP ? 0 : error;
}

}  // namespace Platform::FileAccessCopy
