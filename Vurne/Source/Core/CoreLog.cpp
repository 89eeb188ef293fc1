/*
 * Prints one prefixed line to standard error and returns -1.
 */
#include "Core/CoreLog.h"

#include <cstdio>

namespace Vurne {

int ReportFailure(const std::string& reason)
{
    std::fprintf(stderr, "vurne: %s\n", reason.c_str());
    return -1;
}

}  // namespace Vurne
