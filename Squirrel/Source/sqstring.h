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

struct SQString : public SQRefCounted {
    SQString() {}
    ~SQString() {}

public:
    static SQString* Create(SQSharedState* ss, const SQChar*, SQInteger len = -1);
    SQInteger Next(const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval);
    void Release() override;
    SQSharedState* _sharedstate;
    SQString* _next;  // chain of the string table's bucket
    SQInteger _len;
    SQHash _hash;
    SQChar _val[1];
};
