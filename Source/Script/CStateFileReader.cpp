#include "Script/CStateFileReader.h"

#include <ByteIO/CByteReader.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Script/ScriptBinding.h"
#include "Script/SquirrelError.h"
#include "Script/StateFileFormat.h"
#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "sqvm.h"

namespace Vaskel::Squirrel {

using namespace StateFileFormat;

namespace {

// The integer a reader leaves for an object it cannot recreate.
SQObjectPtr unresolvedMarker()
{
    return SQObjectPtr(static_cast<SQInteger>(0));
}

bool isUnresolvedMarker(const SQObject& o)
{
    return sq_type(o) == OT_INTEGER;
}

bool isNativeObjectTableName(const SQObjectPtr& name)
{
    return sq_type(name) == OT_STRING && _string(name)->_len == 4 &&
           std::memcmp(_stringval(name), "__ot", 4) == 0;
}

// Bytes that a record takes at least, for the count checks.
constexpr uint64_t kInstructionBytes = 8;  // the instruction field
constexpr uint64_t kLocalVarBytes = kMinValueBytes + 12;
constexpr uint64_t kLineInfoBytes = 8;
constexpr uint64_t kOuterVarBytes = 4 + 2 * kMinValueBytes;
constexpr uint64_t kDefaultParamBytes = 4;
constexpr uint64_t kFrameBytes = 6 * 4 + 4 + 4 + kMinValueBytes;

struct PopObjectList {
    CReferenceTable& table;
    ~PopObjectList() { table.popObjectList(); }
};

SQInstruction decodeInstruction(const uint8_t* b)
{
    ByteIO::CByteReader fields(b, 8);
    SQInstruction in;
    in._arg1 = fields.i32();
    in.op = fields.u8();
    in._arg0 = fields.u8();
    in._arg2 = fields.u8();
    in._arg3 = fields.u8();
    return in;
}

}  // namespace

CStateFileReader::CStateFileReader(IStateStream& stream, CReferenceTable& table,
                                   const SquirrelObject& infoFunction, const SquirrelObject& extraFunction,
                                   const SquirrelObject& recoveryFunction)
    : stream(stream),
      table(table),
      infoFunction(infoFunction),
      extraFunction(extraFunction),
      recoveryFunction(recoveryFunction)
{
}

// ---- primitives ---------------------------------------------------------------

uint64_t CStateFileReader::remaining()
{
    uint32_t size = stream.getSize(), position = stream.getPosition();
    return position < size ? size - position : 0;
}

bool CStateFileReader::readBytes(void* buffer, uint32_t count)
{
    return count == 0 || stream.read(buffer, count) == count;
}

bool CStateFileReader::skipBytes(uint32_t count)
{
    const uint32_t position = stream.getPosition();
    return count <= remaining() && stream.seekStart(position + count) >= 0;
}

// Fields come from the stream one at a time (the scripts' callbacks read
// the same stream in between) and are decoded by the byte reader.
bool CStateFileReader::readU32(uint32_t& value)
{
    uint8_t b[4];
    if (!readBytes(b, 4)) return false;
    value = ByteIO::CByteReader(b, 4).u32();
    return true;
}

bool CStateFileReader::readI32(int32_t& value)
{
    uint32_t u;
    if (!readU32(u)) return false;
    value = static_cast<int32_t>(u);
    return true;
}

bool CStateFileReader::readU16(uint16_t& value)
{
    uint8_t b[2];
    if (!readBytes(b, 2)) return false;
    value = ByteIO::CByteReader(b, 2).u16();
    return true;
}

bool CStateFileReader::readTag(const char* tag)
{
    char bytes[kTagSize];
    return readBytes(bytes, kTagSize) && std::memcmp(bytes, tag, 4) == 0 && bytes[4] == '\0';
}

// The end field is only read here; the readers that seek to it check it then.
bool CStateFileReader::readChunkStart(const char* tag, uint32_t& end)
{
    return readTag(tag) && readU32(end);
}

// Seeking to a chunk's end that lies before the chunk's body or beyond the
// file fails: a damaged end field must not send the reader back over bytes
// it has read (which could repeat the same records without end).
bool CStateFileReader::seekChunkEnd(uint32_t bodyStart, uint32_t end)
{
    return end >= bodyStart && end <= stream.getSize() && stream.seekStart(end) >= 0;
}

// The type word or kind that starts an entry or a value: a read that comes
// up short reads as `fallback`, so a cut file fails where its steps fail.
uint32_t CStateFileReader::readWordOr(uint32_t fallback)
{
    uint32_t word;
    return readU32(word) ? word : fallback;
}

bool CStateFileReader::readPlainValue(uint32_t type, SQObjectPtr& target)
{
    uint32_t bits;
    switch (type) {
        case OT_NULL:
        case OT_USERPOINTER:  // a user pointer is not stored
            target.Null();
            return true;
        case OT_BOOL:
            if (!readU32(bits)) return false;
            target = bits != 0;
            return true;
        case OT_INTEGER:
            if (!readU32(bits)) return false;
            target = static_cast<SQInteger>(bits);
            return true;
        case OT_FLOAT: {
            if (!readU32(bits)) return false;
            SQFloat f;
            std::memcpy(&f, &bits, 4);
            target = f;
            return true;
        }
        default:
            return false;
    }
}

bool CStateFileReader::readStringBytes(SQObjectPtr& target)
{
    uint32_t length;
    if (!readU32(length) || length > 0x7FFFFFFFu || !fits(length, 1)) return false;
    std::string text(length, '\0');  // never a null pointer, even when empty
    if (!readBytes(text.data(), length)) return false;
    target = SQString::Create(_ss(BindingVm()), text.data(), static_cast<SQInteger>(length));
    return true;
}

// ---- top level ----------------------------------------------------------------

int CStateFileReader::readRootTable()
{
    int result = readSections();
    // Prototypes are not traced by the collector: those of a file that did
    // not pass its checks may refer to each other in cycles, which would
    // keep them alive forever. Nothing reachable uses them.
    if (!applied) {
        for (SQObjectPtr& o : restoredFunctions) releaseReferences(_funcproto(o));
    }
    return result;
}

void CStateFileReader::releaseReferences(SQFunctionProto* f)
{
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

int CStateFileReader::readSections()
{
    uint32_t count, instances;
    if (!readTag("ROOT") || !readU32(count) || !readU32(instances)) return -2;
    table.resizeReferenceTable(0);
    if (!readTag("INSC")) return -2;
    // The table grows entry by entry, so a count the file cannot hold
    // allocates nothing: each entry read before the end of the file takes
    // at least one byte, and once the file is at its end every later entry
    // reads as null and the next section's tag is missing.
    table.referenceTable.reserve(static_cast<size_t>(std::min<uint64_t>(count, remaining() / 4)));
    for (uint32_t i = 0; i < count; ++i) {
        if (remaining() == 0) return -2;
        SQObjectPtr object;
        if (!readReferenceInfo(object)) return -1;
        SReferenceEntry& entry = table.referenceTable.emplace_back();
        if (isUnresolvedMarker(object)) {
            entry.order = -1;
        } else {
            entry.order = 0;
            entry.object = std::move(object);
        }
    }
    if (!readTag("REFT")) return -2;
    for (uint32_t i = 0; i < count; ++i) {
        SQObjectPtr target = table.referenceTable[i].object;
        if (!readReferenceContents(target)) return -2;
        table.referenceTable[i].object = std::move(target);
    }
    if (!checkRestoredObjects() || instanceSectionFails(count, instances)) return -2;
    applyPendingSets();
    applied = true;

    if (!readTag("INSR")) return -2;
    int result = 0;
    for (uint32_t n = 0; n < instances; ++n) {
        uint32_t position;
        if (!readU32(position) || position >= count) return -2;
        SQObjectPtr target = table.referenceTable[position].object;
        if (readInstanceExtra(target)) continue;
        if (recoveryFunction.GetType() != OT_CLOSURE) return result;
        int recovered = -2;
        try {
            if (BeginCall(recoveryFunction)) {
                PushParam(SquirrelObject(target));
                SquirrelObject r = EndCall();
                recovered = r.GetType() == OT_INTEGER ? r.ToInteger() : 0;
            }
        } catch (const SquirrelError&) {
            recovered = -2;
        }
        if (recovered < result) result = recovered;
    }
    return result;
}

// Walks the instance section the way reading it will, without calling a
// script: true when the reading would end in -2 (a missing tag, a position
// cut short or outside the table), which is refused before the root table
// is refilled. A damaged extra-data chunk is not refused: reading goes to
// the recovery function, whose answer is the result.
bool CStateFileReader::instanceSectionFails(uint32_t count, uint32_t instances)
{
    const uint32_t start = stream.getPosition();
    bool fails = !readTag("INSR");
    for (uint32_t n = 0; !fails && n < instances; ++n) {
        uint32_t position;
        if (!readU32(position) || position >= count) {
            fails = true;
        } else if (!skipInstanceExtra(table.referenceTable[position].object) &&
                   recoveryFunction.GetType() != OT_CLOSURE) {
            break;  // reading stops here with 0
        }
    }
    return stream.seekStart(start) < 0 || fails;
}

// What readInstanceExtra does to the stream, and whether it can succeed.
bool CStateFileReader::skipInstanceExtra(const SQObjectPtr& target)
{
    uint32_t end;
    if (!readChunkStart("INRE", end)) return false;
    const uint32_t bodyStart = stream.getPosition();
    if (!isCounted(target)) return seekChunkEnd(bodyStart, end);
    if (sq_type(target) != OT_INSTANCE) {
        seekChunkEnd(bodyStart, end);
        return false;
    }
    if (extraFunction.GetType() != OT_CLOSURE) return false;
    return seekChunkEnd(bodyStart, end);
}

// ---- entries and values -------------------------------------------------------

bool CStateFileReader::readReferenceInfo(SQObjectPtr& target)
{
    const uint32_t type = readWordOr(OT_NULL);
    target.Null();
    if (!(type & SQOBJECT_REF_COUNTED)) return true;
    switch (type) {
        case OT_STRING:
            return readString(target);
        case OT_CLOSURE:
            return readClosureInfo(target);
        case OT_THREAD:
            return readThreadInfo(target);
        case OT_FUNCPROTO:
            return readFunctionInfo(target);
        case OT_WEAKREF:
            return readWeakRef(target);
        case OT_TABLE:
            return readTableInfo(target);
        case OT_INSTANCE:
            return readInstanceInfo(target);
        case OT_ARRAY:
            target = SQArray::Create(_ss(BindingVm()), 0);
            return true;
        case OT_NATIVECLOSURE:
            if (!readRootKey("NTCI", OT_NATIVECLOSURE, target)) return false;
            if (sq_type(target) == OT_NULL) target = unresolvedMarker();
            return true;
        case OT_CLASS:
            if (!readRootKey("CLSI", OT_CLASS, target)) target = unresolvedMarker();
            return true;
        case OT_USERDATA:
            target = unresolvedMarker();
            return true;
        case OT_GENERATOR:
            return true;
        default:
            return false;
    }
}

bool CStateFileReader::readReferenceContents(SQObjectPtr& target)
{
    const uint32_t type = readWordOr(OT_NULL);
    switch (type) {
        case OT_NULL:
        case OT_USERPOINTER:
            target.Null();
            return true;
        case OT_STRING:
        case OT_NATIVECLOSURE:
        case OT_GENERATOR:
        case OT_CLASS:
        case OT_WEAKREF:
        case OT_USERDATA:
            return true;
        case OT_BOOL:
        case OT_INTEGER:
        case OT_FLOAT:
            return readPlainValue(type, target);
        case OT_ARRAY:
            return readArray(target);
        case OT_CLOSURE:
            return readClosure(target);
        case OT_THREAD:
            return readThread(target);
        case OT_FUNCPROTO:
            return readFunction(target);
        case OT_TABLE:
            return readTable(target);
        case OT_INSTANCE:
            return readInstanceContents(target);
        default:
            return false;
    }
}

bool CStateFileReader::readScriptValue(bool* notFound, SQObjectPtr& target)
{
    bool flag = false;
    if (notFound) *notFound = false;
    uint32_t type, where;
    const uint32_t kind = readWordOr(kKindPlain);
    if (static_cast<int32_t>(kind) < 0) {
        flag = true;
    } else if (kind == kKindPlain) {
        if (!readPlainValue(readWordOr(OT_NULL), target)) return false;
    } else if (kind == kKindTable) {
        if (!readU32(type) || !readU32(where)) return false;
        target = table.getReference(static_cast<int>(where));
        flag = where >= table.referenceTable.size() || table.referenceTable[where].order < 0;
    } else {
        if (!readU32(type) || !readU32(where)) return false;
        SObjectList* list = table.topObjectList();
        if (list && where < list->objects.size()) {
            target = list->objects[where];
        } else {
            target.Null();
            flag = true;
        }
    }
    if (notFound) *notFound = flag;
    return true;
}

// ---- data chunks --------------------------------------------------------------

bool CStateFileReader::readString(SQObjectPtr& target)
{
    uint32_t end;
    return readChunkStart("STRI", end) && readStringBytes(target);
}

bool CStateFileReader::readTableInfo(SQObjectPtr& target)
{
    uint32_t end, isRoot;
    if (!readChunkStart("TABI", end) || !readU32(isRoot)) return false;
    if (isRoot)
        target = BindingVm()->_roottable;
    else
        target = SQTable::Create(_ss(BindingVm()), 0);
    return true;
}

bool CStateFileReader::readTable(SQObjectPtr& target)
{
    uint32_t end, count;
    if (sq_type(target) != OT_TABLE) return false;
    if (!readChunkStart("TABL", end) || !readU32(count) || !fits(count, 2 * kMinValueBytes)) return false;
    SQTable* t = _table(target);
    const bool isRoot = objectAddress(target) == objectAddress(BindingVm()->_roottable);
    for (uint32_t i = 0; i < count; ++i) {
        SQObjectPtr key, value;
        bool keyMissing, valueMissing;
        if (!readScriptValue(&keyMissing, key) || !readScriptValue(&valueMissing, value)) return false;
        // A key that reads back as null (such as a user pointer) cannot key
        // a slot: the slot is dropped.
        if (keyMissing || valueMissing || sq_type(key) == OT_NULL) continue;
        // The live root table is refilled only after the whole file checked
        // out; its registered classes are never replaced.
        if (isRoot) {
            if (sq_type(value) != OT_CLASS) pendingSets.push_back({target, key, value});
        } else {
            t->NewSlot(key, value);
        }
    }
    if (stream.getPosition() < end) {
        SQObjectPtr delegate;
        if (!readScriptValue(nullptr, delegate)) return false;
        if (sq_type(delegate) == OT_TABLE && !isRoot) t->SetDelegate(_table(delegate));
    }
    return true;
}

bool CStateFileReader::readArray(SQObjectPtr& target)
{
    uint32_t end, count;
    if (sq_type(target) != OT_ARRAY) return false;
    if (!readChunkStart("ARRY", end) || !readU32(count) || !fits(count, kMinValueBytes)) return false;
    SQArray* array = _array(target);
    array->Resize(static_cast<SQInteger>(count));
    for (uint32_t i = 0; i < count; ++i) {
        SQObjectPtr value;
        bool missing;
        if (!readScriptValue(&missing, value)) return false;
        if (!missing) array->_values[i] = value;
    }
    return true;
}

// NTCI and CLSI: looked up again by the root-table key they were found under.
bool CStateFileReader::readRootKey(const char* tag, SQObjectType wanted, SQObjectPtr& target)
{
    uint32_t end;
    if (!readChunkStart(tag, end)) return false;
    const uint32_t type = readWordOr(OT_NULL);
    if (type == OT_STRING) {
        SQObjectPtr key, value;
        if (!readStringBytes(key)) return false;
        SQTable* root = _table(BindingVm()->_roottable);
        if (root->Get(key, value) && sq_type(value) == wanted) target = value;
    }
    return wanted == OT_NATIVECLOSURE || sq_type(target) == wanted;
}

bool CStateFileReader::readInstanceContents(SQObjectPtr& target)
{
    uint32_t end, count;
    if (!readChunkStart("INST", end)) return false;
    if (!isCounted(target)) return seekChunkEnd(stream.getPosition(), end);
    if (sq_type(target) != OT_INSTANCE) return false;
    if (!readU32(count) || !fits(count, 4 + kMinValueBytes)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        SQObjectPtr name, value;
        bool missing;
        if (!readStringBytes(name) || !readScriptValue(&missing, value)) return false;
        // The native-object table belongs to the binding that the info
        // function's constructor made in this process; the saved one held
        // the old process's objects, which a file cannot carry.
        if (!missing && !isNativeObjectTableName(name)) pendingSets.push_back({target, name, value});
    }
    return true;
}

bool CStateFileReader::readWeakRef(SQObjectPtr& target)
{
    uint32_t end, kind, type, where;
    if (!readChunkStart("WEKI", end) || !readU32(kind)) return false;
    if (static_cast<int32_t>(kind) < 0) {
        target = unresolvedMarker();
        return true;
    }
    if (!readU32(type)) return false;
    if (type == OT_NULL) {
        target.Null();
        return true;
    }
    if (!readU32(where)) return false;
    SQObjectPtr object;
    if (kind == kKindTable) {
        object = table.getReference(static_cast<int>(where));
    } else if (kind == kKindThread) {
        SObjectList* list = table.topObjectList();
        if (list && where < list->objects.size()) object = list->objects[where];
    } else {
        return false;
    }
    if (isCounted(object))
        target = _refcounted(object)->GetWeakRef(sq_type(object));
    else
        target.Null();
    return true;
}

bool CStateFileReader::readInstanceInfo(SQObjectPtr& target)
{
    uint32_t end;
    if (!readChunkStart("INSI", end) || infoFunction.GetType() != OT_CLOSURE) return false;
    const uint32_t bodyStart = stream.getPosition();
    try {
        if (!BeginCall(infoFunction)) {
            target.Null();
            return true;
        }
        SquirrelObject result = EndCall();
        target = result.GetObjectHandle();
    } catch (const SquirrelError&) {
        return false;
    }
    // An info function that reads less than it wrote must not shift every
    // later entry; one that read past its chunk has lost its place.
    return stream.getPosition() <= end && seekChunkEnd(bodyStart, end);
}

bool CStateFileReader::readInstanceExtra(SQObjectPtr& target)
{
    uint32_t end;
    if (!readChunkStart("INRE", end)) return false;
    const uint32_t bodyStart = stream.getPosition();
    if (!isCounted(target)) return seekChunkEnd(bodyStart, end);
    if (sq_type(target) != OT_INSTANCE) {
        seekChunkEnd(bodyStart, end);
        return false;
    }
    if (extraFunction.GetType() != OT_CLOSURE) return false;
    bool failed = false;
    try {
        if (BeginCall(extraFunction)) {
            PushParam(SquirrelObject(target));
            EndCall();
        }
    } catch (const SquirrelError&) {
        failed = true;
    }
    return seekChunkEnd(bodyStart, end) && !failed;
}

// ---- function prototypes and closures ----------------------------------------

bool CStateFileReader::readFunctionInfo(SQObjectPtr& target)
{
    uint32_t end, n[8];
    if (!readChunkStart("FNCI", end)) return false;
    for (uint32_t& count : n)
        if (!readU32(count)) return false;
    // The records of the FUNC chunk, at their smallest, must fit in the file.
    const uint64_t bytesEach[8] = {kInstructionBytes, kMinValueBytes, kMinValueBytes, kMinValueBytes,
                                   kOuterVarBytes,    kLineInfoBytes, kLocalVarBytes, kDefaultParamBytes};
    uint64_t needed = 0;
    for (int i = 0; i < 8; ++i) needed += static_cast<uint64_t>(n[i]) * bytesEach[i];
    if (needed > remaining()) return false;
    SQFunctionProto* f = SQFunctionProto::Create(static_cast<SQInteger>(n[0]), static_cast<SQInteger>(n[1]),
                                                 static_cast<SQInteger>(n[2]), static_cast<SQInteger>(n[3]),
                                                 static_cast<SQInteger>(n[4]), static_cast<SQInteger>(n[5]),
                                                 static_cast<SQInteger>(n[6]), static_cast<SQInteger>(n[7]));
    target = f;
    restoredFunctions.push_back(target);
    return true;
}

bool CStateFileReader::readFunction(SQObjectPtr& target)
{
    uint32_t end, length, word;
    if (sq_type(target) != OT_FUNCPROTO) return false;
    SQFunctionProto* f = _funcproto(target);
    if (!readChunkStart("FUNC", end)) return false;
    if (!readScriptValue(nullptr, f->_sourcename) || !readScriptValue(nullptr, f->_name)) return false;
    // The first copy of the instructions and its digest are not used: the
    // instructions come from their second copy, sized by the prototype.
    if (!readU32(length) || length == 0 || !fits(length, 1) || !skipBytes(length) || !skipBytes(32))
        return false;
    std::vector<uint8_t> block(static_cast<size_t>(f->_ninstructions) * 8);
    if (!readU32(word)) return false;
    f->_stacksize = static_cast<SQInteger>(word);
    if (!readU32(word)) return false;
    f->_bgenerator = (word & 0xFF) != 0;
    if (!readU32(word)) return false;
    f->_varparams = (word & 0xFF) != 0;
    for (SQInteger i = 0; i < f->_nlocalvarinfos; ++i) {
        SQLocalVarInfo& lv = f->_localvarinfos[i];
        uint32_t start, stop, pos;
        if (!readScriptValue(nullptr, lv._name) || !readU32(start) || !readU32(stop) || !readU32(pos))
            return false;
        lv._start_op = start;
        lv._end_op = stop;
        lv._pos = pos;
    }
    for (SQInteger i = 0; i < f->_nlineinfos; ++i) {
        uint32_t line, op;
        if (!readU32(line) || !readU32(op)) return false;
        f->_lineinfos[i]._line = static_cast<SQInteger>(line);
        f->_lineinfos[i]._op = static_cast<SQInteger>(op);
    }
    if (!readBytes(block.data(), static_cast<uint32_t>(block.size()))) return false;
    for (SQInteger i = 0; i < f->_ninstructions; ++i)
        f->_instructions[i] = decodeInstruction(&block[static_cast<size_t>(i) * 8]);
    for (SQInteger i = 0; i < f->_nliterals; ++i)
        if (!readScriptValue(nullptr, f->_literals[i])) return false;
    for (SQInteger i = 0; i < f->_nparameters; ++i)
        if (!readScriptValue(nullptr, f->_parameters[i])) return false;
    for (SQInteger i = 0; i < f->_nfunctions; ++i)
        if (!readScriptValue(nullptr, f->_functions[i])) return false;
    for (SQInteger i = 0; i < f->_noutervalues; ++i) {
        SQOuterVar& ov = f->_outervalues[i];
        if (!readU32(word) || word > otOUTER) return false;
        ov._type = static_cast<SQOuterType>(word);
        if (!readScriptValue(nullptr, ov._name) || !readScriptValue(nullptr, ov._src)) return false;
    }
    for (SQInteger i = 0; i < f->_ndefaultparams; ++i) {
        if (!readU32(word)) return false;
        f->_defaultparams[i] = static_cast<SQInteger>(word);
    }
    return true;
}

bool CStateFileReader::readClosureInfo(SQObjectPtr& target)
{
    uint32_t end;
    SQObjectPtr function;
    if (!readChunkStart("CLOI", end) || !readScriptValue(nullptr, function)) return false;
    if (sq_type(function) != OT_FUNCPROTO) return false;
    target = SQClosure::Create(_ss(BindingVm()), _funcproto(function));
    restoredClosures.push_back(target);
    return true;
}

bool CStateFileReader::readClosure(SQObjectPtr& target)
{
    uint32_t end, count;
    if (sq_type(target) != OT_CLOSURE) return false;
    SQClosure* c = _closure(target);
    if (!readChunkStart("CLOS", end) || !readScriptValue(nullptr, c->_env)) return false;
    for (SQObjectPtrVec* values : {&c->_outervalues, &c->_defaultparams}) {
        if (!readU32(count) || !fits(count, kMinValueBytes)) return false;
        values->resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            bool missing;
            SQObjectPtr value;
            if (!readScriptValue(&missing, value)) return false;
            if (!missing) (*values)[i] = value;
        }
    }
    return true;
}

// ---- threads ------------------------------------------------------------------

bool CStateFileReader::readThreadInfo(SQObjectPtr& target)
{
    uint32_t end, slots;
    if (!readChunkStart("THRI", end) || !readU32(slots)) return false;
    // Its contents hold one value per slot.
    if (slots > MAX_STACK_SLOTS || !fits(slots, kMinValueBytes)) return false;
    SQVM* vm = BindingVm();
    SQVM* thread = static_cast<SQVM*>(SQ_MALLOC(sizeof(SQVM)));
    new (thread) SQVM(_ss(vm));
    SQObjectPtr keep(thread);  // destroys the thread when it cannot be set up
    if (!thread->Init(vm, static_cast<SQInteger>(slots))) return false;
    target = keep;
    restoredThreads.push_back(target);
    return true;
}

bool CStateFileReader::readThread(SQObjectPtr& target)
{
    uint32_t end;
    if (sq_type(target) != OT_THREAD) return false;
    if (!readChunkStart("THRD", end)) return false;
    table.pushObjectList();
    PopObjectList pop{table};
    return readThreadBody(_thread(target));
}

bool CStateFileReader::readThreadBody(SQVM* t)
{
    SObjectList& list = *table.topObjectList();
    uint32_t count, instances;
    if (!readU32(count) || !readU32(instances) || !fits(count, 8) || instances > count) return false;
    list.objects.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        if (!readReferenceInfo(list.objects[i])) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!readReferenceContents(list.objects[i])) return false;
    for (uint32_t n = 0; n < instances; ++n) {
        uint32_t index;
        if (!readU32(index) || index >= count) return false;
        if (!readInstanceExtra(list.objects[index])) return false;
    }

