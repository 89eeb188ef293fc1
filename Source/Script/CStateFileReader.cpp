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

namespace Vaskel::Squirrel {

using namespace StateFileFormat;

namespace {

// The integer a reader leaves for an object it cannot recreate.
SQObjectRef unresolvedMarker()
{
    return SQObjectRef::integer(0);
}

bool isUnresolvedMarker(const SQObject& o)
{
    return sq_type(o) == OT_INTEGER;
}

bool isNativeObjectTableName(const SQObjectRef& name)
{
    return sq_type(name) == OT_STRING && sq_stringbytes(name) == "__ot";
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

bool CStateFileReader::readPlainValue(uint32_t type, SQObjectRef& target)
{
    uint32_t bits;
    switch (type) {
        case OT_NULL:
        case OT_USERPOINTER:  // a user pointer is not stored
            target.Null();
            return true;
        case OT_BOOL:
            if (!readU32(bits)) return false;
            target = SQObjectRef::boolean(bits != 0);
            return true;
        case OT_INTEGER:
            if (!readU32(bits)) return false;
            target = SQObjectRef::integer(static_cast<SQInteger>(bits));
            return true;
        case OT_FLOAT: {
            if (!readU32(bits)) return false;
            SQFloat f;
            std::memcpy(&f, &bits, 4);
            target = SQObjectRef::number(f);
            return true;
        }
        default:
            return false;
    }
}

bool CStateFileReader::readStringBytes(SQObjectRef& target)
{
    uint32_t length;
    if (!readU32(length) || length > 0x7FFFFFFFu || !fits(length, 1)) return false;
    // One buffer for every string of the file: most are short names.
    stringBytes.resize(length);
    if (!readBytes(stringBytes.data(), length)) return false;
    target = sq_makestring(BindingVm(), std::string_view(stringBytes.data(), length));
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
        for (SQObjectRef& o : restoredFunctions) sq_clearfunctionparts(o);
    }
    return result;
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
        SQObjectRef object;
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
    // Filled in place: the table does not grow while its contents are read,
    // and an object that refers to itself finds itself there.
    for (uint32_t i = 0; i < count; ++i)
        if (!readReferenceContents(table.referenceTable[i].object)) return -2;
    if (!checkRestoredObjects() || instanceSectionFails(count, instances)) return -2;
    applyPendingSets();
    applied = true;

    if (!readTag("INSR")) return -2;
    int result = 0;
    for (uint32_t n = 0; n < instances; ++n) {
        uint32_t position;
        if (!readU32(position) || position >= count) return -2;
        SQObjectRef target = table.referenceTable[position].object;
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
bool CStateFileReader::skipInstanceExtra(const SQObjectRef& target)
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

bool CStateFileReader::readReferenceInfo(SQObjectRef& target)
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
            target = sq_makearray(BindingVm());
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

bool CStateFileReader::readReferenceContents(SQObjectRef& target)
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

bool CStateFileReader::readScriptValue(bool* notFound, SQObjectRef& target)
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

bool CStateFileReader::readString(SQObjectRef& target)
{
    uint32_t end;
    return readChunkStart("STRI", end) && readStringBytes(target);
}

bool CStateFileReader::readTableInfo(SQObjectRef& target)
{
    uint32_t end, isRoot;
    if (!readChunkStart("TABI", end) || !readU32(isRoot)) return false;
    if (isRoot)
        target = sq_roottableof(BindingVm());
    else
        target = sq_maketable(BindingVm());
    return true;
}

bool CStateFileReader::readTable(SQObjectRef& target)
{
    uint32_t end, count;
    if (sq_type(target) != OT_TABLE) return false;
    if (!readChunkStart("TABL", end) || !readU32(count) || !fits(count, 2 * kMinValueBytes)) return false;
    const bool isRoot = objectAddress(target) == objectAddress(sq_roottableof(BindingVm()));
    for (uint32_t i = 0; i < count; ++i) {
        SQObjectRef key, value;
        bool keyMissing, valueMissing;
        if (!readScriptValue(&keyMissing, key) || !readScriptValue(&valueMissing, value)) return false;
        // A key that reads back as null (such as a user pointer) cannot key
        // a slot: the slot is dropped.
        if (keyMissing || valueMissing || sq_type(key) == OT_NULL) continue;
        // The live root table is refilled only after the whole file checked
        // out; its registered classes are never replaced.
        if (isRoot) {
            if (sq_type(value) != OT_CLASS) pendingSets.push_back({target, std::move(key), std::move(value)});
        } else {
            sq_settableslot(target, key, value);
        }
    }
    if (stream.getPosition() < end) {
        SQObjectRef delegate;
        if (!readScriptValue(nullptr, delegate)) return false;
        if (sq_type(delegate) == OT_TABLE && !isRoot) sq_settabledelegate(target, delegate);
    }
    return true;
}

bool CStateFileReader::readArray(SQObjectRef& target)
{
    uint32_t end, count;
    if (sq_type(target) != OT_ARRAY) return false;
    if (!readChunkStart("ARRY", end) || !readU32(count) || !fits(count, kMinValueBytes)) return false;
    std::vector<SQObjectRef> values(count);
    for (uint32_t i = 0; i < count; ++i) {
        SQObjectRef value;
        bool missing;
        if (!readScriptValue(&missing, value)) return false;
        if (!missing) values[i] = std::move(value);
    }
    sq_setarrayvalues(target, values);
    return true;
}

// NTCI and CLSI: looked up again by the root-table key they were found under.
bool CStateFileReader::readRootKey(const char* tag, SQObjectType wanted, SQObjectRef& target)
{
    uint32_t end;
    if (!readChunkStart(tag, end)) return false;
    const uint32_t type = readWordOr(OT_NULL);
    if (type == OT_STRING) {
        SQObjectRef key, value;
        if (!readStringBytes(key)) return false;
        if (sq_gettableslot(sq_roottableof(BindingVm()), key, value) && sq_type(value) == wanted)
            target = value;
    }
    return wanted == OT_NATIVECLOSURE || sq_type(target) == wanted;
}

bool CStateFileReader::readInstanceContents(SQObjectRef& target)
{
    uint32_t end, count;
    if (!readChunkStart("INST", end)) return false;
    if (!isCounted(target)) return seekChunkEnd(stream.getPosition(), end);
    if (sq_type(target) != OT_INSTANCE) return false;
    if (!readU32(count) || !fits(count, 4 + kMinValueBytes)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        SQObjectRef name, value;
        bool missing;
        if (!readStringBytes(name) || !readScriptValue(&missing, value)) return false;
        // The native-object table belongs to the binding that the info
        // function's constructor made in this process; the saved one held
        // the old process's objects, which a file cannot carry.
        if (!missing && !isNativeObjectTableName(name))
            pendingSets.push_back({target, std::move(name), std::move(value)});
    }
    return true;
}

bool CStateFileReader::readWeakRef(SQObjectRef& target)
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
    SQObjectRef object;
    if (kind == kKindTable) {
        object = table.getReference(static_cast<int>(where));
    } else if (kind == kKindThread) {
        SObjectList* list = table.topObjectList();
        if (list && where < list->objects.size()) object = list->objects[where];
    } else {
        return false;
    }
    target = sq_makeweakref(object);
    return true;
}

bool CStateFileReader::readInstanceInfo(SQObjectRef& target)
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

bool CStateFileReader::readInstanceExtra(SQObjectRef& target)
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

bool CStateFileReader::readFunctionInfo(SQObjectRef& target)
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
    if (!fitsInFile(needed, 1)) return false;
    SQFunctionCounts counts;
    SQInteger* fields[8] = {&counts.instructions, &counts.literals,     &counts.parameters,
                            &counts.functions,    &counts.outerValues,  &counts.lineInfos,
                            &counts.localVars,    &counts.defaultParams};
    for (int i = 0; i < 8; ++i) *fields[i] = static_cast<SQInteger>(n[i]);
    target = sq_makefunction(counts);
    restoredFunctions.push_back(target);
    return true;
}

bool CStateFileReader::readFunction(SQObjectRef& target)
{
    uint32_t end, length, word;
    if (sq_type(target) != OT_FUNCPROTO) return false;
    const SQFunctionCounts n = sq_functioncounts(target);
    SQFunctionParts f;
    if (!readChunkStart("FUNC", end)) return false;
    if (!readScriptValue(nullptr, f.sourceName) || !readScriptValue(nullptr, f.name)) return false;
    // The first copy of the instructions and its digest are not used: the
    // instructions come from their second copy, sized by the prototype.
    if (!readU32(length) || length == 0 || !fits(length, 1) || !skipBytes(length) || !skipBytes(32))
        return false;
    if (!readU32(word)) return false;
    f.stackSize = static_cast<SQInteger>(word);
    if (!readU32(word)) return false;
    f.generator = (word & 0xFF) != 0;
    if (!readU32(word)) return false;
    f.varParams = (word & 0xFF) != 0;
    f.localVars.resize(static_cast<size_t>(n.localVars));
    for (SQLocalVarPart& lv : f.localVars) {
        uint32_t start, stop, pos;
        if (!readScriptValue(nullptr, lv.name) || !readU32(start) || !readU32(stop) || !readU32(pos))
            return false;
        lv.startOp = start;
        lv.endOp = stop;
        lv.position = pos;
    }
    f.lineInfos.resize(static_cast<size_t>(n.lineInfos));
    for (SQLineInfoPart& lineInfo : f.lineInfos) {
        uint32_t line, op;
        if (!readU32(line) || !readU32(op)) return false;
        lineInfo.line = static_cast<SQInteger>(line);
        lineInfo.op = static_cast<SQInteger>(op);
    }
    f.code.resize(static_cast<size_t>(n.instructions) * SQ_INSTRUCTION_BYTES);
    if (!readBytes(f.code.data(), static_cast<uint32_t>(f.code.size()))) return false;
    for (auto [values, count] : {std::pair{&f.literals, n.literals}, std::pair{&f.parameters, n.parameters},
                                 std::pair{&f.functions, n.functions}}) {
        values->resize(static_cast<size_t>(count));
        for (SQObjectRef& value : *values)
            if (!readScriptValue(nullptr, value)) return false;
    }
    f.outerValues.resize(static_cast<size_t>(n.outerValues));
    for (SQOuterVarPart& ov : f.outerValues) {
        if (!readU32(word) || word > SQ_OUTERVAR_LAST_TYPE) return false;
        ov.type = word;
        if (!readScriptValue(nullptr, ov.name) || !readScriptValue(nullptr, ov.source)) return false;
    }
    f.defaultParams.resize(static_cast<size_t>(n.defaultParams));
    for (SQInteger& position : f.defaultParams) {
        if (!readU32(word)) return false;
        position = static_cast<SQInteger>(word);
    }
    return sq_setfunctionparts(target, f);
}

bool CStateFileReader::readClosureInfo(SQObjectRef& target)
{
    uint32_t end;
    SQObjectRef function;
    if (!readChunkStart("CLOI", end) || !readScriptValue(nullptr, function)) return false;
    if (sq_type(function) != OT_FUNCPROTO) return false;
    target = sq_makeclosure(BindingVm(), function);
    restoredClosures.push_back(target);
    return true;
}

bool CStateFileReader::readClosure(SQObjectRef& target)
{
    uint32_t end, count;
    if (sq_type(target) != OT_CLOSURE) return false;
    SQObjectRef env;
    std::vector<SQObjectRef> outerValues, defaultParams;
    if (!readChunkStart("CLOS", end) || !readScriptValue(nullptr, env)) return false;
    for (std::vector<SQObjectRef>* values : {&outerValues, &defaultParams}) {
        if (!readU32(count) || !fits(count, kMinValueBytes)) return false;
        values->resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            bool missing;
            SQObjectRef value;
            if (!readScriptValue(&missing, value)) return false;
            if (!missing) (*values)[i] = std::move(value);
        }
    }
    sq_setclosureparts(target, env, outerValues, defaultParams);
    return true;
}

// ---- threads ------------------------------------------------------------------

bool CStateFileReader::readThreadInfo(SQObjectRef& target)
{
    uint32_t end, slots;
    if (!readChunkStart("THRI", end) || !readU32(slots)) return false;
    // Its contents hold one value per slot.
    if (slots > static_cast<uint64_t>(sq_maxstackslots()) || !fitsInFile(slots, kMinValueBytes)) return false;
    SQObjectRef thread = sq_makethread(BindingVm(), static_cast<SQInteger>(slots));
    if (sq_type(thread) != OT_THREAD) return false;
    target = std::move(thread);
    restoredThreads.push_back(target);
    return true;
}

bool CStateFileReader::readThread(SQObjectRef& target)
{
    uint32_t end;
    if (sq_type(target) != OT_THREAD) return false;
    if (!readChunkStart("THRD", end)) return false;
    table.pushObjectList();
    PopObjectList pop{table};
    return readThreadBody(target);
}

bool CStateFileReader::readThreadBody(const SQObjectRef& thread)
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

