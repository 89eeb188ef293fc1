// Classes (members, attributes, metamethods, locking) and instances.
#include "sqclass.h"

#include "sqclosure.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "sqtable.h"
#include "sqvm.h"

// Builds script classes and the instances made from them. A class maps each member name to an
// integer holding its kind and index, and keeps the values in two arrays; a derived class starts
// from copies of its base's map and arrays, so inherited indexes stay good in both. Creating an
// instance locks the class, and NewSlot then refuses changes, because each instance holds its own
// field values laid out by those indexes. Classes and instances join the shared collector chain
// when built, leave it when destroyed, and report what they refer to through Mark.
SQClass::SQClass(SQSharedState* ss, SQClass* base)
{
    _base = base;
    _typetag = nullptr;
    _hook = nullptr;
    _udsize = 0;
    _metamethods.resize(MT_LAST);
    if (_base) {
        _defaultvalues.copy(base->_defaultvalues);
        _methods.copy(base->_methods);
        _metamethods.copy(base->_metamethods);
        __ObjAddRef(_base);
    }
    _members = base ? base->_members->Clone() : SQTable::Create(ss, 0);
    __ObjAddRef(_members);
    _locked = false;
    INIT_CHAIN();
    ADD_TO_CHAIN(&_sharedstate->_gc_chain, this);
}

SQClass* SQClass::Create(SQSharedState* ss, SQClass* base)
{
    SQClass* newclass = (SQClass*)SQ_MALLOC(sizeof(SQClass));
    new (newclass) SQClass(ss, base);
    return newclass;
}

// Nulls the values in place and keeps the arrays at their size, so the indexes stored in _members
// still land inside them. The references to the base and the member table last until the
// destructor.
void SQClass::Finalize()
{
    _attributes.Null();
    for (auto& m : _defaultvalues) {
        m.val.Null();
        m.attrs.Null();
    }
    for (auto& m : _methods) {
        m.val.Null();
        m.attrs.Null();
    }
    for (auto& m : _metamethods) m.Null();
}

SQClass::~SQClass()
{
    RemoveFromChain(&_sharedstate->_gc_chain, this);
    Finalize();
    __ObjRelease(_members);
    if (_base) {
        __ObjRelease(_base);
    }
}

void SQClass::Release()
{
    if (!BeginRelease()) return;
    if (_hook) {
        SQRELEASEHOOK hook = _hook;
        // Cleared before the call, so the hook cannot be run a second time for this class.
        _hook = nullptr;
        hook(_typetag, 0);
    }
    SQClass* self = this;
    sq_delete(self, SQClass);
    EndRelease();
}

// A count limit of 100 gives 100; one above 0x01000000 gives 0x01000000, so the highest index is
// 0x00FFFFFF, the largest that _member_idx can extract.
SQUnsignedInteger SQClass::MaxMembers()
{
    const size_t countLimit = sq_vm_maxcount.load(std::memory_order_relaxed);
    return countLimit < SQ_MAX_CLASS_MEMBERS ? (SQUnsignedInteger)countLimit : SQ_MAX_CLASS_MEMBERS;
}

