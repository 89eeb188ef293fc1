#pragma once
// Reads a state file written by CStateFileWriter into the current machine.
// A save file is outside input: every count is checked against the bytes
// left before anything is allocated, restored bytecode must pass the
// machine's verifier and restored threads must agree with their
// prototypes and stack. Values that connect the file's objects to objects
// of the running machine (root-table slots, members of instances made by
// the scripts) are set only once everything read has been checked, so a
// corrupted file never leaves unchecked code reachable from the scripts.
#include <cstdint>
#include <string>
#include <vector>

#include "Script/CReferenceTable.h"
#include "Script/IStateStream.h"
#include "Script/SquirrelObject.h"

namespace Vaskel::Squirrel {

class CStateFileReader {
public:
    CStateFileReader(IStateStream& stream, CReferenceTable& table, const SquirrelObject& infoFunction,
                     const SquirrelObject& extraFunction, const SquirrelObject& recoveryFunction);

    // 0 on success, -1 when an info entry fails, -2 on other failures, or
    // the smallest integer the recovery function returned.
    int readRootTable();

    bool readReferenceInfo(SQObjectRef& target);
    bool readReferenceContents(SQObjectRef& target);
    bool readScriptValue(bool* notFound, SQObjectRef& target);

private:
    struct SPendingSet {
        SQObjectRef container;  // the root table or an instance
        SQObjectRef key;
        SQObjectRef value;
    };

    int readSections();
    uint64_t remaining();
    bool fits(uint64_t count, uint64_t bytesEach) { return count * bytesEach <= remaining(); }
    // For counts that an info entry gives for records of the contents
    // section: those lie further on, past bytes not read yet, so only the
    // whole file bounds them. A file cut in its contents then fails where
    // the cut records are read.
    bool fitsInFile(uint64_t count, uint64_t bytesEach) { return count * bytesEach <= stream.getSize(); }
    bool readBytes(void* buffer, uint32_t count);
    bool skipBytes(uint32_t count);
    uint32_t readWordOr(uint32_t fallback);
    bool readU32(uint32_t& value);
    bool readU16(uint16_t& value);
    bool readTag(const char* tag);
    bool readChunkStart(const char* tag, uint32_t& end);
    bool seekChunkEnd(uint32_t bodyStart, uint32_t end);
    bool readPlainValue(uint32_t type, SQObjectRef& target);
    bool readStringBytes(SQObjectRef& target);

    bool readString(SQObjectRef& target);
    bool readTableInfo(SQObjectRef& target);
    bool readTable(SQObjectRef& target);
    bool readArray(SQObjectRef& target);
    bool readRootKey(const char* tag, SQObjectType wanted, SQObjectRef& target);
    bool readInstanceContents(SQObjectRef& target);
    bool readWeakRef(SQObjectRef& target);
    bool readInstanceInfo(SQObjectRef& target);
    bool readInstanceExtra(SQObjectRef& target);
    bool readFunctionInfo(SQObjectRef& target);
    bool readFunction(SQObjectRef& target);
    bool readClosureInfo(SQObjectRef& target);
    bool readClosure(SQObjectRef& target);
    bool readThreadInfo(SQObjectRef& target);
    bool readThread(SQObjectRef& target);
    bool readThreadBody(const SQObjectRef& thread);

    bool instanceSectionFails(uint32_t count, uint32_t instances);
    bool skipInstanceExtra(const SQObjectRef& target);
    bool checkRestoredObjects();
    void applyPendingSets();

    IStateStream& stream;
    CReferenceTable& table;
    SquirrelObject infoFunction;
    SquirrelObject extraFunction;
    SquirrelObject recoveryFunction;
    std::vector<SPendingSet> pendingSets;
    std::vector<SQObjectRef> restoredFunctions;
    std::vector<SQObjectRef> restoredClosures;
    std::vector<SQObjectRef> restoredThreads;
    std::string stringBytes;
    bool applied = false;
};

}  // namespace Vaskel::Squirrel
