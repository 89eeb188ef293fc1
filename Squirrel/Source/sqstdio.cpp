// The io library: the `file` stream class, the standard streams, and loading,
// running and writing scripts as files.
#include "sqstdio.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "sqstdstream.h"
#include "sqstdutils.h"

// Lets scripts open, read, write and close C files as stream objects, and lets scripts and hosts
// load, run and save closures as files. An SQFile wraps a FILE pointer and is attached to a script
// instance as its user pointer; a release hook deletes it with the instance. Loading reads the
// whole file into memory, then picks by the leading bytes between deserializing a closure and
// converting the text to UTF-8 for the compiler. Registration must declare the stream class first,
// because the standard streams are created as instances of it.
#define SQSTD_FILE_TYPE_TAG (SQSTD_STREAM_TYPE_TAG | 0x00000001)

namespace {

// A C file as a stream. Files opened by script are owned and closed with the
// object; the standard streams are only borrowed.
class SQFile : public SQStream {
public:
    // With owns true the FILE is closed by Close or the destructor; with owns false it is left
    // open for the rest of the process.
    SQFile(FILE* file, bool owns) : file_(file), owns_(owns) {}
    ~SQFile() override { Close(); }
    SQFile(const SQFile&) = delete;
    SQFile& operator=(const SQFile&) = delete;

    SQInteger Read(void* buffer, SQInteger size) override
    {
        return size > 0 ? static_cast<SQInteger>(std::fread(buffer, 1, static_cast<size_t>(size), file_)) : 0;
    }

    SQInteger Write(const void* buffer, SQInteger size) override
    {
        return size > 0 ? static_cast<SQInteger>(std::fwrite(buffer, 1, static_cast<size_t>(size), file_))
                        : 0;
    }

    SQInteger Flush() override { return std::fflush(file_); }
    SQInteger Tell() override { return static_cast<SQInteger>(std::ftell(file_)); }

    // Measures by seeking to the end and back, so the position is unchanged afterwards. Gives -1
    // when the stream cannot tell its position or seek.
    SQInteger Len() override
    {
        long previous = std::ftell(file_);
        if (previous < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
        long size = std::ftell(file_);
        std::fseek(file_, previous, SEEK_SET);
        return static_cast<SQInteger>(size);
    }

    SQInteger Seek(SQInteger offset, SQInteger origin) override
    {
        int whence = SEEK_SET;
        switch (origin) {
            case SQ_SEEK_SET:
                whence = SEEK_SET;
                break;
            case SQ_SEEK_CUR:
                whence = SEEK_CUR;
                break;
            case SQ_SEEK_END:
                whence = SEEK_END;
                break;
            default:
                return -1;
        }
        return std::fseek(file_, offset, whence) == 0 ? 0 : -1;
    }

    bool IsValid() override { return file_ != nullptr; }
    // feof turns true only after a read has run into the end, so a file read exactly to its last
    // byte does not report the end yet.
    bool EOS() override { return std::feof(file_) != 0; }

    // Clearing file_ makes a second call, or the destructor after an explicit close, do nothing. A
    // borrowed stream keeps its pointer and stays valid.
    void Close()
    {
        if (file_ != nullptr && owns_) {
            std::fclose(file_);
            file_ = nullptr;
            owns_ = false;
        }
    }

private:
    FILE* file_;
    bool owns_;
};

SQUserPointer fileTag()
{
    return sqstd_numbertag(SQSTD_FILE_TYPE_TAG);
}

// The user pointer was stored as an SQStream*, so it must be cast back to that type; the virtual
// destructor then closes an owned file.
SQInteger releaseFile(SQUserPointer p, SQInteger)
{
    delete static_cast<SQStream*>(p);
    return 1;
}

// Takes ownership of file, even on failure, where it is deleted and an owned handle is closed with
// it. The previous stream, left by a constructor called twice, is deleted only once the new one is
// in place.
SQRESULT attachFile(HSQUIRRELVM v, SQInteger idx, SQFile* file)
{
    SQUserPointer old = nullptr;
    sq_getinstanceup(v, idx, &old, nullptr);
    if (SQ_FAILED(sq_setinstanceup(v, idx, static_cast<SQStream*>(file)))) {
        delete file;
        return SQ_ERROR;
    }
    sq_setreleasehook(v, idx, releaseFile);
    if (old != nullptr) delete static_cast<SQStream*>(old);
    return SQ_OK;
}

// file(path, mode): mode as for C fopen ("r", "wb", "a+" ...).
SQInteger file_constructor(HSQUIRRELVM v)
{
    const SQChar* path = nullptr;
    const SQChar* mode = nullptr;
    sq_getstring(v, 2, &path);
    sq_getstring(v, 3, &mode);
    FILE* handle = std::fopen(path, mode);
    if (handle == nullptr) return sq_throwerror(v, "cannot open file");
    return SQ_FAILED(attachFile(v, 1, new SQFile(handle, true))) ? SQ_ERROR : 0;
}

// Closes the handle but leaves the SQFile attached, so the release hook still has an object to
// delete later.
SQInteger file_close(HSQUIRRELVM v)
{
    SQUserPointer up = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &up, fileTag()))) return SQ_ERROR;
    if (up != nullptr) static_cast<SQFile*>(static_cast<SQStream*>(up))->Close();
    return 0;
}

