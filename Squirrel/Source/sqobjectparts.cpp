// The objects' parts for a host that stores them outside the machine: the
// only place outside the machine's own files that reads or builds its object
// structures field by field (see sqobjectparts.h).
#include "sqobjectparts.h"

#include <new>

#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqinstructioncode.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "sqvm.h"

// ---- SQObjectRef ------------------------------------------------------------------

SQObjectRef::SQObjectRef() noexcept
{
    // The value word is cleared along with the type, so an empty reference carries no stale
    // pointer bits.
    _type = OT_NULL;
    _unVal.raw = 0;
}

SQObjectRef::SQObjectRef(const HSQOBJECT& object) noexcept : HSQOBJECT(object)
{
    // Takes a reference of its own, next to whatever the caller holds. Values of uncounted types
    // pass through unchanged.
    __AddRef(_type, _unVal);
}

SQObjectRef::SQObjectRef(const SQObjectRef& other) noexcept : SQObjectRef(other.handle()) {}

SQObjectRef::SQObjectRef(SQObjectRef&& other) noexcept : HSQOBJECT(other.handle())
{
    // The count moves over with the pointer; the emptied source has nothing left to release in its
    // destructor.
    other._type = OT_NULL;
    other._unVal.raw = 0;
}

SQObjectRef& SQObjectRef::operator=(const SQObjectRef& other) noexcept
{
    HSQOBJECT old = *this;
    static_cast<HSQOBJECT&>(*this) = other.handle();
    // The new object is counted before the old one is released, so assigning a reference to itself
    // cannot drop the count to 0 in between.
    __AddRef(_type, _unVal);
    __Release(old._type, old._unVal);
    return *this;
}

SQObjectRef& SQObjectRef::operator=(SQObjectRef&& other) noexcept
{
    // Without this test a self-move would empty the reference and release its object.
    if (this == &other) return *this;
    HSQOBJECT old = *this;
    static_cast<HSQOBJECT&>(*this) = other.handle();
    other._type = OT_NULL;
    other._unVal.raw = 0;
    // Released last, when this reference already holds its new value, because the release may free
    // the object and set off further frees.
    __Release(old._type, old._unVal);
    return *this;
}

SQObjectRef::~SQObjectRef()
{
    __Release(_type, _unVal);
}

// Goes through the move assignment, which releases the old value.
void SQObjectRef::Null() noexcept
{
    *this = SQObjectRef();
}

SQObjectRef SQObjectRef::integer(SQInteger value) noexcept
{
    // The SQObjectPtr overload for the argument's type sets the type tag, here and in the two
    // functions below. Such values carry no count.
    return SQObjectRef(SQObjectPtr(value));
}

SQObjectRef SQObjectRef::boolean(bool value) noexcept
{
    return SQObjectRef(SQObjectPtr(value));
}

SQObjectRef SQObjectRef::number(SQFloat value) noexcept
{
    return SQObjectRef(SQObjectPtr(value));
}

namespace {

// Builds a borrowed handle without raising the count. It holds good as long as something else owns
// the object; wrapping it in an SQObjectRef adds a reference.
HSQOBJECT handleOf(SQRefCounted* object, SQObjectType type)
{
    HSQOBJECT o;
    o._type = type;
    o._unVal.raw = 0;
    o._unVal.pRefCounted = object;
    return o;
}

// The cast selects the handle constructor, which adds a reference, so the result stays valid after
// o is changed or destroyed.
SQObjectRef refTo(const SQObjectPtr& o)
{
    return SQObjectRef(static_cast<const SQObject&>(o));
}

// values may be null when count is 0, which the callers below use for empty vectors.
std::vector<SQObjectRef> refsOf(const SQObjectPtr* values, SQInteger count)
{
    std::vector<SQObjectRef> refs;
    refs.reserve(static_cast<size_t>(count));
    for (SQInteger i = 0; i < count; ++i) refs.push_back(refTo(values[i]));
    return refs;
}

// Writes as many slots as refs has, so the caller must have made sure that values has room. Each
// overwritten slot releases what it held.
void assignRefs(SQObjectPtr* values, const std::vector<SQObjectRef>& refs)
{
    for (size_t i = 0; i < refs.size(); ++i) values[i] = refs[i].handle();
}

}  // namespace

