/*
 * Gives the script objects reachable from the root table fixed positions, so that a reference can
 * be written as a number and resolved again. createReferenceTable walks the graph, sorts what it
 * found, fills the table and its address index, and then records the root-table keys of native
 * closures and classes. Objects outside that table are gathered in object lists:
 * collectThreadObjects fills one, and orderThreadObjects must then run before findThreadObject can
 * find anything in it.
 */
#include "Script/CReferenceTable.h"

#include <algorithm>

#include "Script/CAddressSet.h"
#include "Script/ScriptBinding.h"
#include "Script/SquirrelError.h"

namespace Vaskel::Squirrel {

namespace {

// Depth-first walk with an explicit worklist (no recursion, so no depth
// limit). accept decides whether a counted object not yet seen is taken; an
// object is offered to it once. Nothing runs scripts during the walk, so the
// worklist holds plain handles: whatever it holds stays reachable from start.
template <class Accept>
void walkFrom(const SQObject& start, CAddressSet& seen, Accept&& accept)
{
    std::vector<SQObject> worklist;
    auto visit = [&](const SQObject& o) {
        if (!isCounted(o)) return false;
        // Marking an object before it is pushed is what ends the walk on cyclic graphs.
        if (!seen.insert(objectAddress(o))) return false;
        // A refused object is not pushed, so its parts are reached only if another accepted object
        // leads to them.
        if (!accept(o)) return false;
        worklist.push_back(o);
        return true;
    };
    if (!visit(start)) return;
    while (!worklist.empty()) {
        const SQObject current = worklist.back();
        worklist.pop_back();
        sq_visitparts(current, visit);
    }
}

void insertRootKey(std::deque<SRootKeyEntry>& keys, const SQObjectRef& object, const SQObjectRef& key)
{
    // Inserting at the lower bound keeps the entries sorted by object address, which the binary
    // search in findRootKey relies on.
    auto at =
        std::lower_bound(keys.begin(), keys.end(), objectAddress(object),
                         [](const SRootKeyEntry& e, uintptr_t a) { return objectAddress(e.object) < a; });
    if (at != keys.end() && objectAddress(at->object) == objectAddress(object))
        return;  // first key met stays
    keys.insert(at, SRootKeyEntry{object, key});
}

SQObjectRef findRootKey(const std::deque<SRootKeyEntry>& keys, const SQObject& object)
{
    auto at =
        std::lower_bound(keys.begin(), keys.end(), objectAddress(object),
                         [](const SRootKeyEntry& e, uintptr_t a) { return objectAddress(e.object) < a; });
    if (at != keys.end() && objectAddress(at->object) == objectAddress(object)) return at->key;
    return SQObjectRef();
}

}  // namespace

CReferenceTable::~CReferenceTable()
{
    clearAll();
}

void CReferenceTable::createReferenceTable(const SquirrelObject& orderFunction,
                                           const SquirrelObject& exclusions)
{
    // An order function is script code and may call back into this table; while busy is set, such
    // a nested call returns without touching the half-built table.
    if (busy || !BindingVm()) return;
    BusyScope scope(*this);
    clearAll();
    SquirrelObject root = CopyRootTable();
    collectReferences(orderFunction, exclusions, root.GetObjectHandle());
    recordRootKeys(root.GetObjectHandle());
}

void CReferenceTable::collectReferences(const SquirrelObject& orderFunction, const SquirrelObject& exclusions,
                                        const SQObject& root)
{
    // Anything but an array excludes nothing. Elements that are not counted objects are skipped,
    // since the walk would never offer them.
    CAddressSet excluded;
    const SQObject& exclusionValue = exclusions.GetObjectHandle();
    if (sq_type(exclusionValue) == OT_ARRAY) {
        for (const SQObjectRef& value : sq_arrayvalues(exclusionValue))
            if (isCounted(value)) excluded.insert(objectAddress(value));
    }
    // These are counted references, unlike the walk's worklist, because order functions run after
    // the walk and could otherwise free an object before it reaches the table.
    std::vector<SQObjectRef> found;
    CAddressSet seen;
    walkFrom(root, seen, [&](const SQObject& o) {
        if (excluded.contains(objectAddress(o))) return false;
        found.emplace_back(o);
        return true;
    });

    // The table is sorted by order key and, among equal keys, by address.
    // An order function sees the instances in address order, so then the
    // objects are put in address order first and the key sort is stable;
    // without one a single sort on both does. The sorts move small records
    // rather than counted references.
    struct SPlace {
        uintptr_t address;
        // Index into found, which stays unsorted, so the object can still be reached after the
        // records have moved.
        uint32_t found;
        int32_t order;
    };
    std::vector<SPlace> places(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        places[i] = SPlace{objectAddress(found[i]), static_cast<uint32_t>(i), 0};
    if (orderFunction.GetType() == OT_CLOSURE) {
        std::sort(places.begin(), places.end(),
                  [](const SPlace& a, const SPlace& b) { return a.address < b.address; });
        // Keys are computed once per object before sorting, so no script runs inside a comparison.
        for (SPlace& place : places) place.order = orderKeyOf(found[place.found], root, orderFunction);
        std::stable_sort(places.begin(), places.end(),
                         [](const SPlace& a, const SPlace& b) { return a.order < b.order; });
    } else {
        for (SPlace& place : places) place.order = orderKeyOf(found[place.found], root, orderFunction);
        std::sort(places.begin(), places.end(), [](const SPlace& a, const SPlace& b) {
            return a.order != b.order ? a.order < b.order : a.address < b.address;
        });
    }
    referenceTable.resize(places.size());
    // The index does not grow while being filled, so it is sized first: 20 objects get 64 slots,
    // the first power of two from 16 up that holds 40.
    referenceIndex.reset(places.size());
    for (size_t j = 0; j < places.size(); ++j) {
        referenceTable[j].order = places[j].order;
        // The reference is moved out of found, so the address for the index comes from the record
        // instead.
        referenceTable[j].object = std::move(found[places[j].found]);
        referenceIndex.set(places[j].address, static_cast<int32_t>(j));
    }
}

// Strings, prototypes, weak references and tables get their key from the type alone; only
// instances are passed to the order function. The root table is told from other tables by its
// address.
int32_t CReferenceTable::orderKeyOf(const SQObject& object, const SQObject& root,
                                    const SquirrelObject& orderFunction)
{
    switch (sq_type(object)) {
        case OT_STRING:
            return ORDER_STRING;
        case OT_FUNCPROTO:
            return ORDER_FUNCPROTO;
        case OT_WEAKREF:
            return ORDER_WEAKREF;
        case OT_TABLE:
            return objectAddress(object) == objectAddress(root) ? ORDER_ROOT : ORDER_DEFAULT;
        case OT_INSTANCE:
            break;
        default:
            return ORDER_DEFAULT;
    }
    if (orderFunction.GetType() != OT_CLOSURE) return ORDER_DEFAULT;
    HSQUIRRELVM vm = BindingVm();
    SQInteger top = sq_gettop(vm);
    int32_t key = ORDER_DEFAULT;
    try {
        if (BeginCall(orderFunction)) {
            PushParam(SquirrelObject(object));
            SquirrelObject result = EndCall();
            // A result that is not an integer leaves the default key, as does a call that cannot
            // begin or that throws.
            if (result.GetType() == OT_INTEGER) key = result.ToInteger();
        }
    } catch (const SquirrelError&) {
        key = ORDER_DEFAULT;
    }
    // Drops whatever the call left on the VM stack, including arguments pushed before an
    // exception.
    sq_settop(vm, top);
    return key;
}

// Keeps only native closures and classes stored directly in the root table. One stored under two
// names keeps the key that is visited first.
void CReferenceTable::recordRootKeys(const SQObject& root)
{
    if (sq_type(root) != OT_TABLE) return;
    sq_visittable(root, true, [this](const SQObject& key, const SQObject& value) {
        if (sq_type(value) == OT_NATIVECLOSURE)
            insertRootKey(nativeClosureKeys, value, key);
        else if (sq_type(value) == OT_CLASS)
            insertRootKey(classKeys, value, key);
    });
}

void CReferenceTable::clearReferenceTable()
{
    if (busy) return;
    clearAll();
}

void CReferenceTable::clearAll()
{
    objectListStack.clear();
    referenceTable.clear();
    referenceIndex.clear();
    nativeClosureKeys.clear();
    classKeys.clear();
}

// Leaves n empty entries to be filled by position; a zero or negative n leaves none. The address
// index stays empty, so findReferencePosition returns -1 until a table is built.
void CReferenceTable::resizeReferenceTable(int n)
{
    clearAll();
    referenceTable.resize(n > 0 ? static_cast<size_t>(n) : 0);
}

// A position outside the table gives an empty reference rather than an error, so a number read
// from a file can be passed in unchecked.
SQObjectRef CReferenceTable::getReference(int n) const
{
    if (n < 0 || static_cast<size_t>(n) >= referenceTable.size()) return SQObjectRef();
    return referenceTable[static_cast<size_t>(n)].object;
}

int CReferenceTable::findReferencePosition(const SQObject& object) const
{
    return referenceIndex.find(objectAddress(object));
}

SQObjectRef CReferenceTable::findNativeClosureKey(const SQObject& object) const
{
    if (sq_type(object) != OT_NATIVECLOSURE) return SQObjectRef();
    return findRootKey(nativeClosureKeys, object);
}

SQObjectRef CReferenceTable::findClassKey(const SQObject& object) const
{
    if (sq_type(object) != OT_CLASS) return SQObjectRef();
    return findRootKey(classKeys, object);
}

void CReferenceTable::pushObjectList()
{
    objectListStack.emplace_back();
}

// Null when no list has been pushed. The pointer must not be kept past the popObjectList that
// removes its list.
SObjectList* CReferenceTable::topObjectList()
{
    return objectListStack.empty() ? nullptr : &objectListStack.back();
}

void CReferenceTable::popObjectList()
{
    if (!objectListStack.empty()) objectListStack.pop_back();
}

void collectThreadObjects(const CReferenceTable& table, SObjectList& list, const SQObject& start)
{
    if (!isCounted(start)) return;
    CAddressSet seen;
    // Objects already listed count as seen, so repeated calls for one list add no duplicates. A
    // start that is already listed adds nothing.
    for (const SQObjectRef& o : list.objects) seen.insert(objectAddress(o));
    walkFrom(start, seen, [&](const SQObject& o) {
        // Objects with a position in the table are left out, and the walk does not continue
        // through them.
        if (table.findReferencePosition(o) >= 0) return false;
        list.objects.emplace_back(o);
        return true;
    });
}

// Strings come first, then function prototypes, then the other types, with weak references last.
// The order within a group is not fixed, as the sort is not stable.
void orderThreadObjects(SObjectList& list)
{
    auto key = [](const SQObjectRef& o) {
        switch (sq_type(o)) {
            case OT_STRING:
                return 0;
            case OT_FUNCPROTO:
                return 1;
            case OT_WEAKREF:
                return 0x7FFFFFFF;
            default:
                return 0x7FFFFFFE;
        }
    };
    std::sort(list.objects.begin(), list.objects.end(),
              [&](const SQObjectRef& a, const SQObjectRef& b) { return key(a) < key(b); });
    // Positions are only right for the order just made. Objects collected later have none until
    // this runs again.
    list.positions.clear();
    for (size_t i = 0; i < list.objects.size(); ++i)
        list.positions.emplace(objectAddress(list.objects[i]), static_cast<uint32_t>(i));
}

int findThreadObject(const SObjectList& list, const SQObject& object)
{
    if (!isCounted(object)) return -1;
    auto at = list.positions.find(objectAddress(object));
    return at == list.positions.end() ? -1 : static_cast<int>(at->second);
}

}  // namespace Vaskel::Squirrel
