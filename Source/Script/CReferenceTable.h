#pragma once
// The reference table of the script machine: every counted object that the
// root table reaches, in the order in which a state file lists (and a load
// recreates) them, with the lookups the state-file writer and reader use.
// A save builds it (createReferenceTable) and the writer emits it; a load
// sizes it and fills it with the objects it recreates.
//
// The table is kept here until the script host owns these members; the host
// then forwards CreateReferenceTable / ClearReferenceTable to it.
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "Script/CAddressIndex.h"
#include "Script/SquirrelObject.h"
#include "sqobjectparts.h"

namespace Vaskel::Squirrel {

// Order keys: strings and prototypes are recreated before the closures that
// use them, weak references after their targets, the root table last.
inline constexpr int32_t ORDER_STRING = -2;
inline constexpr int32_t ORDER_FUNCPROTO = -1;
inline constexpr int32_t ORDER_DEFAULT = 0x7FFFFFFD;
inline constexpr int32_t ORDER_WEAKREF = 0x7FFFFFFE;
inline constexpr int32_t ORDER_ROOT = 0x7FFFFFFF;

struct SReferenceEntry {
    int32_t order = 0;  // order key; after a load 0 (resolved) or -1 (unresolved)
    SQObjectRef object;
};

struct SRootKeyEntry {
    SQObjectRef object;
    SQObjectRef key;
};

// The objects that only a thread's stack reaches, while that thread is
// written or read. positions maps an object's address to its index.
struct SObjectList {
    std::vector<SQObjectRef> objects;
    std::unordered_map<uintptr_t, uint32_t> positions;
};

inline bool isCounted(const ::SQObject& o)
{
    return sq_iscounted(o);
}
inline uintptr_t objectAddress(const ::SQObject& o)
{
    return sq_objectaddress(o);
}

class CReferenceTable {
public:
    CReferenceTable() = default;
    ~CReferenceTable();
    CReferenceTable(const CReferenceTable&) = delete;
    CReferenceTable& operator=(const CReferenceTable&) = delete;

    // Rebuilds the table, the index and both key lists from the current
    // machine's root table. Does nothing while a save, load or build runs.
    void createReferenceTable(const SquirrelObject& orderFunction, const SquirrelObject& exclusions);
    // Does nothing while a save, load or build runs.
    void clearReferenceTable();
    void resizeReferenceTable(int n);

    SQObjectRef getReference(int n) const;
    int findReferencePosition(const ::SQObject& object) const;
    SQObjectRef findNativeClosureKey(const ::SQObject& object) const;
    SQObjectRef findClassKey(const ::SQObject& object) const;

    void pushObjectList();
    SObjectList* topObjectList();
    void popObjectList();

    // Set while a save, a load or a build is running; script callbacks that
    // call back into the table find it set and are refused.
    bool isBusy() const { return busy; }
    class BusyScope {
    public:
        explicit BusyScope(CReferenceTable& table) : table(table) { table.busy = true; }
        ~BusyScope() { table.busy = false; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        CReferenceTable& table;
    };

    std::vector<SReferenceEntry> referenceTable;
    CAddressIndex referenceIndex;
    std::deque<SRootKeyEntry> nativeClosureKeys;
    std::deque<SRootKeyEntry> classKeys;
    std::deque<SObjectList> objectListStack;

private:
    void collectReferences(const SquirrelObject& orderFunction, const SquirrelObject& exclusions,
                           const ::SQObject& root);
    int32_t orderKeyOf(const ::SQObject& object, const ::SQObject& root, const SquirrelObject& orderFunction);
    void recordRootKeys(const ::SQObject& root);
    void clearAll();

    bool busy = false;
};

// Adds to list every object reachable from start that the reference table
// does not hold, then orders the list for writing (strings, prototypes,
// everything else, weak references).
void collectThreadObjects(const CReferenceTable& table, SObjectList& list, const ::SQObject& start);
void orderThreadObjects(SObjectList& list);
int findThreadObject(const SObjectList& list, const ::SQObject& object);

}  // namespace Vaskel::Squirrel
