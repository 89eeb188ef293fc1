#pragma once
// How every tool answers a request for help: "--help" or "-h" as its first
// argument prints the tool's usage on standard output and ends with status
// 0, before any file is read or written. (A later argument is the tool's
// own: a folder may well be named "-h".)
#include <cstdio>
#include <cstring>

namespace ToolHelp {

inline bool isHelpRequest(int argc, char** argv)
{
    return argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

// Prints the usage for a help request; the status to exit with.
inline int printHelp(const char* usage)
{
    std::fputs(usage, stdout);
    return 0;
}

}  // namespace ToolHelp