    uint32_t slots, top, base, suspended, suspendedRoot, target, traps, nativeCalls, vargs;
    uint16_t vargsSize, vargsBase;
    if (!readU32(slots) || !readU32(top) || !readU32(base) || !readU32(suspended) ||
        !readU32(suspendedRoot) || !readU32(target) || !readU32(traps) || !readU16(vargsSize) ||
        !readU16(vargsBase) || !readU32(nativeCalls))
        return false;
    if (slots > MAX_STACK_SLOTS || !fits(slots, kMinValueBytes) || top > slots || base > top) return false;
    t->_top = static_cast<SQInteger>(top);
    t->_stackbase = static_cast<SQInteger>(base);
    t->_suspended = suspended ? SQTrue : SQFalse;
    t->_suspended_root = suspendedRoot ? SQTrue : SQFalse;
    t->_suspended_target = static_cast<SQInteger>(target);
    t->_suspended_traps = static_cast<SQInteger>(traps);
    t->_suspend_varargs.size = vargsSize;
    t->_suspend_varargs.base = vargsBase;
    t->_nnativecalls = static_cast<SQInteger>(nativeCalls);
    if (!readScriptValue(nullptr, t->temp_reg)) return false;
    if (!readU32(vargs) || !fits(vargs, kMinValueBytes)) return false;
    t->_vargsstack.resize(vargs);
    for (uint32_t i = 0; i < vargs; ++i)
        if (!readScriptValue(nullptr, t->_vargsstack[i])) return false;
    if (!t->_stack.resize(0) || !t->_stack.resize(slots)) return false;

