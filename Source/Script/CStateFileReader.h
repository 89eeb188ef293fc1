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
#include <vector>

#include "Script/CReferenceTable.h"
#include "Script/IStateStream.h"
#include "Script/SquirrelObject.h"

struct SQFunctionProto;
struct SQVM;

namespace Vaskel::Squirrel {

class CStateFileReader {
public:
    CStateFileReader(IStateStream& stream, CReferenceTable& table, const SquirrelObject& infoFunction,
                     const SquirrelObject& extraFunction, const SquirrelObject& recoveryFunction);

    // 0 on success, -1 when an info entry fails, -2 on other failures, or
    // the smallest integer the recovery function returned.
    int readRootTable();

    bool readReferenceInfo(SQObjectPtr& target);
    bool readReferenceContents(SQObjectPtr& target);
    bool readScriptValue(bool* notFound, SQObjectPtr& target);

private:
    struct SPendingSet {
        SQObjectPtr container;  // the root table or an instance
        SQObjectPtr key;
        SQObjectPtr value;
    };

    int readSections();
    static void releaseReferences(SQFunctionProto* f);
    uint64_t remaining();
    bool fits(uint64_t count, uint64_t bytesEach) { return count * bytesEach <= remaining(); }
    bool readBytes(void* buffer, uint32_t count);
    bool skipBytes(uint32_t count);
    uint32_t readWordOr(uint32_t fallback);
    bool readU32(uint32_t& value);
    bool readI32(int32_t& value);
    bool readU16(uint16_t& value);
    bool readTag(const char* tag);
    bool readChunkStart(const char* tag, uint32_t& end);
    bool seekChunkEnd(uint32_t bodyStart, uint32_t end);
    bool readPlainValue(uint32_t type, SQObjectPtr& target);
    bool readStringBytes(SQObjectPtr& target);

    bool readString(SQObjectPtr& target);
    bool readTableInfo(SQObjectPtr& target);
    bool readTable(SQObjectPtr& target);
    bool readArray(SQObjectPtr& target);
    bool readRootKey(const char* tag, SQObjectType wanted, SQObjectPtr& target);
    bool readInstanceContents(SQObjectPtr& target);
    bool readWeakRef(SQObjectPtr& target);
    bool readInstanceInfo(SQObjectPtr& target);
    bool readInstanceExtra(SQObjectPtr& target);
    bool readFunctionInfo(SQObjectPtr& target);
    bool readFunction(SQObjectPtr& target);
    bool readClosureInfo(SQObjectPtr& target);
    bool readClosure(SQObjectPtr& target);
    bool readThreadInfo(SQObjectPtr& target);
    bool readThread(SQObjectPtr& target);
    bool readThreadBody(SQVM* thread);

    bool instanceSectionFails(uint32_t count, uint32_t instances);
    bool skipInstanceExtra(const SQObjectPtr& target);
    bool checkRestoredObjects();
    bool checkThread(SQVM* thread);
    void applyPendingSets();

    IStateStream& stream;
    CReferenceTable& table;
    SquirrelObject infoFunction;
    SquirrelObject extraFunction;
    SquirrelObject recoveryFunction;
    std::vector<SPendingSet> pendingSets;
    std::vector<SQObjectPtr> restoredFunctions;
    std::vector<SQObjectPtr> restoredClosures;
    std::vector<SQObjectPtr> restoredThreads;
    bool applied = false;
};

}  // namespace Vaskel::Squirrel
