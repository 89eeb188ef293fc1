// Blocks of native memory owned by the script machine.
#pragma once

#include "sqobject.h"

struct SQUserData : SQDelegable {
    SQUserData(SQSharedState* ss, SQInteger size);
    ~SQUserData();
    static SQUserData* Create(SQSharedState* ss, SQInteger size);
    void Mark(SQMarkList& worklist) override;
    // Only the delegate is dropped here: a block caught in a reference cycle lets go of that
    // object while its bytes and hook stay in place.
    void Finalize() override { SetDelegate(nullptr); }
    SQObjectType GetType() override { return OT_USERDATA; }
    void Release() override;
    SQInteger _size;
    SQRELEASEHOOK _hook;
    SQUserPointer _typetag;
    SQChar* _val;
};