    uint32_t frames, allocated, storage;
    if (!readU32(frames) || !readU32(allocated) || !readU32(storage)) return false;
    if (frames > MAX_CALL_FRAMES || !fits(frames, kFrameBytes)) return false;
    // The allocated count is only a capacity: frames in use plus room to grow.
    SQInteger capacity = static_cast<SQInteger>(frames) < 4 ? 4 : static_cast<SQInteger>(frames) * 2;
    t->_callstackdata.resize(0);
    t->_callstackdata.resize(capacity);
    t->_alloccallsstacksize = capacity;
    t->_callsstack = &t->_callstackdata[0];
    t->_callsstacksize = static_cast<SQInteger>(frames);
    t->ci = frames ? &t->_callsstack[frames - 1] : nullptr;
    for (uint32_t i = 0; i < frames; ++i) {
        SQVM::CallInfo& frame = t->_callsstack[i];
        uint32_t etraps, prevBase, prevTop, frameTarget, calls, root, ip;
        uint16_t size, vbase;
        if (!readU32(etraps) || !readU32(prevBase) || !readU32(prevTop) || !readU32(frameTarget) ||
            !readU32(calls) || !readU32(root) || !readU16(size) || !readU16(vbase) || !readU32(ip))
            return false;
        frame._etraps = static_cast<SQInt32>(etraps);
        frame._prevstkbase = static_cast<SQInt32>(prevBase);
        frame._prevtop = static_cast<SQInt32>(prevTop);
        frame._target = static_cast<SQInt32>(frameTarget);
        frame._ncalls = static_cast<SQInt32>(calls);
        frame._root = root ? SQTrue : SQFalse;
        frame._vargs.size = size;
        frame._vargs.base = vbase;
        frame._generator = nullptr;
        if (!readScriptValue(nullptr, frame._closure)) return false;
        if (sq_type(frame._closure) != OT_CLOSURE) return false;  // only script frames can be resumed
        SQFunctionProto* f = _closure(frame._closure)->Proto();
        if (ip >= static_cast<uint32_t>(f->_ninstructions)) return false;
        frame._ip = f->_instructions + ip;
        frame._literals = f->_literals;
    }
    for (uint32_t i = 0; i < slots; ++i)
        if (!readScriptValue(nullptr, t->_stack[static_cast<SQInteger>(i)])) return false;
    return true;
}

