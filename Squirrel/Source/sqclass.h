// Classes and their instances.
#pragma once

#include "sqobject.h"
#include "sqtable.h"

struct SQInstance;

struct SQClassMember {
    SQClassMember() {}
    SQClassMember(const SQClassMember& o) : val(o.val), attrs(o.attrs) {}
    SQClassMember& operator=(const SQClassMember& o)
    {
        val = o.val;
        attrs = o.attrs;
        return *this;
    }
    SQObjectPtr val;
    SQObjectPtr attrs;
};

typedef sqvector<SQClassMember> SQClassMemberVec;

// A class's member map stores an integer per name: the kind in the high bits
// and the index into _defaultvalues (fields) or _methods (methods, statics).
#define MEMBER_TYPE_METHOD 0x01000000
#define MEMBER_TYPE_FIELD 0x02000000

#define _ismethod(o) (_integer(o) & MEMBER_TYPE_METHOD)
#define _isfield(o) (_integer(o) & MEMBER_TYPE_FIELD)
#define _make_method_idx(i) ((SQInteger)(MEMBER_TYPE_METHOD | (i)))
#define _make_field_idx(i) ((SQInteger)(MEMBER_TYPE_FIELD | (i)))
#define _member_type(o) (_integer(o) & 0xFF000000)
#define _member_idx(o) (_integer(o) & 0x00FFFFFF)

// The most fields, and the most methods and statics, a class holds: their
// indexes must fit below the kind bits. Lower while a test lowers the count
// limit (sq_vm_setcountlimit).
constexpr SQUnsignedInteger SQ_MAX_CLASS_MEMBERS = MEMBER_TYPE_METHOD;

struct SQClass : public CHAINABLE_OBJ {
    SQClass(SQSharedState* ss, SQClass* base);

public:
    static SQClass* Create(SQSharedState* ss, SQClass* base);
    ~SQClass();
    enum class NewSlotResult { Done, Locked, TooManyMembers };
    NewSlotResult NewSlot(SQSharedState* ss, const SQObjectPtr& key, const SQObjectPtr& val, bool bstatic);
    // The member limit in force: SQ_MAX_CLASS_MEMBERS or the count limit, the lower.
    static SQUnsignedInteger MaxMembers();
    bool Get(const SQObjectPtr& key, SQObjectPtr& val)
    {
        if (_members->Get(key, val)) {
            if (_isfield(val)) {
                SQObjectPtr& o = _defaultvalues[_member_idx(val)].val;
                val = _realval(o);
            } else {
                val = _methods[_member_idx(val)].val;
            }
            return true;
        }
        return false;
    }
    bool SetAttributes(const SQObjectPtr& key, const SQObjectPtr& val);
    bool GetAttributes(const SQObjectPtr& key, SQObjectPtr& outval);
    // Locks the class and its bases, in a loop: inheritance chains may be long.
    void Lock()
    {
        for (SQClass* c = this; c; c = c->_base) c->_locked = true;
    }
    void Release() override;
    void Finalize() override;
    void Mark(SQMarkList& worklist) override;
    SQObjectType GetType() override { return OT_CLASS; }
    SQInteger Next(const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval);
    SQInstance* CreateInstance();
    SQTable* _members;
    SQClass* _base;
    SQClassMemberVec _defaultvalues;
    SQClassMemberVec _methods;
    SQObjectPtrVec _metamethods;
    SQObjectPtr _attributes;
    SQUserPointer _typetag;
    SQRELEASEHOOK _hook;
    bool _locked;
    SQInteger _udsize;
};

#define calcinstancesize(_theclass_) (_theclass_->_udsize)

struct SQInstance : public SQDelegable {
    void Init(SQSharedState* ss);
    SQInstance(SQSharedState* ss, SQClass* c);
    SQInstance(SQSharedState* ss, SQInstance* c);

public:
    static SQInstance* Create(SQSharedState* ss, SQClass* theclass);
    SQInstance* Clone(SQSharedState* ss);
    ~SQInstance();
    // The member's node in the class, whose value is its index and kind.
    SQTable::_HashNode* Member(const SQObjectPtr& key)
    {
        if (sq_type(key) == OT_NULL) return nullptr;
        SQTable* members = _class->_members;
        return members->_Get(key, HashObj(key) & (members->_numofnodes - 1));
    }
    bool Get(const SQObjectPtr& key, SQObjectPtr& val)
    {
        SQTable::_HashNode* n = Member(key);
        if (!n) return false;
        const SQObjectPtr& idx = n->val;
        if (_isfield(idx)) {
            SQObjectPtr& o = _values[_member_idx(idx)];
            val = _realval(o);
        } else {
            val = _class->_methods[_member_idx(idx)].val;
        }
        return true;
    }
    bool Set(const SQObjectPtr& key, const SQObjectPtr& val)
    {
        SQTable::_HashNode* n = Member(key);
        if (n && _isfield(n->val)) {
            _values[_member_idx(n->val)] = val;
            return true;
        }
        return false;
    }
    void Release() override;
    void Finalize() override;
    void Mark(SQMarkList& worklist) override;
    SQObjectType GetType() override { return OT_INSTANCE; }
    bool InstanceOf(SQClass* trg);
    bool GetMetaMethod(SQVM* v, SQMetaMethod mm, SQObjectPtr& res) override;

    SQClass* _class;
    SQUserPointer _userpointer;
    SQRELEASEHOOK _hook;
    SQInteger _memsize;
    SQObjectPtrVec _values;
    unsigned char* _userdatamem;  // the class's per-instance user memory, or null
};
