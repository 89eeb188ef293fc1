/*
 * Writes the script machine's reference table to a stream as tagged sections: every entry's info,
 * then every entry's contents, then the extra data of instances. Object links are stored as
 * positions in the table or in the list of the thread being written, so the order of entries must
 * hold from the first count to the last record. Fields pass through a buffer into length-framed
 * chunks, while script callbacks write to the stream directly, so the buffer is emptied before
 * each of them. A failed write sets a flag that later steps turn into a failed result.
 */
#include "Script/CStateFileWriter.h"

#include <ByteIO/CByteWriter.h>

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "Script/ScriptBinding.h"
#include "Script/SquirrelError.h"
#include "Script/StateFileFormat.h"
#include "Vurne/Archive/Sha256.h"

namespace Vaskel::Squirrel {

using namespace StateFileFormat;

namespace {

// In bytes, 2 MiB. Only the loop over instance extras uses it, to flush the stream between large
// runs of script-written data.
constexpr uint32_t kFlushInterval = 0x200000;
// Small enough that the buffer stays in the first-level cache between flushes.
constexpr size_t kPendingLimit = 0x4000;

}  // namespace

CStateFileWriter::CStateFileWriter(IStateStream& stream, CReferenceTable& table,
                                   const SquirrelObject& infoFunction, const SquirrelObject& extraFunction)
    : stream(stream), table(table), infoFunction(infoFunction), extraFunction(extraFunction)
{
    // The limit is tested after a field has been added, so the buffer briefly exceeds it. The 256
    // spare bytes absorb that for small fields; a long string or code block still makes the buffer
    // grow.
    pending.reserve(kPendingLimit + 256);
}

CStateFileWriter::~CStateFileWriter()
{
    // Writes whatever is still buffered, so the stream must outlive the writer. A failure at this
    // point can no longer be returned to a caller.
    flushPending();
}

// Fields collect in a buffer and reach the stream in large writes. The buffer
// goes out before anything else may use the stream (a script function writing
// an instance's own data, a flush, a seek), so the stream receives the same
// bytes at the same places as if every field had been written at once.
void CStateFileWriter::writeBytes(const void* bytes, uint32_t count)
{
    pending.bytes(bytes, count);
    // A block larger than the limit is taken whole and then sent in one write.
    if (pending.buffer().size() >= kPendingLimit) flushPending();
}

void CStateFileWriter::flushPending()
{
    if (pending.buffer().empty()) return;
    const auto count = static_cast<uint32_t>(pending.buffer().size());
    // A short write is remembered rather than returned, which lets the field writers stay void.
    // The bytes are dropped below either way, so a failed write is not retried.
    if (stream.write(pending.buffer().data(), count) != count) writeFailed = true;
    pending.clear();
}

// Where the next byte will land in the file: the stream's own position plus what is still
// buffered. With the stream at 1000 and 40 bytes waiting, this is 1040.
uint32_t CStateFileWriter::position()
{
    return stream.getPosition() + static_cast<uint32_t>(pending.buffer().size());
}

// Flushes only after the whole value is in the buffer, so a field lies entirely in the buffer or
// entirely in the stream. endChunk depends on this when it patches an end field.
template <typename T>
void CStateFileWriter::writeField(T value)
{
    pending.write(value);
    if (pending.buffer().size() >= kPendingLimit) [[unlikely]]
        flushPending();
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

// Writes the tag and a zero placeholder, and returns the placeholder's file position for endChunk.
// Each caller keeps its own position, which is what lets the records of a thread's objects nest
// inside the thread's chunk.
uint32_t CStateFileWriter::beginChunk(const char* tag)
{
    writeTag(tag);
    // Must be taken after the tag and before the placeholder, since it is the address to be
    // patched.
    uint32_t endField = position();
    writeU32(0);
    return endField;
}

// A chunk's end field is filled in where it still waits in the buffer, or in
// the stream by seeking back to it.
void CStateFileWriter::endChunk(uint32_t endField)
{
    const uint32_t end = position();
    const uint32_t pendingStart = stream.getPosition();
    // With the stream at 1000 and 40 bytes waiting, the end is 1040. An end field at 1012 is
    // patched at buffer offset 12; one at 900 has already left the buffer and needs the seek
    // below.
    if (!pending.buffer().empty() && endField >= pendingStart) {
        pending.patchU32(endField - pendingStart, end);
        return;
    }
    // The buffer has to go out before the seek, or its bytes would land on top of the end field.
    flushPending();
    if (stream.seekStart(endField) < 0) writeFailed = true;
    writeU32(end);
    flushPending();
    // Returns to the end taken at the start, so that the next chunk follows this one.
    if (stream.seekStart(end) < 0) writeFailed = true;
}

// Returns 0 on success and -1 on any failure seen. The last bytes may still be buffered when the
// sections are done, so the flush has to come before the flag is tested.
int CStateFileWriter::writeRootTable()
{
    int result = writeSections();
    flushPending();
    return writeFailed ? -1 : result;
}

int CStateFileWriter::writeSections()
{
    const auto& entries = table.referenceTable;
    uint32_t instances = 0;
    // The instance count tells the reader how many extra records to expect in the last section.
    for (const SReferenceEntry& e : entries)
        if (sq_type(e.object) == OT_INSTANCE) ++instances;
    writeTag("ROOT");
    writeU32(static_cast<uint32_t>(entries.size()));
    writeU32(instances);
    writeTag("INSC");
    // All info goes out before any contents, because a contents record may point to a later entry
    // or back to itself through a cycle.
    for (const SReferenceEntry& e : entries)
        if (!writeReferenceInfo(e.object)) return -1;
    flushPending();
    if (stream.flush() < 0) return -1;
    writeTag("REFT");
    for (const SReferenceEntry& e : entries)
        if (!writeReferenceContents(e.object)) return -1;
    flushPending();
    if (stream.flush() < 0) return -1;
    uint32_t lastFlush = stream.getPosition();
    writeTag("INSR");
    for (size_t i = 0; i < entries.size(); ++i) {
        if (sq_type(entries[i].object) == OT_INSTANCE) {
            writeU32(static_cast<uint32_t>(i));
            if (!writeInstanceCall("INRE", extraFunction, entries[i].object)) return -1;
        }
        // Measured with the buffered bytes included, then restarted from the stream position once
        // the buffer is empty.
        if (position() - lastFlush >= kFlushInterval) {
            flushPending();
            stream.flush();
            lastFlush = stream.getPosition();
        }
    }
    return writeFailed ? -1 : 0;
}

// Writes what is needed to create or find an object, before its links to others are written. Every
// entry starts with its type word.
bool CStateFileWriter::writeReferenceInfo(const SQObject& o)
{
    writeTypeWord(o);
    // Plain values have no info chunk; their bits follow in the contents pass.
    if (!isCounted(o)) return !writeFailed;
    switch (sq_type(o)) {
        case OT_STRING:
            writeString(o);
            break;
        case OT_TABLE:
            writeTableInfo(o);
            break;
        // Nothing but the type word: an array's count comes with its contents, while generators
        // and userdata have no data written in either pass.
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

// Second pass over the same entries in the same order. The type word is repeated, and types
// already complete after their info add nothing more.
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

// Always one 32-bit word. A float keeps its bit pattern, a bool becomes 0 or 1, and an integer
// keeps its low 32 bits, so -1 is written as 0xFFFFFFFF.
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
    // The thread list comes first, so an object found in both is written with its list index. The
    // two numberings are separate, which is why the kind word must precede the index.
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
    // This word stands alone, with no type or index after it.
    writeU32(kKindNotFound);
}

void CStateFileWriter::writeScriptValue(const SQObject& v)
{
    if (isCounted(v)) {
        writeReference(v);
        return;
    }
    // The integer 7 becomes three words: kind, type, 7. Null stops after its type.
    writeU32(kKindPlain);
    writeTypeWord(v);
    if (sq_type(v) == OT_INTEGER || sq_type(v) == OT_FLOAT || sq_type(v) == OT_BOOL) writePlainBits(v);
}

void CStateFileWriter::writeStringBytes(const SQObject& s)
{
    const std::string_view bytes = sq_stringbytes(s);
    // The length is explicit, so strings with embedded NUL bytes survive and an empty string is
    // just a zero.
    writeU32(static_cast<uint32_t>(bytes.size()));
    writeBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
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
    HSQUIRRELVM vm = BindingVm();
    // Marks the running machine's root table by comparing addresses. Without a machine the flag
    // stays 0.
    bool isRoot = false;
    if (vm) {
        SQObjectRef root = sq_roottableof(vm);
        isRoot = sq_type(root) == OT_TABLE && objectAddress(root) == objectAddress(o);
    }
    writeU32(isRoot ? 1 : 0);
    endChunk(end);
}

void CStateFileWriter::writeTable(const SQObject& o)
{
    uint32_t end = beginChunk("TABL");
    // The count precedes the pairs, so it must equal the number of slots visited below.
    writeU32(static_cast<uint32_t>(sq_tableslotcount(o)));
    sq_visittable(o, false, [this](const SQObject& key, const SQObject& value) {
        writeScriptValue(key);
        writeScriptValue(value);
    });
    writeScriptValue(sq_tabledelegate(o));
    endChunk(end);
}

void CStateFileWriter::writeArray(const SQObject& o)
{
    const std::vector<SQObjectRef> values = sq_arrayvalues(o);
    uint32_t end = beginChunk("ARRY");
    writeU32(static_cast<uint32_t>(values.size()));
    for (const SQObjectRef& value : values) writeScriptValue(value);
    endChunk(end);
}

// Native closures and classes are saved only by the name they are found under. A key "Door" gives
// the string type, 4 and four bytes; without a string key a lone null type word is written.
void CStateFileWriter::writeRootKey(const char* tag, const SQObjectRef& key)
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
    std::vector<std::pair<SQObjectRef, SQObjectRef>> members;
    // Members are collected first because their count has to precede them.
    sq_visitmembers(o, [&](const SQObject& key, const SQObject& value) { members.emplace_back(key, value); });
    uint32_t end = beginChunk("INST");
    writeU32(static_cast<uint32_t>(members.size()));
    for (const auto& [key, value] : members) {
        if (sq_type(key) != OT_STRING) return false;
        writeStringBytes(key);
        writeScriptValue(value);
    }
    endChunk(end);
    return true;
}

void CStateFileWriter::writeWeakRef(const SQObject& o)
{
    uint32_t end = beginChunk("WEKI");
    const SQObjectRef target = sq_weakreftarget(o);
    // A weak reference whose target is gone is written as 0 and the null type.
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
    // The script writes to the stream itself; without this flush its data would land ahead of the
    // chunk's own header.
    flushPending();
    try {
        if (BeginCall(function)) {
            PushParam(SquirrelObject(o));
            EndCall();
        }
    } catch (const SquirrelError&) {
        return false;
    }
    // The script must leave the stream at the end of its data, since that position becomes the
    // chunk's end.
    endChunk(end);
    return true;
}

// writeFunction writes its lists without counts, so the sizes and order given here are what
// delimits them.
void CStateFileWriter::writeFunctionInfo(const SQObject& o)
{
    const SQFunctionCounts n = sq_functioncounts(o);
    uint32_t end = beginChunk("FNCI");
    for (SQInteger count : {n.instructions, n.literals, n.parameters, n.functions, n.outerValues, n.lineInfos,
                            n.localVars, n.defaultParams})
        writeU32(static_cast<uint32_t>(count));
    endChunk(end);
}

void CStateFileWriter::writeFunction(const SQObject& o)
{
    const SQFunctionParts f = sq_functionparts(o);
    uint32_t end = beginChunk("FUNC");
    writeScriptValue(f.sourceName);
    writeScriptValue(f.name);
    writeU32(static_cast<uint32_t>(f.code.size()));
    writeBytes(f.code.data(), static_cast<uint32_t>(f.code.size()));
    uint8_t digest[32];
    // The digest covers the instruction bytes alone, not names, literals or line data.
    Vurne::sha256(f.code.data(), f.code.size(), digest);
    writeBytes(digest, 32);
    writeU32(static_cast<uint32_t>(f.stackSize));
    writeU32(f.generator ? 1 : 0);
    writeU32(f.varParams ? 1 : 0);
    for (const SQLocalVarPart& lv : f.localVars) {
        writeScriptValue(lv.name);
        writeU32(static_cast<uint32_t>(lv.startOp));
        writeU32(static_cast<uint32_t>(lv.endOp));
        writeU32(static_cast<uint32_t>(lv.position));
    }
    for (const SQLineInfoPart& line : f.lineInfos) {
        writeU32(static_cast<uint32_t>(line.line));
        writeU32(static_cast<uint32_t>(line.op));
    }
    // A second copy of the same code bytes, without a length of its own; the one before the first
    // copy applies.
    writeBytes(f.code.data(), static_cast<uint32_t>(f.code.size()));
    for (const SQObjectRef& literal : f.literals) writeScriptValue(literal);
    for (const SQObjectRef& parameter : f.parameters) writeScriptValue(parameter);
    for (const SQObjectRef& function : f.functions) writeScriptValue(function);
    for (const SQOuterVarPart& outer : f.outerValues) {
        writeU32(outer.type);
        writeScriptValue(outer.name);
        writeScriptValue(outer.source);
    }
    // These are positions; the default values themselves belong to the closure and are written
    // with it.
    for (SQInteger position : f.defaultParams) writeU32(static_cast<uint32_t>(position));
    endChunk(end);
}

void CStateFileWriter::writeClosureInfo(const SQObject& o)
{
    uint32_t end = beginChunk("CLOI");
    writeScriptValue(sq_closureparts(o).function);
    endChunk(end);
}

void CStateFileWriter::writeClosure(const SQObject& o)
{
    const SQClosureParts c = sq_closureparts(o);
    uint32_t end = beginChunk("CLOS");
    writeScriptValue(c.env);
    writeU32(static_cast<uint32_t>(c.outerValues.size()));
    for (const SQObjectRef& value : c.outerValues) writeScriptValue(value);
    writeU32(static_cast<uint32_t>(c.defaultParams.size()));
    for (const SQObjectRef& value : c.defaultParams) writeScriptValue(value);
    endChunk(end);
}

void CStateFileWriter::writeThreadInfo(const SQObject& o)
{
    uint32_t end = beginChunk("THRI");
    writeU32(static_cast<uint32_t>(sq_threadparts(o).stack.size()));
    endChunk(end);
}

bool CStateFileWriter::writeThread(const SQObject& o)
{
    const SQThreadParts reached = sq_threadparts(o);
    uint32_t end = beginChunk("THRD");
    // From here references resolve against this thread's list first. The guard below removes the
    // list on every exit, including the early failures.
    table.pushObjectList();
    struct PopList {
        CReferenceTable& table;
        ~PopList() { table.popObjectList(); }
    } popList{table};
    SObjectList& list = *table.topObjectList();

    for (const SQObjectRef& slot : reached.stack) collectThreadObjects(table, list, slot);
    collectThreadObjects(table, list, reached.tempRegister);
    for (const SQObjectRef& value : reached.varargs) collectThreadObjects(table, list, value);
    for (const SQFramePart& frame : reached.frames) collectThreadObjects(table, list, frame.closure);
    // Indexes into the list are written from here on, so it may no longer change.
    orderThreadObjects(list);

    uint32_t instances = 0;
    for (const SQObjectRef& item : list.objects)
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

    // The thread's state as it is after the scripts' callbacks.
    const SQThreadParts t = sq_threadparts(o);
    // Values are still looked up in the list built from the first snapshot. An object that is in
    // neither that list nor the table is written as not found.
    writeU32(static_cast<uint32_t>(t.stack.size()));
    writeU32(static_cast<uint32_t>(t.top));
    writeU32(static_cast<uint32_t>(t.stackBase));
    writeU32(t.suspended ? 1 : 0);
    writeU32(t.suspendedRoot ? 1 : 0);
    writeU32(static_cast<uint32_t>(t.suspendedTarget));
    writeU32(static_cast<uint32_t>(t.suspendedTraps));
    writeU16(t.suspendVarargsSize);
    writeU16(t.suspendVarargsBase);
    writeU32(static_cast<uint32_t>(t.nativeCalls));
    writeScriptValue(t.tempRegister);
    writeU32(static_cast<uint32_t>(t.varargs.size()));
    for (const SQObjectRef& value : t.varargs) writeScriptValue(value);
    writeU32(static_cast<uint32_t>(t.frames.size()));
    writeU32(static_cast<uint32_t>(t.allocatedFrames));
    writeU32(static_cast<uint32_t>(t.frameStorage));
    for (const SQFramePart& frame : t.frames) {
        writeU32(static_cast<uint32_t>(frame.traps));
        writeU32(static_cast<uint32_t>(frame.previousBase));
        writeU32(static_cast<uint32_t>(frame.previousTop));
        writeU32(static_cast<uint32_t>(frame.target));
        writeU32(static_cast<uint32_t>(frame.calls));
        writeU32(frame.root ? 1 : 0);
        writeU16(frame.varargsSize);
        writeU16(frame.varargsBase);
        writeU32(frame.ip);
        writeScriptValue(frame.closure);
    }
    // The slots carry no count here; the stack size written at the start of the state gives it.
    for (const SQObjectRef& slot : t.stack) writeScriptValue(slot);
    endChunk(end);
    return true;
}

}  // namespace Vaskel::Squirrel