SQInteger file__typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, "file", -1);
    return 1;
}

// The parameter masks guarantee strings for path and mode, which is why the constructor does not
// check its sq_getstring calls.
const SQRegFunction fileMethods[] = {
    {"constructor", file_constructor, 3, "xss"},
    {"close", file_close, 1, "x"},
    {"_typeof", file__typeof, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// Reads a whole file; the error to raise when it cannot be opened or read,
// or when its bytes do not fit in memory, nullptr when it is read.
const SQChar* readWholeFile(const SQChar* path, std::string& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return "cannot open the file";
    const SQChar* error = nullptr;
    // Appending can throw; catching it here lets the fclose below run on every path.
    try {
        char buffer[16384];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
        // fread returns 0 both at the end and on an error, and only ferror tells them apart.
        if (std::ferror(file) != 0) error = "cannot open the file";
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    std::fclose(file);
    return error;
}

// Picks one to four bytes by the size of c. For example U+20AC takes the three-byte branch and
// gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 text (after its byte-order mark) as UTF-8; an unpaired surrogate
// becomes U+FFFD and a trailing odd byte is dropped.
std::string utf16ToUtf8(const std::string& bytes, size_t from, bool bigEndian)
{
    // Needs at + 1 to be inside bytes. The casts to unsigned char keep bytes from 0x80 up from
    // being sign-extended.
    auto unit = [&](size_t at) {
        auto lo = static_cast<unsigned char>(bytes[at + (bigEndian ? 1 : 0)]);
        auto hi = static_cast<unsigned char>(bytes[at + (bigEndian ? 0 : 1)]);
        return static_cast<uint32_t>(hi << 8 | lo);
    };
    std::string out;
    for (size_t at = from; at + 1 < bytes.size(); at += 2) {
        uint32_t c = unit(at);
        // A high surrogate needs a complete second unit after it; at the end of the text it falls
        // through to the replacement below.
        if (c >= 0xD800 && c < 0xDC00 && at + 3 < bytes.size()) {
            uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                // The extra step then skips the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            } else {
                // The second unit is not consumed, so D83D 0041 becomes U+FFFD followed by "A".
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

// Holds a reference, so the string must outlive the reader. position never exceeds the string's
// size, which keeps the subtraction in readFromMemory from wrapping.
struct MemoryReader {
    const std::string& bytes;
    size_t position;
};

SQInteger readFromMemory(SQUserPointer user, SQUserPointer buffer, SQInteger size)
{
    auto* reader = static_cast<MemoryReader*>(user);
    size_t left = reader->bytes.size() - reader->position;
    size_t n = size > 0 ? std::min(static_cast<size_t>(size), left) : 0;
    std::memcpy(buffer, reader->bytes.data() + reader->position, n);
    reader->position += n;
    return static_cast<SQInteger>(n);
}

SQInteger writeToFile(SQUserPointer file, SQUserPointer buffer, SQInteger size)
{
    return static_cast<SQInteger>(
        std::fwrite(buffer, 1, static_cast<size_t>(size), static_cast<FILE*>(file)));
}

// loadfile(path [, raiseerror]): the main closure of the file.
SQInteger io_loadfile(HSQUIRRELVM v)
{
    const SQChar* path = nullptr;
    sq_getstring(v, 2, &path);
    SQBool raiseerror = SQFalse;
    if (sq_gettop(v) > 2) sq_getbool(v, 3, &raiseerror);
    return SQ_SUCCEEDED(sqstd_loadfile(v, path, raiseerror)) ? 1 : SQ_ERROR;
}

// dofile(path [, raiseerror]): runs the file with the caller's `this`.
SQInteger io_dofile(HSQUIRRELVM v)
{
    const SQChar* path = nullptr;
    sq_getstring(v, 2, &path);
    SQBool raiseerror = SQFalse;
    if (sq_gettop(v) > 2) sq_getbool(v, 3, &raiseerror);
    // sqstd_dofile expects the `this` for the script on the top of the stack.
    sq_push(v, 1);
    return SQ_SUCCEEDED(sqstd_dofile(v, path, SQTrue, raiseerror)) ? 1 : SQ_ERROR;
}

SQInteger io_writeclosuretofile(HSQUIRRELVM v)
{
    const SQChar* path = nullptr;
    sq_getstring(v, 2, &path);
    // The closure to write has to be on the top; the pop below removes this copy whether or not
    // writing succeeded.
    sq_push(v, 3);
    SQRESULT result = sqstd_writeclosuretofile(v, path);
    sq_pop(v, 1);
    return SQ_SUCCEEDED(result) ? 0 : SQ_ERROR;
}

const SQRegFunction ioGlobals[] = {
    {"loadfile", io_loadfile, -2, ".sb"},
    {"dofile", io_dofile, -2, ".sb"},
    {"writeclosuretofile", io_writeclosuretofile, 3, ".sc"},
    {nullptr, nullptr, 0, nullptr},
};

// Stores a borrowed standard stream as a `file` instance in the table at -1.
void registerStandardStream(HSQUIRRELVM v, const SQChar* name, FILE* stream)
{
    sq_pushstring(v, name, -1);
    sq_pushregistrytable(v);
    sq_pushstring(v, "std_file", -1);
    sq_rawget(v, -2);
    // Removing the registry leaves table, name, class. The instance then replaces the class, so
    // the table is at -3 for sq_newslot.
    sq_remove(v, -2);
    if (SQ_SUCCEEDED(sq_createinstance(v, -1))) {
        sq_remove(v, -2);
        attachFile(v, -1, new SQFile(stream, false));
        sq_newslot(v, -3, SQFalse);
    } else {
        // Drops the class and the name, leaving the table on top again.
        sq_pop(v, 2);
    }
}

}  // namespace

SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar* filename, SQBool printerror)
{
    std::string bytes;
    if (const SQChar* error = readWholeFile(filename, bytes)) return sq_throwerror(v, error);
    // The explicit length makes a file shorter than the prefix compare unequal.
    auto startsWith = [&](const char* prefix, size_t n) { return bytes.compare(0, n, prefix, n) == 0; };
    // These two leading bytes select a serialized closure, which bypasses the text conversion and
    // the compiler.
    if (startsWith("\xFA\xFA", 2)) {
        MemoryReader reader{bytes, 0};
        return sq_readclosure(v, readFromMemory, &reader);
    }
    std::string text;
    try {
        if (startsWith("\xEF\xBB\xBF", 3)) {
            text = bytes.substr(3);
        } else if (startsWith("\xFF\xFE", 2)) {
            text = utf16ToUtf8(bytes, 2, false);
        } else if (startsWith("\xFE\xFF", 2)) {
            text = utf16ToUtf8(bytes, 2, true);
        } else {
            text = std::move(bytes);
        }
    } catch (const std::bad_alloc&) {
        return sq_throwerror(v, "out of memory");
    }
    // The compiler counts the text's length as an SQInteger.
    if (text.size() > static_cast<size_t>(std::numeric_limits<SQInteger>::max()))
        return sq_throwerror(v, "script too big");
    return sq_compilebuffer(v, text.c_str(), static_cast<SQInteger>(text.size()), filename, printerror);
}

SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar* filename, SQBool retval, SQBool printerror)
{
    if (SQ_FAILED(sqstd_loadfile(v, filename, printerror))) return SQ_ERROR;
    // The stack is now this, closure; pushing `this` again gives the call its one argument.
    sq_push(v, -2);
    if (SQ_FAILED(sq_call(v, 1, retval, SQTrue))) {
        sq_pop(v, 1);
        return SQ_ERROR;
    }
    // The call leaves the closure below any result. Removing it leaves the caller's `this`,
    // followed by the result if retval is set.
    sq_remove(v, retval ? -2 : -1);
    return SQ_OK;
}

SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar* filename)
{
    FILE* file = std::fopen(filename, "wb");
    if (file == nullptr) return sq_throwerror(v, "cannot open the file");
    SQRESULT result = sq_writeclosure(v, writeToFile, file);
    // Buffered bytes may reach the disk only at fclose, so its failure counts as a write error. An
    // earlier error from sq_writeclosure is kept instead.
    if (std::fclose(file) != 0 && SQ_SUCCEEDED(result)) return sq_throwerror(v, "io error");
    return result;
}

SQRESULT sqstd_register_iolib(HSQUIRRELVM v)
{
    if (SQ_FAILED(sqstd_declarestream(v, "file", fileTag(), "std_file", fileMethods, ioGlobals)))
        return SQ_ERROR;
    registerStandardStream(v, "stdout", stdout);
    registerStandardStream(v, "stdin", stdin);
    registerStandardStream(v, "stderr", stderr);
    return SQ_OK;
}