// ---- enumerating ----------------------------------------------------------------

void sq_visitparts(const HSQOBJECT& o, SQPartVisitor visit, void* context)
{
    // Visits one level only: to go deeper, the visitor has to call again for the parts it gets.
    // The handles are borrowed, so a visitor that keeps one needs a reference of its own.
    auto part = [&](const SQObject& value) { visit(context, value); };
    // The delegate comes first, for each delegable type, including those without a case in the
    // switch.
    if (is_delegable(o) && _delegable(o)->_delegate) part(handleOf(_delegable(o)->_delegate, OT_TABLE));
    switch (sq_type(o)) {
        case OT_ARRAY: {
            SQArray* array = _array(o);
            for (SQInteger i = 0; i < array->Size(); ++i) part(array->_values[i]);
            break;
        }
        case OT_TABLE: {
            SQTable* table = _table(o);
            // Walks the node storage directly, where a null key marks an unused node. Values are
            // passed as stored, so a weak reference arrives as itself and not as its target.
            for (SQInteger i = 0; i < table->_numofnodes; ++i) {
                const SQTable::_HashNode& node = table->_nodes[i];
                if (sq_type(node.key) == OT_NULL) continue;
                part(node.key);
                part(node.val);
            }
            break;
        }
        case OT_INSTANCE: {
            SQInstance* instance = _instance(o);
            SQObjectPtr position, key, member, value;
            SQInteger next;
            // The class supplies the member names, the instance its own values. Next() returns the
            // position to go on from, or -1 at the end. A member whose value is a class is left
            // out together with its key.
            while ((next = instance->_class->Next(position, key, member)) != -1) {
                position = next;
                if (instance->Get(key, value) && sq_type(value) != OT_CLASS) {
                    part(key);
                    part(value);
                }
            }
            break;
        }
        case OT_CLASS: {
            SQClass* cls = _class(o);
            SQObjectPtr position, key, value;
            SQInteger next;
            // The same walk and the same exclusion as for an instance, but with the values the
            // class itself holds.
            while ((next = cls->Next(position, key, value)) != -1) {
                position = next;
                if (sq_type(value) != OT_CLASS) {
                    part(key);
                    part(value);
                }
            }
            break;
        }
        case OT_CLOSURE: {
            SQClosure* closure = _closure(o);
            for (SQUnsignedInteger i = 0; i < closure->_defaultparams.size(); ++i)
                part(closure->_defaultparams[i]);
            for (SQUnsignedInteger i = 0; i < closure->_outervalues.size(); ++i)
                part(closure->_outervalues[i]);
            part(closure->_function);
            break;
        }
        case OT_FUNCPROTO: {
            SQFunctionProto* f = _funcproto(o);
            // sq_clearfunctionparts() releases this same set of fields, so a new object field in
            // the prototype belongs in both.
            part(f->_sourcename);
            part(f->_name);
            for (SQInteger i = 0; i < f->_nlocalvarinfos; ++i) part(f->_localvarinfos[i]._name);
            for (SQInteger i = 0; i < f->_nliterals; ++i) part(f->_literals[i]);
            for (SQInteger i = 0; i < f->_nparameters; ++i) part(f->_parameters[i]);
            for (SQInteger i = 0; i < f->_nfunctions; ++i) part(f->_functions[i]);
            for (SQInteger i = 0; i < f->_noutervalues; ++i) {
                part(f->_outervalues[i]._name);
                part(f->_outervalues[i]._src);
            }
            break;
        }
        default:
            break;
    }
}

void sq_visittable(const HSQOBJECT& table, bool realValues, SQSlotVisitor visit, void* context)
{
    SQTable* t = _table(table);
    SQObjectPtr position, key, value;
    SQInteger next;
    // Next() takes the opposite flag, whether weak references come out as they are. With
    // realValues set, the visitor gets their targets instead.
    while ((next = t->Next(!realValues, position, key, value)) != -1) {
        position = next;
        visit(context, key, value);
    }
}

