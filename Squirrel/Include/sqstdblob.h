// The blob library: growable byte buffers with the stream interface.
#pragma once

#include "squirrel.h"

// Pushes a new zero-filled blob of `size` bytes; returns its data (null on failure).
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size);
// The data of the blob at idx.
SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr);
// The size of the blob at idx, or -1 when it is not a blob.
SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx);

// Registers `stream`, `blob` and the byte-casting functions into the table on
// the top of the stack.
SQRESULT sqstd_register_bloblib(HSQUIRRELVM v);
