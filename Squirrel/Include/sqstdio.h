// The io library (file class, script loading helpers) and the stream
// interface shared by files and blobs.
#pragma once

#include "squirrel.h"

#define SQSTD_STREAM_TYPE_TAG 0x80000000

// Byte stream behind a script `stream` instance. Read and Write return the
// number of bytes moved; Seek returns 0 on success, -1 when the target lies
// outside the stream.
struct SQStream {
    virtual ~SQStream() {}
    virtual SQInteger Read(void* buffer, SQInteger size) = 0;
    virtual SQInteger Write(const void* buffer, SQInteger size) = 0;
    virtual SQInteger Flush() = 0;
    virtual SQInteger Tell() = 0;
    virtual SQInteger Len() = 0;
    virtual SQInteger Seek(SQInteger offset, SQInteger origin) = 0;
    virtual bool IsValid() = 0;
    virtual bool EOS() = 0;
};

#define SQ_SEEK_CUR 0
#define SQ_SEEK_END 1
#define SQ_SEEK_SET 2

// Loads a script file (a closure stream when it starts with the stream tag,
// otherwise source text, with or without a UTF-8 or UTF-16 byte-order mark) and
// pushes its main closure.
SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar* filename, SQBool printerror);
// Loads a script file and calls it with the value on the top of the stack as
// `this`; pushes the result when retval.
SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar* filename, SQBool retval, SQBool printerror);
// Writes the closure on the top of the stack to a file as a closure stream.
SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar* filename);

// Registers `file`, `loadfile`, `dofile`, `writeclosuretofile`, `stdin`,
// `stdout` and `stderr` into the table on the top of the stack.
SQRESULT sqstd_register_iolib(HSQUIRRELVM v);