void sq_visitmembers(const HSQOBJECT& classOrInstance, SQSlotVisitor visit, void* context)
{
    const bool isInstance = sq_type(classOrInstance) == OT_INSTANCE;
    // The handle has to be a class or an instance: whatever is not an instance is read as a class.
    SQClass* cls = isInstance ? _instance(classOrInstance)->_class : _class(classOrInstance);
    std::vector<std::pair<SQObjectPtr, SQObjectPtr>> members;
    SQObjectPtr position, key, value;
    SQInteger next;
    while ((next = cls->Next(position, key, value)) != -1) {
        position = next;
        // The copies are counted, so the collected keys and values live until the visits end even
        // if the class drops them.
        members.emplace_back(key, value);
    }
    // Collected first: a visitor may run script code that changes the class.
    for (auto& [memberKey, memberValue] : members) {
        if (isInstance) {
            // An instance's value is read just before its own visit, so changes made during
            // earlier visits are seen. Clearing first keeps the class's value from showing through
            // if Get() finds nothing.
            memberValue.Null();
            _instance(classOrInstance)->Get(memberKey, memberValue);
        }
        visit(context, memberKey, memberValue);
    }
}

std::string_view sq_stringbytes(const HSQOBJECT& string)
{
    // The view points into the string object and is valid only while that object lives. The length
    // comes from _len, so zero bytes inside the string are kept.
    return std::string_view(_stringval(string), static_cast<size_t>(_string(string)->_len));
}

SQObjectRef sq_roottableof(HSQUIRRELVM v)
{
    return refTo(v->_roottable);
}

SQInteger sq_tableslotcount(const HSQOBJECT& table)
{
    return _table(table)->CountUsed();
}

SQObjectRef sq_tabledelegate(const HSQOBJECT& table)
{
    SQTable* delegate = _table(table)->_delegate;
    // The table's plain pointer becomes a counted reference; a table without a delegate gives an
    // empty one.
    return delegate ? SQObjectRef(handleOf(delegate, OT_TABLE)) : SQObjectRef();
}

bool sq_gettableslot(const HSQOBJECT& table, const HSQOBJECT& key, SQObjectRef& value)
{
    SQObjectPtr found;
    // On a miss, value keeps what it had. The same goes for sq_getinstancemember().
    if (!_table(table)->Get(SQObjectPtr(key), found)) return false;
    value = refTo(found);
    return true;
}

std::vector<SQObjectRef> sq_arrayvalues(const HSQOBJECT& array)
{
    SQArray* a = _array(array);
    // Element 0 is addressed only when there is one. Stored weak references are returned as such,
    // unlike in SQArray::Next(), which gives their targets.
    return refsOf(a->Size() ? &a->_values[0] : nullptr, a->Size());
}

bool sq_getinstancemember(const HSQOBJECT& instance, const HSQOBJECT& key, SQObjectRef& value)
{
    SQObjectPtr found;
    if (!_instance(instance)->Get(SQObjectPtr(key), found)) return false;
    value = refTo(found);
    return true;
}

SQObjectRef sq_weakreftarget(const HSQOBJECT& weakref)
{
    // The result is a strong reference that keeps the target alive, or an empty one when the
    // target is already gone.
    return SQObjectRef(_weakref(weakref)->_obj);
}

SQClosureParts sq_closureparts(const HSQOBJECT& closure)
{
    SQClosure* c = _closure(closure);
    SQClosureParts parts;
    parts.function = refTo(c->_function);
    parts.env = refTo(c->_env);
    parts.outerValues = refsOf(c->_outervalues.size() ? &c->_outervalues[0] : nullptr,
                               static_cast<SQInteger>(c->_outervalues.size()));
    parts.defaultParams = refsOf(c->_defaultparams.size() ? &c->_defaultparams[0] : nullptr,
                                 static_cast<SQInteger>(c->_defaultparams.size()));
    return parts;
}

// These counts are what sq_makefunction() needs to build a prototype of the same shape, which
// sq_setfunctionparts() can then fill.
SQFunctionCounts sq_functioncounts(const HSQOBJECT& proto)
{
    const SQFunctionProto* f = _funcproto(proto);
    SQFunctionCounts n;
    n.instructions = f->_ninstructions;
    n.literals = f->_nliterals;
    n.parameters = f->_nparameters;
    n.functions = f->_nfunctions;
    n.outerValues = f->_noutervalues;
    n.lineInfos = f->_nlineinfos;
    n.localVars = f->_nlocalvarinfos;
    n.defaultParams = f->_ndefaultparams;
    return n;
}