    SQThreadParts t;
    uint32_t slots, top, base, suspended, suspendedRoot, target, traps, nativeCalls, vargs;
    if (!readU32(slots) || !readU32(top) || !readU32(base) || !readU32(suspended) ||
        !readU32(suspendedRoot) || !readU32(target) || !readU32(traps) || !readU16(t.suspendVarargsSize) ||
        !readU16(t.suspendVarargsBase) || !readU32(nativeCalls))
        return false;
    if (slots > static_cast<uint64_t>(sq_maxstackslots()) || !fits(slots, kMinValueBytes) || top > slots ||
        base > top)
        return false;
    t.top = static_cast<SQInteger>(top);
    t.stackBase = static_cast<SQInteger>(base);
    t.suspended = suspended != 0;
    t.suspendedRoot = suspendedRoot != 0;
    t.suspendedTarget = static_cast<SQInteger>(target);
    t.suspendedTraps = static_cast<SQInteger>(traps);
    t.nativeCalls = static_cast<SQInteger>(nativeCalls);
    if (!readScriptValue(nullptr, t.tempRegister)) return false;
    if (!readU32(vargs) || !fits(vargs, kMinValueBytes)) return false;
    t.varargs.resize(vargs);
    for (SQObjectRef& value : t.varargs)
        if (!readScriptValue(nullptr, value)) return false;