// ---- checks after the contents section -----------------------------------------

bool CStateFileReader::checkRestoredObjects()
{
    // Nested prototypes must form trees: each has at most one parent and
    // every one is reached from a root, so verifying the roots verifies all.
    std::unordered_map<uintptr_t, int> parents;
    for (const SQObjectPtr& o : restoredFunctions) parents.emplace(objectAddress(o), 0);
    for (const SQObjectPtr& o : restoredFunctions) {
        SQFunctionProto* f = _funcproto(o);
        for (SQInteger i = 0; i < f->_nfunctions; ++i) {
            if (sq_type(f->_functions[i]) != OT_FUNCPROTO) return false;
            auto at = parents.find(objectAddress(f->_functions[i]));
            if (at == parents.end() || ++at->second > 1) return false;
        }
        for (SQInteger i = 0; i < f->_nliterals; ++i) {
            SQObjectType type = sq_type(f->_literals[i]);
            if (type != OT_STRING && type != OT_INTEGER && type != OT_FLOAT) return false;
        }
    }
    std::unordered_set<uintptr_t> reached;
    std::vector<SQFunctionProto*> pending;
    for (const SQObjectPtr& o : restoredFunctions) {
        if (parents[objectAddress(o)] != 0) continue;
        if (!sq_verifyfunctionproto(_funcproto(o), nullptr)) return false;
        pending.push_back(_funcproto(o));
    }
    while (!pending.empty()) {
        SQFunctionProto* f = pending.back();
        pending.pop_back();
        if (!reached.insert(reinterpret_cast<uintptr_t>(f)).second) continue;
        for (SQInteger i = 0; i < f->_nfunctions; ++i) pending.push_back(_funcproto(f->_functions[i]));
    }
    for (const SQObjectPtr& o : restoredFunctions)
        if (!reached.count(objectAddress(o))) return false;  // a cycle of nested functions

    for (const SQObjectPtr& o : restoredClosures) {
        SQClosure* c = _closure(o);
        SQFunctionProto* f = c->Proto();
        if (sq_type(c->_env) != OT_NULL && sq_type(c->_env) != OT_WEAKREF) return false;
        if (static_cast<SQInteger>(c->_outervalues.size()) != f->_noutervalues) return false;
        if (static_cast<SQInteger>(c->_defaultparams.size()) != f->_ndefaultparams) return false;
    }
    for (const SQObjectPtr& o : restoredThreads)
        if (!checkThread(_thread(o))) return false;
    return true;
}