SQFunctionParts sq_functionparts(const HSQOBJECT& proto)
{
    const SQFunctionProto* f = _funcproto(proto);
    SQFunctionParts parts;
    parts.sourceName = refTo(f->_sourcename);
    parts.name = refTo(f->_name);
    ByteIO::CByteWriter code;
    // The instructions become one run of bytes. sq_setfunctionparts() reads them back in this
    // order and expects SQ_INSTRUCTION_BYTES for each.
    for (SQInteger i = 0; i < f->_ninstructions; ++i) sq_writeinstruction(code, f->_instructions[i]);
    parts.code = code.release();
    parts.stackSize = f->_stacksize;
    parts.generator = f->_bgenerator;
    parts.varParams = f->_varparams;
    for (SQInteger i = 0; i < f->_nlocalvarinfos; ++i) {
        const SQLocalVarInfo& lv = f->_localvarinfos[i];
        parts.localVars.push_back({refTo(lv._name), lv._start_op, lv._end_op, lv._pos});
    }
    for (SQInteger i = 0; i < f->_nlineinfos; ++i)
        parts.lineInfos.push_back({f->_lineinfos[i]._line, f->_lineinfos[i]._op});
    parts.literals = refsOf(f->_literals, f->_nliterals);
    parts.parameters = refsOf(f->_parameters, f->_nparameters);
    parts.functions = refsOf(f->_functions, f->_nfunctions);
    for (SQInteger i = 0; i < f->_noutervalues; ++i) {
        const SQOuterVar& ov = f->_outervalues[i];
        // The type travels as a plain number; sq_setfunctionparts() checks its range before
        // turning it back into the enum.
        parts.outerValues.push_back({static_cast<uint32_t>(ov._type), refTo(ov._name), refTo(ov._src)});
    }
    parts.defaultParams.assign(f->_defaultparams, f->_defaultparams + f->_ndefaultparams);
    return parts;
}

SQThreadParts sq_threadparts(const HSQOBJECT& thread)
{
    const SQVM* t = _thread(thread);
    SQThreadParts parts;
    const SQInteger slots = static_cast<SQInteger>(t->_stack.size());
    parts.stack.reserve(static_cast<size_t>(slots));
    // Copies each slot of the stack, those above _top included, so that the stored size is the
    // real one.
    for (SQInteger i = 0; i < slots; ++i) parts.stack.push_back(refTo(t->_stack[i]));
    parts.top = t->_top;
    parts.stackBase = t->_stackbase;
    parts.suspended = t->_suspended != SQFalse;
    parts.suspendedRoot = t->_suspended_root != SQFalse;
    parts.suspendedTarget = t->_suspended_target;
    parts.suspendedTraps = t->_suspended_traps;
    parts.suspendVarargsSize = t->_suspend_varargs.size;
    parts.suspendVarargsBase = t->_suspend_varargs.base;
    parts.nativeCalls = t->_nnativecalls;
    parts.tempRegister = refTo(t->temp_reg);
    for (SQUnsignedInteger i = 0; i < t->_vargsstack.size(); ++i)
        parts.varargs.push_back(refTo(t->_vargsstack[i]));
    // Covers the frames in use, outermost first, and not the spare ones allocated behind them.
    for (SQInteger i = 0; i < t->_callsstacksize; ++i) {
        const SQVM::CallInfo& frame = t->_callsstack[i];
        SQFramePart part;
        part.traps = frame._etraps;
        part.previousBase = frame._prevstkbase;
        part.previousTop = frame._prevtop;
        part.target = frame._target;
        part.calls = frame._ncalls;
        part.root = frame._root != SQFalse;
        part.varargsSize = frame._vargs.size;
        part.varargsBase = frame._vargs.base;
        // The instruction pointer is stored as an index, since an address has no meaning outside
        // this process: with _ip at _instructions + 7, ip is 7. A frame without a script closure
        // or without a pointer keeps the part's initial ip.
        if (sq_type(frame._closure) == OT_CLOSURE && frame._ip)
            part.ip = static_cast<uint32_t>(frame._ip - _closure(frame._closure)->Proto()->_instructions);
        part.closure = refTo(frame._closure);
        parts.frames.push_back(std::move(part));
    }
    // sq_setthreadparts() does not use these two sizes; it works out a capacity of its own.
    parts.allocatedFrames = t->_alloccallsstacksize;
    parts.frameStorage = static_cast<SQInteger>(t->_callstackdata.size());
    return parts;
}