    // The stored frame capacity is only informational: the thread gets
    // room for the frames in use and some to grow.
    uint32_t frames, allocated, storage;
    if (!readU32(frames) || !readU32(allocated) || !readU32(storage)) return false;
    if (frames > static_cast<uint64_t>(sq_maxcallframes()) || !fits(frames, kFrameBytes)) return false;
    t.frames.resize(frames);
    for (SQFramePart& frame : t.frames) {
        uint32_t etraps, prevBase, prevTop, frameTarget, calls, root;
        if (!readU32(etraps) || !readU32(prevBase) || !readU32(prevTop) || !readU32(frameTarget) ||
            !readU32(calls) || !readU32(root) || !readU16(frame.varargsSize) || !readU16(frame.varargsBase) ||
            !readU32(frame.ip))
            return false;
        frame.traps = static_cast<int32_t>(etraps);
        frame.previousBase = static_cast<int32_t>(prevBase);
        frame.previousTop = static_cast<int32_t>(prevTop);
        frame.target = static_cast<int32_t>(frameTarget);
        frame.calls = static_cast<int32_t>(calls);
        frame.root = root != 0;
        if (!readScriptValue(nullptr, frame.closure)) return false;
        if (sq_type(frame.closure) != OT_CLOSURE) return false;  // only script frames can be resumed
    }
    t.stack.resize(slots);
    for (SQObjectRef& slot : t.stack)
        if (!readScriptValue(nullptr, slot)) return false;
    // Also refuses a frame that points past its code.
    return sq_setthreadparts(thread, t);
}

