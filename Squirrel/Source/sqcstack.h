// The C stack of the running system thread, which every nested entry into
// the interpreter and every native call uses, whichever script thread runs.
#pragma once

// Whether the caller is so deep in its system thread's C stack that a
// further nested call must fail with a stack overflow. The room kept below
// serves the natives of the deepest call, the unwinding of the error and the
// error handler, which may go halfway into it (inerrorhandler) so that it can
// report the overflow that raised the error it handles.
bool SQCStackExhausted(bool inerrorhandler);