// ---- creating -------------------------------------------------------------------

SQInteger sq_maxstackslots()
{
    // The bound sq_setthreadparts() holds a stack to, so a host can test a size beforehand.
    // sq_maxcallframes() does the same for frames.
    return MAX_STACK_SLOTS;
}

SQInteger sq_maxcallframes()
{
    return MAX_CALL_FRAMES;
}

SQObjectRef sq_makestring(HSQUIRRELVM v, std::string_view bytes)
{
    // Never a null pointer, even for an empty string.
    return refTo(SQObjectPtr(
        SQString::Create(_ss(v), bytes.empty() ? "" : bytes.data(), sq_checkedcount(bytes.size()))));
}

SQObjectRef sq_makearray(HSQUIRRELVM v)
{
    // A new array starts with count 0. The temporary SQObjectPtr makes it 1 and the returned
    // reference 2; when the temporary dies, 1 is left, owned by the caller.
    return refTo(SQObjectPtr(SQArray::Create(_ss(v), 0)));
}

SQObjectRef sq_maketable(HSQUIRRELVM v)
{
    return refTo(SQObjectPtr(SQTable::Create(_ss(v), 0)));
}

SQObjectRef sq_makeweakref(const HSQOBJECT& target)
{
    // A value without a count cannot have a weak reference, so the result is empty.
    if (!sq_iscounted(target)) return SQObjectRef();
    // An object has one weak reference at a time, so asking again while it lives returns the same
    // one.
    return refTo(SQObjectPtr(_refcounted(target)->GetWeakRef(sq_type(target))));
}

SQObjectRef sq_makefunction(const SQFunctionCounts& n)
{
    // The array sizes are fixed here. sq_setfunctionparts() fills the slots later and refuses
    // parts of any other size.
    return refTo(
        SQObjectPtr(SQFunctionProto::Create(n.instructions, n.literals, n.parameters, n.functions,
                                            n.outerValues, n.lineInfos, n.localVars, n.defaultParams)));
}

SQObjectRef sq_makeclosure(HSQUIRRELVM v, const HSQOBJECT& proto)
{
    // The caller has to pass a function prototype, as the handle is read as one. Environment,
    // outer values and default parameters can be set later with sq_setclosureparts().
    return refTo(SQObjectPtr(SQClosure::Create(_ss(v), _funcproto(proto))));
}

SQObjectRef sq_makethread(HSQUIRRELVM v, SQInteger slots)
{
    SQVM* thread = static_cast<SQVM*>(SQ_MALLOC(sizeof(SQVM)));
    new (thread) SQVM(_ss(v));
    SQObjectPtr keep(thread);  // destroys the thread when it cannot be set up
    if (!thread->Init(v, slots)) return SQObjectRef();
    return refTo(keep);
}

bool sq_settableslot(const HSQOBJECT& table, const HSQOBJECT& key, const HSQOBJECT& value)
{
    return _table(table)->NewSlot(SQObjectPtr(key), SQObjectPtr(value));
}

void sq_settabledelegate(const HSQOBJECT& table, const HSQOBJECT& delegate)
{
    // Anything but a table removes the delegate. A table that would close a ring of delegates is
    // refused by SetDelegate(), and the old delegate stays.
    _table(table)->SetDelegate(sq_type(delegate) == OT_TABLE ? _table(delegate) : nullptr);
}

void sq_setarrayvalues(const HSQOBJECT& array, const std::vector<SQObjectRef>& values)
{
    SQArray* a = _array(array);
    // The array gets exactly the given number of elements: old ones beyond it are dropped, and the
    // loop below stays inside.
    a->Resize(sq_checkedcount(values.size()));
    for (size_t i = 0; i < values.size(); ++i) a->_values[i] = values[i].handle();
}

