#pragma once
// Writes the script machine's state file: the objects of the reference table
// by position (info section, contents section, instance section), with the
// instances' own data written by the script functions passed in.
#include <ByteIO/CByteWriter.h>

#include <cstdint>
#include <vector>

#include "Script/CReferenceTable.h"
#include "Script/IStateStream.h"
#include "Script/SquirrelObject.h"

namespace Vaskel::Squirrel {

class CStateFileWriter {
public:
    CStateFileWriter(IStateStream& stream, CReferenceTable& table, const SquirrelObject& infoFunction,
                     const SquirrelObject& extraFunction);
    ~CStateFileWriter();
    CStateFileWriter(const CStateFileWriter&) = delete;
    CStateFileWriter& operator=(const CStateFileWriter&) = delete;

    // 0 on success, -1 on failure (a failed write included).
    int writeRootTable();

    bool writeReferenceInfo(const SQObject& object);
    bool writeReferenceContents(const SQObject& object);
    void writeScriptValue(const SQObject& value);

private:
    int writeSections();
    void flushPending();
    // Where the next byte lands in the stream.
    uint32_t position();
    template <typename T>
    void writeField(T value);
    void writeU32(uint32_t value);
    void writeU16(uint16_t value);
    void writeBytes(const void* bytes, uint32_t count);
    void writeTag(const char* tag);
    uint32_t beginChunk(const char* tag);
    void endChunk(uint32_t endField);
    void writeTypeWord(const SQObject& o) { writeU32(static_cast<uint32_t>(sq_type(o))); }
    void writePlainBits(const SQObject& o);
    void writeReference(const SQObject& o);
    void writeStringBytes(const SQObject& s);

    bool writeString(const SQObject& o);
    void writeTableInfo(const SQObject& o);
    void writeTable(const SQObject& o);
    void writeArray(const SQObject& o);
    void writeRootKey(const char* tag, const SQObjectRef& key);
    bool writeInstanceContents(const SQObject& o);
    void writeWeakRef(const SQObject& o);
    bool writeInstanceCall(const char* tag, const SquirrelObject& function, const SQObject& o);
    void writeFunctionInfo(const SQObject& o);
    void writeFunction(const SQObject& o);
    void writeClosureInfo(const SQObject& o);
    void writeClosure(const SQObject& o);
    void writeThreadInfo(const SQObject& o);
    bool writeThread(const SQObject& o);

    IStateStream& stream;
    CReferenceTable& table;
    SquirrelObject infoFunction;
    SquirrelObject extraFunction;
    bool writeFailed = false;
    // Fields waiting to reach the stream, which they do in large writes.
    ByteIO::CByteWriter pending;
};

}  // namespace Vaskel::Squirrel