// The frames must fit the stack: walking from the innermost frame outwards,
// each frame's registers lie inside the stack, each previous base and top
// too, and result targets and variable arguments stay in range.
bool CStateFileReader::checkThread(SQVM* t)
{
    const int64_t slots = static_cast<int64_t>(t->_stack.size());
    const int64_t vargs = static_cast<int64_t>(t->_vargsstack.size());
    if (t->_nnativecalls < 0 || t->_nnativecalls > MAX_NATIVE_CALLS) return false;
    if (t->_suspend_varargs.base + t->_suspend_varargs.size > vargs) return false;
    if (t->_suspended && t->_callsstacksize == 0) return false;
    if (t->_suspended_target != -1 &&
        (t->_suspended_target < 0 || t->_stackbase + static_cast<int64_t>(t->_suspended_target) >= slots))
        return false;
    int64_t base = t->_stackbase;
    for (SQInteger i = t->_callsstacksize - 1; i >= 0; --i) {
        const SQVM::CallInfo& frame = t->_callsstack[i];
        SQFunctionProto* f = _closure(frame._closure)->Proto();
        if (base < 0 || base + f->_stacksize > slots) return false;
        if (frame._etraps < 0 || frame._prevstkbase < 0 || frame._prevtop < 0 || frame._ncalls < 0)
            return false;
        if (frame._vargs.base + frame._vargs.size > vargs) return false;
        const int64_t previousBase = base - frame._prevstkbase;
        if (previousBase < 0 || previousBase + frame._prevtop > slots) return false;
        if (frame._target != -1) {
            if (frame._target < 0) return false;
            int64_t limit =
                i > 0 ? _closure(t->_callsstack[i - 1]._closure)->Proto()->_stacksize : slots - previousBase;
            if (frame._target >= limit) return false;
        }
        base = previousBase;
    }
    return true;
}

void CStateFileReader::applyPendingSets()
{
    for (SPendingSet& set : pendingSets) {
        if (sq_type(set.container) == OT_TABLE)
            _table(set.container)->NewSlot(set.key, set.value);
        else
            _instance(set.container)->Set(set.key, set.value);
    }
    pendingSets.clear();
}

}  // namespace Vaskel::Squirrel