bool sq_setinstancemember(const HSQOBJECT& instance, const HSQOBJECT& key, const HSQOBJECT& value)
{
    return _instance(instance)->Set(SQObjectPtr(key), SQObjectPtr(value));
}

void sq_setclosureparts(const HSQOBJECT& closure, const HSQOBJECT& env,
                        const std::vector<SQObjectRef>& outerValues,
                        const std::vector<SQObjectRef>& defaultParams)
{
    SQClosure* c = _closure(closure);
    c->_env = env;
    // Both vectors take the size of the lists passed in, whatever they held before.
    c->_outervalues.resize(outerValues.size());
    for (size_t i = 0; i < outerValues.size(); ++i) c->_outervalues[i] = outerValues[i].handle();
    c->_defaultparams.resize(defaultParams.size());
    for (size_t i = 0; i < defaultParams.size(); ++i) c->_defaultparams[i] = defaultParams[i].handle();
}

bool sq_setfunctionparts(const HSQOBJECT& proto, const SQFunctionParts& parts)
{
    SQFunctionProto* f = _funcproto(proto);
    auto sized = [](size_t size, SQInteger count) { return size == static_cast<size_t>(count); };
    // All sizes are compared with the counts fixed at creation before the first write, so a
    // refusal leaves the prototype as it was. For 3 instructions the code must be exactly 3 *
    // SQ_INSTRUCTION_BYTES bytes long, and a list one entry too short or too long is refused as
    // well.
    if (parts.code.size() != static_cast<size_t>(f->_ninstructions) * SQ_INSTRUCTION_BYTES ||
        !sized(parts.localVars.size(), f->_nlocalvarinfos) ||
        !sized(parts.lineInfos.size(), f->_nlineinfos) || !sized(parts.literals.size(), f->_nliterals) ||
        !sized(parts.parameters.size(), f->_nparameters) || !sized(parts.functions.size(), f->_nfunctions) ||
        !sized(parts.outerValues.size(), f->_noutervalues) ||
        !sized(parts.defaultParams.size(), f->_ndefaultparams))
        return false;
    // Tested on the plain number, before the cast to SQOuterType below and still ahead of any
    // write.
    for (const SQOuterVarPart& ov : parts.outerValues)
        if (ov.type > SQ_OUTERVAR_LAST_TYPE) return false;

    f->_sourcename = parts.sourceName.handle();
    f->_name = parts.name.handle();
    ByteIO::CByteReader code(parts.code);
    // The size test above guarantees that the bytes cover each instruction.
    for (SQInteger i = 0; i < f->_ninstructions; ++i) sq_readinstruction(code, f->_instructions[i]);
    f->_stacksize = parts.stackSize;
    f->_bgenerator = parts.generator;
    f->_varparams = parts.varParams;
    for (SQInteger i = 0; i < f->_nlocalvarinfos; ++i) {
        const SQLocalVarPart& part = parts.localVars[static_cast<size_t>(i)];
        SQLocalVarInfo& lv = f->_localvarinfos[i];
        lv._name = part.name.handle();
        lv._start_op = part.startOp;
        lv._end_op = part.endOp;
        lv._pos = part.position;
    }
    for (SQInteger i = 0; i < f->_nlineinfos; ++i) {
        f->_lineinfos[i]._line = parts.lineInfos[static_cast<size_t>(i)].line;
        f->_lineinfos[i]._op = parts.lineInfos[static_cast<size_t>(i)].op;
    }
    // assignRefs() goes by the length of the list, which the size tests made equal to that of the
    // array.
    assignRefs(f->_literals, parts.literals);
    assignRefs(f->_parameters, parts.parameters);
    assignRefs(f->_functions, parts.functions);
    for (SQInteger i = 0; i < f->_noutervalues; ++i) {
        const SQOuterVarPart& part = parts.outerValues[static_cast<size_t>(i)];
        f->_outervalues[i]._type = static_cast<SQOuterType>(part.type);
        f->_outervalues[i]._name = part.name.handle();
        f->_outervalues[i]._src = part.source.handle();
    }
    for (SQInteger i = 0; i < f->_ndefaultparams; ++i)
        f->_defaultparams[i] = parts.defaultParams[static_cast<size_t>(i)];
    return true;
}

