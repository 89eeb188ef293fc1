// The stand-alone interpreter: runs a script or a closure-stream file, or
// compiles a script to a closure stream.
//
//   sq [-d] FILE [ARGS...]     run FILE (source text or closure stream); the
//                              root slot ARGS holds the ARGS as strings (the
//                              script's main function takes no parameters)
//   sq -c [-d] [-o OUT] FILE   compile FILE to OUT (default out.cnut)
//
// OUT is replaced only once the whole stream is written beside it: a write
// that fails (a full disk, the file size limit) or an OUT that may not be
// replaced (a FIFO, a device, a folder) leaves it as it was, names the
// reason on standard error and exits with 1.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Platform/CFileReplacement.h"
#include "Platform/ToolSignals.h"
#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"
#include "squirrel.h"

namespace {

void printFunc(HSQUIRRELVM, const SQChar* s, ...)
{
    va_list vl;
    va_start(vl, s);
    std::vprintf(s, vl);
    va_end(vl);
}

void printUsage(std::FILE* out)
{
    std::fputs(
        "usage: sq [-d] FILE [ARGS...]\n"
        "       sq -c [-d] [-o OUT] FILE\n"
        "  -c         compile only\n"
        "  -o OUT     where -c writes the closure stream (default out.cnut)\n"
        "  -d         compile with debug line information\n"
        "  -h, --help show this help\n",
        out);
}

int usage()
{
    printUsage(stderr);
    return 1;
}

void printLastError(HSQUIRRELVM v)
{
    const SQChar* err = nullptr;
    sq_getlasterror(v);
    if (SQ_SUCCEEDED(sq_getstring(v, -1, &err))) std::printf("Error [%s]\n", err);
    sq_pop(v, 1);
}

// Why the file cannot be read, in the system's words; empty when it can be.
// The library's own error names neither the file nor the cause.
std::string unreadableReason(const char* path)
{
    errno = 0;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return std::strerror(errno);
    std::fgetc(file);
    const int error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    return error ? std::strerror(error) : std::string();
}

// Whether the machine's last error is the library's own for a file it
// could not open or read.
bool lastErrorIsUnreadableFile(HSQUIRRELVM v)
{
    const SQChar* err = nullptr;
    sq_getlasterror(v);
    const bool unreadable =
        SQ_SUCCEEDED(sq_getstring(v, -1, &err)) && std::strcmp(err, "cannot open the file") == 0;
    sq_pop(v, 1);
    return unreadable;
}

// A script that failed to load: a file that could not be read is named with
// the cause, anything else (a compile error, memory that ran out) is the
// library's error.
void printLoadError(HSQUIRRELVM v, const char* path)
{
    const std::string reason = lastErrorIsUnreadableFile(v) ? unreadableReason(path) : std::string();
    if (reason.empty()) {
        printLastError(v);
        return;
    }
    std::printf("Error [cannot open the file %s: %s]\n", path, reason.c_str());
}

// Adds the bytes to the closure stream in memory; memory that runs out is
// a short write, which the language reports as its own error.
SQInteger appendToStream(SQUserPointer stream, SQUserPointer data, SQInteger size)
{
    auto& bytes = *static_cast<std::vector<unsigned char>*>(stream);
    const auto* first = static_cast<const unsigned char*>(data);
    try {
        bytes.insert(bytes.end(), first, first + size);
    } catch (const std::exception&) {
        return 0;
    }
    return size;
}

// Writes the compiled closure on the stack's top as a closure stream to
// output, which it replaces only once the stream is whole there; 0, or 1
// with the failure named. The stream is made in memory first, so that a
// closure that cannot be written leaves output as it was too.
int writeClosure(HSQUIRRELVM v, const std::string& output)
{
    std::vector<unsigned char> stream;
    if (SQ_FAILED(sq_writeclosure(v, appendToStream, &stream))) {
        printLastError(v);
        return 1;
    }
    const std::string failure = Platform::replaceFileContents(output, stream.data(), stream.size());
    if (failure.empty()) return 0;
    std::fprintf(stderr, "sq: cannot write %s: %s\n", output.c_str(), failure.c_str());
    return 1;
}

// The tool's whole run; the exit status.
int run(int argc, char** argv)
{
    // A write past the file size limit (ulimit -f) then fails with "File too
    // large", which is named and leaves the old output, instead of killing
    // the compiler; a stop signal (Ctrl+C) ends it without litter.
    Platform::InstallToolSignals();
    bool compileOnly = false;
    bool debugInfo = false;
    std::string output = "out.cnut";
    int argi = 1;
    for (; argi < argc && argv[argi][0] == '-' && argv[argi][1] != 0; argi++) {
        std::string opt = argv[argi];
        // Like every tool of the project: help goes to standard output, status 0.
        if (opt == "-h" || opt == "--help") {
            printUsage(stdout);
            return 0;
        }
        if (opt == "-c") {
            compileOnly = true;
        } else if (opt == "-d") {
            debugInfo = true;
        } else if (opt == "-o") {
            if (argi + 1 >= argc) return usage();
            output = argv[++argi];
        } else {
            return usage();
        }
    }
    if (argi >= argc) return usage();
    const char* file = argv[argi++];

    HSQUIRRELVM v = sq_open(1024);
    if (!v) {
        std::fprintf(stderr, "sq: cannot create the script machine\n");
        return 1;
    }
    sq_setprintfunc(v, printFunc);
    sq_enabledebuginfo(v, debugInfo ? SQTrue : SQFalse);
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_iolib(v);
    sqstd_register_systemlib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sqstd_seterrorhandlers(v);
    // The arguments after the script's name, as the array of strings ARGS.
    sq_pushstring(v, "ARGS", -1);
    sq_newarray(v, 0);
    for (int i = argi; i < argc; i++) {
        sq_pushstring(v, argv[i], -1);
        sq_arrayappend(v, -2);
    }
    sq_createslot(v, -3);

    int rc = 0;
    if (SQ_FAILED(sqstd_loadfile(v, file, SQTrue))) {
        printLoadError(v, file);
        rc = 1;
    } else if (compileOnly) {
        rc = writeClosure(v, output);
    } else {
        sq_pushroottable(v);
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue))) {
            printLastError(v);
            rc = 1;
        }
    }
    std::fflush(stdout);
    sq_close(v);
    return rc;
}

}  // namespace

// Memory that runs out outside the script machine (which raises its own
// "out of memory" error) is named, and the tool ends with status 1 instead
// of aborting.
int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("sq: out of memory\n", stderr);
        return 1;
    }
}
