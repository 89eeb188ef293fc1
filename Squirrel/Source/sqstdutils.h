#pragma once
// Small helpers shared by the standard libraries (which use only the public API).
#include <cstdint>

#include "squirrel.h"

// Creates one native closure per entry (the list ends with a null name) and
// stores each as a new slot of the table or class on the top of the stack.
inline void sqstd_registerfunctions(HSQUIRRELVM v, const SQRegFunction* functions, SQBool isStatic = SQFalse)
{
    for (const SQRegFunction* f = functions; f->name != nullptr; ++f) {
        sq_pushstring(v, f->name, -1);
        sq_newclosure(v, f->f, 0);
        sq_setparamscheck(v, f->nparamscheck, f->typemask);
        sq_setnativeclosurename(v, -1, f->name);
        sq_newslot(v, -3, isStatic);
    }
}

// A type tag made of a number, as the stream classes use.
inline SQUserPointer sqstd_numbertag(uintptr_t tag)
{
    return reinterpret_cast<SQUserPointer>(tag);
}