void sq_clearfunctionparts(const HSQOBJECT& proto)
{
    // Counts, code and plain fields stay, so the prototype keeps its shape and can be cleared
    // again or refilled. Letting go of literals and nested functions also breaks rings of
    // prototypes, which reference counting alone would not free.
    SQFunctionProto* f = _funcproto(proto);
    f->_sourcename.Null();
    f->_name.Null();
    for (SQInteger i = 0; i < f->_nlocalvarinfos; ++i) f->_localvarinfos[i]._name.Null();
    for (SQInteger i = 0; i < f->_nliterals; ++i) f->_literals[i].Null();
    for (SQInteger i = 0; i < f->_nparameters; ++i) f->_parameters[i].Null();
    for (SQInteger i = 0; i < f->_nfunctions; ++i) f->_functions[i].Null();
    for (SQInteger i = 0; i < f->_noutervalues; ++i) {
        f->_outervalues[i]._name.Null();
        f->_outervalues[i]._src.Null();
    }
}

namespace {

bool framesFitTheirCode(const SQThreadParts& parts)
{
    for (const SQFramePart& frame : parts.frames) {
        // Only script frames can be resumed.
        if (sq_type(frame.closure) != OT_CLOSURE) return false;
        // The type test has to come first, because the closure is read here. ip must be the index
        // of an instruction: with 10 of them, 9 passes and 10 fails.
        if (frame.ip >= static_cast<uint32_t>(_closure(frame.closure)->Proto()->_ninstructions)) return false;
    }
    return true;
}

}  // namespace

bool sq_setthreadparts(const HSQOBJECT& thread, const SQThreadParts& parts)
{
    const SQInteger slots = static_cast<SQInteger>(parts.stack.size());
    const SQInteger frames = static_cast<SQInteger>(parts.frames.size());
    // Nothing is written until all of this holds. top may equal the number of slots, and stackBase
    // may equal top, so an empty stack with both at 0 is accepted.
    if (slots > MAX_STACK_SLOTS || parts.top < 0 || parts.top > slots || parts.stackBase < 0 ||
        parts.stackBase > parts.top || frames > MAX_CALL_FRAMES || !framesFitTheirCode(parts))
        return false;
    SQVM* t = _thread(thread);
    // Shrinking to 0 first drops the old values, so none carries over into the new stack. The
    // slots are filled at the end.
    if (!t->_stack.resize(0) || !t->_stack.resize(static_cast<SQUnsignedInteger>(slots))) return false;
    t->_top = parts.top;
    t->_stackbase = parts.stackBase;
    // From here to the varargs the values are taken as given; the ranges of the target, the
    // variable arguments and the native call count are tested in sq_verifythread(), not here.
    t->_suspended = parts.suspended ? SQTrue : SQFalse;
    t->_suspended_root = parts.suspendedRoot ? SQTrue : SQFalse;
    t->_suspended_target = parts.suspendedTarget;
    t->_suspended_traps = parts.suspendedTraps;
    t->_suspend_varargs.size = parts.suspendVarargsSize;
    t->_suspend_varargs.base = parts.suspendVarargsBase;
    t->_nnativecalls = parts.nativeCalls;
    t->temp_reg = parts.tempRegister.handle();
    t->_vargsstack.resize(parts.varargs.size());
    for (size_t i = 0; i < parts.varargs.size(); ++i) t->_vargsstack[i] = parts.varargs[i].handle();

    // The stored capacity is not trusted: frames in use plus room to grow.
    const SQInteger capacity = frames < 4 ? 4 : frames * 2;
    // Emptied first, so that no old frame carries over into the new call stack.
    t->_callstackdata.resize(0);
    // Three frames get room for 4 and ten get room for 20. The capacity is at least 4, so element
    // 0 exists below even when there are no frames.
    t->_callstackdata.resize(capacity);
    t->_alloccallsstacksize = capacity;
    // Taken after the resize, since growing may move the storage. ci points into the same storage.
    t->_callsstack = &t->_callstackdata[0];
    t->_callsstacksize = frames;
    // The last frame is the innermost one and becomes the current frame.
    t->ci = frames ? &t->_callsstack[frames - 1] : nullptr;
    for (SQInteger i = 0; i < frames; ++i) {
        const SQFramePart& part = parts.frames[static_cast<size_t>(i)];
        SQVM::CallInfo& frame = t->_callsstack[i];
        frame._etraps = part.traps;
        frame._prevstkbase = part.previousBase;
        frame._prevtop = part.previousTop;
        frame._target = part.target;
        frame._ncalls = part.calls;
        frame._root = part.root ? SQTrue : SQFalse;
        frame._vargs.size = part.varargsSize;
        frame._vargs.base = part.varargsBase;
        frame._generator = nullptr;
        frame._closure = part.closure.handle();
        // framesFitTheirCode() has made sure that this is a script closure. Both pointers are
        // rebuilt from its prototype: ip 7 becomes _instructions + 7, the reverse of
        // sq_threadparts().
        SQFunctionProto* f = _closure(frame._closure)->Proto();
        frame._ip = f->_instructions + part.ip;
        frame._literals = f->_literals;
    }
    for (SQInteger i = 0; i < slots; ++i) t->_stack[i] = parts.stack[static_cast<size_t>(i)].handle();
    return true;
}