// ---- checks after the contents section -----------------------------------------

bool CStateFileReader::checkRestoredObjects()
{
    // Nested prototypes must form trees: each has at most one parent and
    // every one is reached from a root, so verifying the roots verifies all.
    std::unordered_map<uintptr_t, int> parents;
    std::unordered_map<uintptr_t, std::vector<SQObjectRef>> nested;
    for (const SQObjectRef& o : restoredFunctions) parents.emplace(objectAddress(o), 0);
    for (const SQObjectRef& o : restoredFunctions) {
        SQFunctionParts f = sq_functionparts(o);
        for (const SQObjectRef& function : f.functions) {
            if (sq_type(function) != OT_FUNCPROTO) return false;
            auto at = parents.find(objectAddress(function));
            if (at == parents.end() || ++at->second > 1) return false;
        }
        for (const SQObjectRef& literal : f.literals) {
            SQObjectType type = sq_type(literal);
            if (type != OT_STRING && type != OT_INTEGER && type != OT_FLOAT) return false;
        }
        nested[objectAddress(o)] = std::move(f.functions);
    }
    std::unordered_set<uintptr_t> reached;
    std::vector<uintptr_t> pending;
    for (const SQObjectRef& o : restoredFunctions) {
        if (parents[objectAddress(o)] != 0) continue;
        if (!sq_verifyfunction(o)) return false;
        pending.push_back(objectAddress(o));
    }
    while (!pending.empty()) {
        uintptr_t f = pending.back();
        pending.pop_back();
        if (!reached.insert(f).second) continue;
        for (const SQObjectRef& function : nested[f]) pending.push_back(objectAddress(function));
    }
    for (const SQObjectRef& o : restoredFunctions)
        if (!reached.count(objectAddress(o))) return false;  // a cycle of nested functions

    for (const SQObjectRef& o : restoredClosures) {
        const SQClosureParts c = sq_closureparts(o);
        const SQFunctionCounts f = sq_functioncounts(c.function);
        if (sq_type(c.env) != OT_NULL && sq_type(c.env) != OT_WEAKREF) return false;
        if (static_cast<SQInteger>(c.outerValues.size()) != f.outerValues) return false;
        if (static_cast<SQInteger>(c.defaultParams.size()) != f.defaultParams) return false;
    }
    for (const SQObjectRef& o : restoredThreads)
        if (!sq_verifythread(o)) return false;
    return true;
}

void CStateFileReader::applyPendingSets()
{
    for (SPendingSet& set : pendingSets) {
        if (sq_type(set.container) == OT_TABLE)
            sq_settableslot(set.container, set.key, set.value);
        else
            sq_setinstancemember(set.container, set.key, set.value);
    }
    pendingSets.clear();
}

}  // namespace Vaskel::Squirrel