SQClass::NewSlotResult SQClass::NewSlot(SQSharedState* ss, const SQObjectPtr& key, const SQObjectPtr& val,
                                        bool bstatic)
{
    SQObjectPtr temp;
    if (_locked) return NewSlotResult::Locked;
    // A name that is already a field stays one, even for a function or a static value. Otherwise
    // temp keeps the lookup result for the branches below: null for a new name, a method index for
    // a known one.
    if (_members->Get(key, temp) && _isfield(temp)) {
        _defaultvalues[_member_idx(temp)].val = val;
        return NewSlotResult::Done;
    }
    bool isfunc = sq_type(val) == OT_CLOSURE || sq_type(val) == OT_NATIVECLOSURE;
    if (isfunc || bstatic) {
        SQInteger mmidx;
        // A function with a metamethod's name goes only into _metamethods and gets no entry in
        // _members, so Get and Next do not find it there.
        if (isfunc && (mmidx = ss->GetMetaMethodIdxByName(key)) != -1) {
            _metamethods[mmidx] = val;
        } else if (sq_type(temp) == OT_NULL) {
            if (_methods.size() >= MaxMembers()) return NewSlotResult::TooManyMembers;
            SQClassMember m;
            m.val = val;
            // Room first: a member table that cannot grow then leaves no
            // index to a member that is not there.
            _methods.reservemore(1);
            // The index is the size before the push: with two methods present, the third is stored
            // as 0x01000002.
            _members->NewSlot(key, SQObjectPtr(_make_method_idx((SQInteger)_methods.size())));
            _methods.push_back(m);
        } else {
            // Replaces an inherited method in this class's own copy; the base keeps its value, and
            // the member keeps its attributes.
            _methods[_member_idx(temp)].val = val;
        }
        return NewSlotResult::Done;
    }
    if (_defaultvalues.size() >= MaxMembers()) return NewSlotResult::TooManyMembers;
    SQClassMember m;
    m.val = val;
    _defaultvalues.reservemore(1);
    _members->NewSlot(key, SQObjectPtr(_make_field_idx((SQInteger)_defaultvalues.size())));
    _defaultvalues.push_back(m);
    return NewSlotResult::Done;
}

SQInstance* SQClass::CreateInstance()
{
    // The fields must be fixed before their values are copied: an instance made with two fields
    // has two slots, and a third field added later would index past them.
    if (!_locked) Lock();
    return SQInstance::Create(_sharedstate, this);
}

// Walks the member table and turns each stored index into the member's value. At the end it
// returns -1 and leaves outval as it was.
SQInteger SQClass::Next(const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval)
{
    SQObjectPtr oval;
    SQInteger idx = _members->Next(false, refpos, outkey, oval);
    if (idx != -1) {
        if (_ismethod(oval)) {
            outval = _methods[_member_idx(oval)].val;
        } else {
            SQObjectPtr& o = _defaultvalues[_member_idx(oval)].val;
            outval = _realval(o);
        }
    }
    return idx;
}

// Works on a locked class too, since attributes do not affect the layout of instances. Returns
// false for a name without an entry in _members.
bool SQClass::SetAttributes(const SQObjectPtr& key, const SQObjectPtr& val)
{
    SQObjectPtr idx;
    if (_members->Get(key, idx)) {
        if (_isfield(idx))
            _defaultvalues[_member_idx(idx)].attrs = val;
        else
            _methods[_member_idx(idx)].attrs = val;
        return true;
    }
    return false;
}

bool SQClass::GetAttributes(const SQObjectPtr& key, SQObjectPtr& outval)
{
    SQObjectPtr idx;
    if (_members->Get(key, idx)) {
        outval = (_isfield(idx) ? _defaultvalues[_member_idx(idx)].attrs : _methods[_member_idx(idx)].attrs);
        return true;
    }
    return false;
}

static void markCollectable(SQCollectable* c, SQMarkList& worklist)
{
    if (c) worklist.Add(c);
}

// Each object the class holds has to be reported here, or the collector could take it for
// unreachable. A new member that refers to an object needs its own line.
void SQClass::Mark(SQMarkList& worklist)
{
    markCollectable(_members, worklist);
    markCollectable(_base, worklist);
    sq_markobject(_attributes, worklist);
    for (auto& m : _defaultvalues) {
        sq_markobject(m.val, worklist);
        sq_markobject(m.attrs, worklist);
    }
    for (auto& m : _methods) {
        sq_markobject(m.val, worklist);
        sq_markobject(m.attrs, worklist);
    }
    for (auto& m : _metamethods) sq_markobject(m, worklist);
}

// ---- instances -------------------------------------------------------------