// ---- verifying ------------------------------------------------------------------

bool sq_verifyfunction(const HSQOBJECT& proto, const SQChar** error)
{
    // The handle may be of any type, and error may be null when the caller wants only the answer.
    if (sq_type(proto) != OT_FUNCPROTO) {
        if (error) *error = _SC("no function");
        return false;
    }
    return sq_verifyfunctionproto(_funcproto(proto), error);
}

// Walks from the innermost frame outwards: each frame's registers lie inside
// the stack, each previous base and top too, and result targets and variable
// arguments stay in range.
bool sq_verifythread(const HSQOBJECT& thread)
{
    // Expects a script closure in each frame, as sq_setthreadparts() ensures. Stack positions are
    // added up in 64 bits, so that large stored values cannot wrap round and pass.
    const SQVM* t = _thread(thread);
    const int64_t slots = static_cast<int64_t>(t->_stack.size());
    const int64_t vargs = static_cast<int64_t>(t->_vargsstack.size());
    if (t->_nnativecalls < 0 || t->_nnativecalls > MAX_NATIVE_CALLS) return false;
    if (t->_suspend_varargs.base + t->_suspend_varargs.size > vargs) return false;
    // A suspended thread needs a frame to go on in.
    if (t->_suspended && t->_callsstacksize == 0) return false;
    // -1 stands for no target. Other values count from _stackbase: base 10 and target 5 mean slot
    // 15, which takes at least 16 slots.
    if (t->_suspended_target != -1 &&
        (t->_suspended_target < 0 || t->_stackbase + static_cast<int64_t>(t->_suspended_target) >= slots))
        return false;
    int64_t base = t->_stackbase;
    for (SQInteger i = t->_callsstacksize - 1; i >= 0; --i) {
        const SQVM::CallInfo& frame = t->_callsstack[i];
        SQFunctionProto* f = _closure(frame._closure)->Proto();
        // With 100 slots, a frame at base 40 may have a stack size of up to 60.
        if (base < 0 || base + f->_stacksize > slots) return false;
        if (frame._etraps < 0 || frame._prevstkbase < 0 || frame._prevtop < 0 || frame._ncalls < 0)
            return false;
        if (frame._vargs.base + frame._vargs.size > vargs) return false;
        // _prevstkbase is a distance, not a position: base 40 and a distance of 15 put the
        // previous base at 25. _prevtop counts from there.
        const int64_t previousBase = base - frame._prevstkbase;
        if (previousBase < 0 || previousBase + frame._prevtop > slots) return false;
        if (frame._target != -1) {
            if (frame._target < 0) return false;
            // The result lands in a register of the calling frame, so that function's stack size
            // is the limit. The outermost frame has no caller in the list and gets the rest of the
            // stack: 100 slots and a previous base of 25 allow targets 0 to 74.
            int64_t limit =
                i > 0 ? _closure(t->_callsstack[i - 1]._closure)->Proto()->_stacksize : slots - previousBase;
            if (frame._target >= limit) return false;
        }
        // The next round checks the calling frame, whose base this is.
        base = previousBase;
    }
    return true;
}
