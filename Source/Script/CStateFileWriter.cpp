#include "Script/CStateFileWriter.h"

#include <ByteIO/CByteWriter.h>

#include <cstring>
#include <vector>

#include "Script/ScriptBinding.h"
#include "Script/SquirrelError.h"
#include "Script/StateFileFormat.h"
#include "Vurne/Archive/Sha256.h"
#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqstring.h"
#include "sqtable.h"
#include "sqvm.h"

namespace Vaskel::Squirrel {

using namespace StateFileFormat;

namespace {

constexpr uint32_t kFlushInterval = 0x200000;

void encodeInstruction(const SQInstruction& in, uint8_t out[8])
{
    ByteIO::CByteWriter fields;
    fields.i32(in._arg1);
    fields.u8(in.op);
    fields.u8(in._arg0);
    fields.u8(in._arg2);
    fields.u8(in._arg3);
    std::memcpy(out, fields.buffer().data(), 8);
}

}  // namespace

CStateFileWriter::CStateFileWriter(IStateStream& stream, CReferenceTable& table,
                                   const SquirrelObject& infoFunction, const SquirrelObject& extraFunction)
    : stream(stream), table(table), infoFunction(infoFunction), extraFunction(extraFunction)
{
}

void CStateFileWriter::writeBytes(const void* bytes, uint32_t count)
{
    if (count && stream.write(bytes, count) != count) writeFailed = true;
}

// Fields are encoded by the byte writer and go to the stream at once: the
// stream's position is shared with the scripts' own writes in between.
template <typename T>
void CStateFileWriter::writeField(T value)
{
    ByteIO::CByteWriter field;
    field.write(value);
    writeBytes(field.buffer().data(), static_cast<uint32_t>(field.buffer().size()));
}

void CStateFileWriter::writeU32(uint32_t value)
{
    writeField(value);
}

void CStateFileWriter::writeU16(uint16_t value)
{
    writeField(value);
}

void CStateFileWriter::writeTag(const char* tag)
{
    writeBytes(tag, kTagSize);
}  // the literal's NUL included

uint32_t CStateFileWriter::beginChunk(const char* tag)
{
    writeTag(tag);
    uint32_t endField = stream.getPosition();
    writeU32(0);
    return endField;
}

void CStateFileWriter::endChunk(uint32_t endField)
{
    uint32_t end = stream.getPosition();
    if (stream.seekStart(endField) < 0) writeFailed = true;
    writeU32(end);
    if (stream.seekStart(end) < 0) writeFailed = true;
}

int CStateFileWriter::writeRootTable()
{
    const auto& entries = table.referenceTable;
    uint32_t instances = 0;
    for (const SReferenceEntry& e : entries)
        if (sq_type(e.object) == OT_INSTANCE) ++instances;
    writeTag("ROOT");
    writeU32(static_cast<uint32_t>(entries.size()));
    writeU32(instances);
    writeTag("INSC");
    for (const SReferenceEntry& e : entries)
        if (!writeReferenceInfo(e.object)) return -1;
    if (stream.flush() < 0) return -1;
    writeTag("REFT");
    for (const SReferenceEntry& e : entries)
        if (!writeReferenceContents(e.object)) return -1;
    if (stream.flush() < 0) return -1;
    uint32_t lastFlush = stream.getPosition();
    writeTag("INSR");
    for (size_t i = 0; i < entries.size(); ++i) {
        if (sq_type(entries[i].object) == OT_INSTANCE) {
            writeU32(static_cast<uint32_t>(i));
            if (!writeInstanceCall("INRE", extraFunction, entries[i].object)) return -1;
        }
        if (stream.getPosition() - lastFlush >= kFlushInterval) {
            stream.flush();
            lastFlush = stream.getPosition();
        }
    }
    return writeFailed ? -1 : 0;
}

bool CStateFileWriter::writeReferenceInfo(const SQObject& o)
{
    writeTypeWord(o);
    if (!isCounted(o)) return !writeFailed;
    switch (sq_type(o)) {
        case OT_STRING:
            writeString(o);
            break;
        case OT_TABLE:
            writeTableInfo(o);
            break;
        case OT_ARRAY:
        case OT_GENERATOR:
        case OT_USERDATA:
            break;
        case OT_CLOSURE:
            writeClosureInfo(o);
            break;
        case OT_NATIVECLOSURE:
            writeRootKey("NTCI", table.findNativeClosureKey(o));
            break;
        case OT_THREAD:
            writeThreadInfo(o);
            break;
        case OT_FUNCPROTO:
            writeFunctionInfo(o);
            break;
        case OT_CLASS:
            writeRootKey("CLSI", table.findClassKey(o));
            break;
        case OT_INSTANCE:
            if (!writeInstanceCall("INSI", infoFunction, o)) return false;
            break;
        case OT_WEAKREF:
            writeWeakRef(o);
            break;
        default:
            return false;
    }
    return !writeFailed;
}

bool CStateFileWriter::writeReferenceContents(const SQObject& o)
{
    writeTypeWord(o);
    switch (sq_type(o)) {
        case OT_BOOL:
        case OT_INTEGER:
        case OT_FLOAT:
            writePlainBits(o);
            break;
        case OT_NULL:
        case OT_USERPOINTER:
        case OT_STRING:
        case OT_NATIVECLOSURE:
        case OT_GENERATOR:
        case OT_CLASS:
        case OT_WEAKREF:
        case OT_USERDATA:
            break;
        case OT_ARRAY:
            writeArray(o);
            break;
        case OT_CLOSURE:
            writeClosure(o);
            break;
        case OT_THREAD:
            if (!writeThread(o)) return false;
            break;
        case OT_FUNCPROTO:
            writeFunction(o);
            break;
        case OT_TABLE:
            writeTable(o);
            break;
        case OT_INSTANCE:
            if (!writeInstanceContents(o)) return false;
            break;
        default:
            return false;
    }
    return !writeFailed;
}

void CStateFileWriter::writePlainBits(const SQObject& o)
{
    uint32_t bits = 0;
    if (sq_type(o) == OT_FLOAT)
        std::memcpy(&bits, &o._unVal.fFloat, 4);
    else if (sq_type(o) == OT_BOOL)
        bits = o._unVal.nInteger ? 1 : 0;
    else
        bits = static_cast<uint32_t>(o._unVal.nInteger);
    writeU32(bits);
}

// Kind 2 (innermost thread list), kind 1 (reference table) or not found.
void CStateFileWriter::writeReference(const SQObject& o)
{
    if (const SObjectList* list = table.topObjectList()) {
        int index = findThreadObject(*list, o);
        if (index >= 0) {
            writeU32(kKindThread);
            writeTypeWord(o);
            writeU32(static_cast<uint32_t>(index));
            return;
        }
    }
    int position = table.findReferencePosition(o);
    if (position >= 0) {
        writeU32(kKindTable);
        writeTypeWord(o);
        writeU32(static_cast<uint32_t>(position));
        return;
    }
    writeU32(kKindNotFound);
}

void CStateFileWriter::writeScriptValue(const SQObject& v)
{
    if (isCounted(v)) {
        writeReference(v);
        return;
    }
    writeU32(kKindPlain);
    writeTypeWord(v);
    if (sq_type(v) == OT_INTEGER || sq_type(v) == OT_FLOAT || sq_type(v) == OT_BOOL) writePlainBits(v);
}

void CStateFileWriter::writeStringBytes(const SQObject& s)
{
    writeU32(static_cast<uint32_t>(_string(s)->_len));
    writeBytes(_string(s)->_val, static_cast<uint32_t>(_string(s)->_len));
}

bool CStateFileWriter::writeString(const SQObject& o)
{
    uint32_t end = beginChunk("STRI");
    writeStringBytes(o);
    endChunk(end);
    return true;
}

void CStateFileWriter::writeTableInfo(const SQObject& o)
{
    uint32_t end = beginChunk("TABI");
    SQVM* vm = BindingVm();
    bool isRoot = vm && sq_type(vm->_roottable) == OT_TABLE && _table(vm->_roottable) == _table(o);
    writeU32(isRoot ? 1 : 0);
    endChunk(end);
}

void CStateFileWriter::writeTable(const SQObject& o)
{
    SQTable* t = _table(o);
    uint32_t end = beginChunk("TABL");
    writeU32(static_cast<uint32_t>(t->CountUsed()));
    for (SQInteger i = 0; i < t->_numofnodes; ++i) {
        const SQTable::_HashNode& node = t->_nodes[i];
        if (sq_type(node.key) == OT_NULL) continue;
        writeScriptValue(node.key);
        writeScriptValue(node.val);
    }
    if (t->_delegate) {
        SQObjectPtr delegate(t->_delegate);
        writeScriptValue(delegate);
    } else {
        writeScriptValue(SQObjectPtr());
    }
    endChunk(end);
}

void CStateFileWriter::writeArray(const SQObject& o)
{
    SQArray* a = _array(o);
    uint32_t end = beginChunk("ARRY");
    writeU32(static_cast<uint32_t>(a->Size()));
    for (SQInteger i = 0; i < a->Size(); ++i) writeScriptValue(a->_values[i]);
    endChunk(end);
}

void CStateFileWriter::writeRootKey(const char* tag, const SQObjectPtr& key)
{
    uint32_t end = beginChunk(tag);
    if (sq_type(key) == OT_STRING) {
        writeTypeWord(key);
        writeStringBytes(key);
    } else {
        writeU32(static_cast<uint32_t>(OT_NULL));
    }
    endChunk(end);
}

bool CStateFileWriter::writeInstanceContents(const SQObject& o)
{
    SQInstance* instance = _instance(o);
    std::vector<SQObjectPtr> keys;
    SQObjectPtr position, key, value;
    SQInteger next;
    while ((next = instance->_class->Next(position, key, value)) != -1) {
        position = next;
        keys.push_back(key);
    }
    uint32_t end = beginChunk("INST");
    writeU32(static_cast<uint32_t>(keys.size()));
    for (const SQObjectPtr& k : keys) {
        if (sq_type(k) != OT_STRING) return false;
        writeStringBytes(k);
        value.Null();
        instance->Get(k, value);
        writeScriptValue(value);
    }
    endChunk(end);
    return true;
}

void CStateFileWriter::writeWeakRef(const SQObject& o)
{
    uint32_t end = beginChunk("WEKI");
    const SQObject& target = _weakref(o)->_obj;
    if (sq_type(target) == OT_NULL) {
        writeU32(0);
        writeU32(static_cast<uint32_t>(OT_NULL));
    } else {
        writeReference(target);
    }
    endChunk(end);
}

// INSI and INRE: the script function writes the instance's own data between
// the chunk's end field and its end. An error leaves the chunk unpatched.
bool CStateFileWriter::writeInstanceCall(const char* tag, const SquirrelObject& function, const SQObject& o)
{
    if (sq_type(o) != OT_INSTANCE) return false;
    if (function.GetType() != OT_CLOSURE && std::strcmp(tag, "INRE") == 0) return false;
    uint32_t end = beginChunk(tag);
    if (function.GetType() != OT_CLOSURE) return false;
    try {
        if (BeginCall(function)) {
            PushParam(SquirrelObject(o));
            EndCall();
        }
    } catch (const SquirrelError&) {
        return false;
    }
    endChunk(end);
    return true;
}

void CStateFileWriter::writeFunctionInfo(const SQObject& o)
{
    SQFunctionProto* f = _funcproto(o);
    uint32_t end = beginChunk("FNCI");
    for (SQInteger n : {f->_ninstructions, f->_nliterals, f->_nparameters, f->_nfunctions, f->_noutervalues,
                        f->_nlineinfos, f->_nlocalvarinfos, f->_ndefaultparams})
        writeU32(static_cast<uint32_t>(n));
    endChunk(end);
}

void CStateFileWriter::writeFunction(const SQObject& o)
{
    SQFunctionProto* f = _funcproto(o);
    uint32_t end = beginChunk("FUNC");
    writeScriptValue(f->_sourcename);
    writeScriptValue(f->_name);
    std::vector<uint8_t> code(static_cast<size_t>(f->_ninstructions) * 8);
    for (SQInteger i = 0; i < f->_ninstructions; ++i)
        encodeInstruction(f->_instructions[i], &code[static_cast<size_t>(i) * 8]);
    writeU32(static_cast<uint32_t>(code.size()));
    writeBytes(code.data(), static_cast<uint32_t>(code.size()));
    uint8_t digest[32];
    Vurne::sha256(code.data(), code.size(), digest);
    writeBytes(digest, 32);
    writeU32(static_cast<uint32_t>(f->_stacksize));
    writeU32(f->_bgenerator ? 1 : 0);
    writeU32(f->_varparams ? 1 : 0);
    for (SQInteger i = 0; i < f->_nlocalvarinfos; ++i) {
        const SQLocalVarInfo& lv = f->_localvarinfos[i];
        writeScriptValue(lv._name);
        writeU32(static_cast<uint32_t>(lv._start_op));
        writeU32(static_cast<uint32_t>(lv._end_op));
        writeU32(static_cast<uint32_t>(lv._pos));
    }
    for (SQInteger i = 0; i < f->_nlineinfos; ++i) {
        writeU32(static_cast<uint32_t>(f->_lineinfos[i]._line));
        writeU32(static_cast<uint32_t>(f->_lineinfos[i]._op));
    }
    writeBytes(code.data(), static_cast<uint32_t>(code.size()));
    for (SQInteger i = 0; i < f->_nliterals; ++i) writeScriptValue(f->_literals[i]);
    for (SQInteger i = 0; i < f->_nparameters; ++i) writeScriptValue(f->_parameters[i]);
    for (SQInteger i = 0; i < f->_nfunctions; ++i) writeScriptValue(f->_functions[i]);
    for (SQInteger i = 0; i < f->_noutervalues; ++i) {
        writeU32(static_cast<uint32_t>(f->_outervalues[i]._type));
        writeScriptValue(f->_outervalues[i]._name);
        writeScriptValue(f->_outervalues[i]._src);
    }
    for (SQInteger i = 0; i < f->_ndefaultparams; ++i) writeU32(static_cast<uint32_t>(f->_defaultparams[i]));
    endChunk(end);
}

void CStateFileWriter::writeClosureInfo(const SQObject& o)
{
    uint32_t end = beginChunk("CLOI");
    writeScriptValue(_closure(o)->_function);
    endChunk(end);
}

void CStateFileWriter::writeClosure(const SQObject& o)
{
    SQClosure* c = _closure(o);
    uint32_t end = beginChunk("CLOS");
    writeScriptValue(c->_env);
    writeU32(static_cast<uint32_t>(c->_outervalues.size()));
    for (SQUnsignedInteger i = 0; i < c->_outervalues.size(); ++i) writeScriptValue(c->_outervalues[i]);
    writeU32(static_cast<uint32_t>(c->_defaultparams.size()));
    for (SQUnsignedInteger i = 0; i < c->_defaultparams.size(); ++i) writeScriptValue(c->_defaultparams[i]);
    endChunk(end);
}

void CStateFileWriter::writeThreadInfo(const SQObject& o)
{
    uint32_t end = beginChunk("THRI");
    writeU32(static_cast<uint32_t>(_thread(o)->_stack.size()));
    endChunk(end);
}

bool CStateFileWriter::writeThread(const SQObject& o)
{
    SQVM* t = _thread(o);
    uint32_t end = beginChunk("THRD");
    table.pushObjectList();
    struct PopList {
        CReferenceTable& table;
        ~PopList() { table.popObjectList(); }
    } popList{table};
    SObjectList& list = *table.topObjectList();

    const SQInteger stackSize = static_cast<SQInteger>(t->_stack.size());
    for (SQInteger i = 0; i < stackSize; ++i) collectThreadObjects(table, list, t->_stack[i]);
    collectThreadObjects(table, list, t->temp_reg);
    for (SQUnsignedInteger i = 0; i < t->_vargsstack.size(); ++i)
        collectThreadObjects(table, list, t->_vargsstack[i]);
    for (SQInteger i = 0; i < t->_callsstacksize; ++i)
        collectThreadObjects(table, list, t->_callsstack[i]._closure);
    orderThreadObjects(list);

    uint32_t instances = 0;
    for (const SQObjectPtr& item : list.objects)
        if (sq_type(item) == OT_INSTANCE) ++instances;
    writeU32(static_cast<uint32_t>(list.objects.size()));
    writeU32(instances);
    // Index loops: a callback may not change the list, but must not
    // invalidate an iterator either.
    for (size_t i = 0; i < list.objects.size(); ++i)
        if (!writeReferenceInfo(list.objects[i])) return false;
    for (size_t i = 0; i < list.objects.size(); ++i)
        if (!writeReferenceContents(list.objects[i])) return false;
    for (size_t i = 0; i < list.objects.size(); ++i) {
        if (sq_type(list.objects[i]) != OT_INSTANCE) continue;
        writeU32(static_cast<uint32_t>(i));
        if (!writeInstanceCall("INRE", extraFunction, list.objects[i])) return false;
    }

    writeU32(static_cast<uint32_t>(stackSize));
    writeU32(static_cast<uint32_t>(t->_top));
    writeU32(static_cast<uint32_t>(t->_stackbase));
    writeU32(static_cast<uint32_t>(t->_suspended));
    writeU32(static_cast<uint32_t>(t->_suspended_root));
    writeU32(static_cast<uint32_t>(t->_suspended_target));
    writeU32(static_cast<uint32_t>(t->_suspended_traps));
    writeU16(t->_suspend_varargs.size);
    writeU16(t->_suspend_varargs.base);
    writeU32(static_cast<uint32_t>(t->_nnativecalls));
    writeScriptValue(t->temp_reg);
    writeU32(static_cast<uint32_t>(t->_vargsstack.size()));
    for (SQUnsignedInteger i = 0; i < t->_vargsstack.size(); ++i) writeScriptValue(t->_vargsstack[i]);
    writeU32(static_cast<uint32_t>(t->_callsstacksize));
    writeU32(static_cast<uint32_t>(t->_alloccallsstacksize));
    writeU32(static_cast<uint32_t>(t->_callstackdata.size()));
    for (SQInteger i = 0; i < t->_callsstacksize; ++i) {
        const SQVM::CallInfo& frame = t->_callsstack[i];
        writeU32(static_cast<uint32_t>(frame._etraps));
        writeU32(static_cast<uint32_t>(frame._prevstkbase));
        writeU32(static_cast<uint32_t>(frame._prevtop));
        writeU32(static_cast<uint32_t>(frame._target));
        writeU32(static_cast<uint32_t>(frame._ncalls));
        writeU32(static_cast<uint32_t>(frame._root));
        writeU16(frame._vargs.size);
        writeU16(frame._vargs.base);
        uint32_t ip = 0;
        if (sq_type(frame._closure) == OT_CLOSURE && frame._ip)
            ip = static_cast<uint32_t>(frame._ip - _closure(frame._closure)->Proto()->_instructions);
        writeU32(ip);
        writeScriptValue(frame._closure);
    }
    for (SQInteger i = 0; i < stackSize; ++i) writeScriptValue(t->_stack[i]);
    endChunk(end);
    return true;
}

}  // namespace Vaskel::Squirrel
