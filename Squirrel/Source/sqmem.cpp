// Memory allocation of the script machine.
#include "sqpcheader.h"

void* sq_vm_malloc(SQUnsignedInteger size)
{
    return std::malloc(size ? size : 1);
}

void* sq_vm_realloc(void* p, SQUnsignedInteger, SQUnsignedInteger size)
{
    return std::realloc(p, size ? size : 1);
}

void sq_vm_free(void* p, SQUnsignedInteger)
{
    std::free(p);
}

void* sq_malloc(SQUnsignedInteger size)
{
    return sq_vm_malloc(size);
}

void* sq_realloc(void* p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize)
{
    return sq_vm_realloc(p, oldsize, newsize);
}

void sq_free(void* p, SQUnsignedInteger size)
{
    sq_vm_free(p, size);
}
