// Interned, length-counted byte strings.
#pragma once

#include "sqobject.h"

// The language's string hash: only every step-th character takes part.
inline SQHash _hashstr(const SQChar* s, size_t l)
{
    SQHash h = (SQHash)l;
    size_t step = (l >> 5) | 1;
    for (; l >= step; l -= step) {
        h = h ^ ((h << 5) + (h >> 2) + (SQHash)(unsigned short)(signed char)*(s++));
    }
    return h;
}

// _hashstr of the concatenation a + b, without forming it: the hash takes
// the first l / step characters, which may run from a into b.
inline SQHash _hashstrpair(const SQChar* a, size_t la, const SQChar* b, size_t lb)
{
    const size_t l = la + lb;
    SQHash h = (SQHash)l;
    const size_t step = (l >> 5) | 1;
    const size_t taken = l / step;
    const size_t fromA = taken < la ? taken : la;
    for (size_t i = 0; i < fromA; i++)
        h = h ^ ((h << 5) + (h >> 2) + (SQHash)(unsigned short)(signed char)a[i]);
    for (size_t i = 0; i < taken - fromA; i++)
        h = h ^ ((h << 5) + (h >> 2) + (SQHash)(unsigned short)(signed char)b[i]);
    return h;
}

struct SQString : public SQRefCounted {
    SQString() {}
    ~SQString() {}

public:
    static SQString* Create(SQSharedState* ss, const SQChar*, SQInteger len = -1);
    // The interned string a + b, copied once from its two parts.
    static SQString* Concat(SQSharedState* ss, const SQChar* a, SQInteger la, const SQChar* b, SQInteger lb);
    SQInteger Next(const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval);
    void Release() override;
    SQSharedState* _sharedstate;
    SQString* _next;  // chain of the string table's bucket
    SQInteger _len;
    SQHash _hash;
    SQChar _val[1];
};