void SQInstance::Init(SQSharedState* ss)
{
    _userpointer = nullptr;
    _hook = nullptr;
    _userdatamem = nullptr;
    _memsize = 0;
    __ObjAddRef(_class);
    _delegate = nullptr;
    // The size comes from the class, so both constructors must set _class before calling Init. The
    // memory starts zeroed and _userpointer aims at it; with size 0 both pointers stay null.
    if (_class->_udsize > 0) {
        _memsize = _class->_udsize;
        _userdatamem = (unsigned char*)SQ_MALLOC(_memsize);
        std::memset(_userdatamem, 0, _memsize);
        _userpointer = _userdatamem;
    }
    INIT_CHAIN();
    ADD_TO_CHAIN(&_sharedstate->_gc_chain, this);
}

SQInstance::SQInstance(SQSharedState* ss, SQClass* c)
{
    _class = c;
    _values.resize(_class->_defaultvalues.size());
    // Slot n takes the default of field n, so one index from the member map serves the class and
    // the instance.
    for (SQUnsignedInteger n = 0; n < _values.size(); n++) _values[n] = _class->_defaultvalues[n].val;
    Init(ss);
}

// Takes the current values of the source, not the class defaults. Init then gives the copy its own
// user memory and no hook, so its user pointer never aims at the source's block.
SQInstance::SQInstance(SQSharedState* ss, SQInstance* i)
{
    _class = i->_class;
    _values.copy(i->_values);
    Init(ss);
}

SQInstance* SQInstance::Create(SQSharedState* ss, SQClass* theclass)
{
    SQInstance* newinst = (SQInstance*)ss->AllocInstanceBlock(sizeof(SQInstance));
    try {
        new (newinst) SQInstance(ss, theclass);
    } catch (...) {
        // Placement new does not free the block when the constructor throws, so it is handed back
        // here before the exception goes on.
        ss->FreeInstanceBlock(newinst, sizeof(SQInstance));
        throw;
    }
    return newinst;
}

SQInstance* SQInstance::Clone(SQSharedState* ss)
{
    SQInstance* newinst = (SQInstance*)SQ_MALLOC(sizeof(SQInstance));
    new (newinst) SQInstance(ss, this);
    if (_memsize > 0 && newinst->_userdatamem) std::memcpy(newinst->_userdatamem, _userdatamem, _memsize);
    return newinst;
}

void SQInstance::Finalize()
{
    for (auto& v : _values) v.Null();
}

SQInstance::~SQInstance()
{
    RemoveFromChain(&_sharedstate->_gc_chain, this);
    Finalize();
    __ObjRelease(_class);
    // _memsize was saved at creation, so the size is known without reading the class, which the
    // release above may have destroyed.
    if (_userdatamem) SQ_FREE(_userdatamem, _memsize);
}

void SQInstance::Release()
{
    if (!BeginRelease()) return;
    if (_hook) {
        SQRELEASEHOOK hook = _hook;
        _hook = nullptr;
        hook(_userpointer, 0);
    }
    // Read before the destructor runs, because the block must be given back afterwards, when
    // members may no longer be read.
    SQSharedState* ss = _sharedstate;
    this->SQInstance::~SQInstance();
    ss->FreeInstanceBlock(this, sizeof(SQInstance));
    EndRelease();
}

// Looks only in the instance's own class: a class copies its base's metamethods when created, so
// no walk up the bases is needed. On false, res is untouched.
bool SQInstance::GetMetaMethod(SQVM*, SQMetaMethod mm, SQObjectPtr& res)
{
    if (sq_type(_class->_metamethods[mm]) != OT_NULL) {
        res = _class->_metamethods[mm];
        return true;
    }
    return false;
}

// Compares addresses from the instance's own class upwards, so that class counts as a match. A
// null trg matches nothing and gives false.
bool SQInstance::InstanceOf(SQClass* trg)
{
    SQClass* parent = _class;
    while (parent != nullptr) {
        if (parent == trg) return true;
        parent = parent->_base;
    }
    return false;
}

// The bytes in _userdatamem are not scanned, so an object referred to only from there is not
// reported.
void SQInstance::Mark(SQMarkList& worklist)
{
    markCollectable(_class, worklist);
    for (auto& v : _values) sq_markobject(v, worklist);
}
