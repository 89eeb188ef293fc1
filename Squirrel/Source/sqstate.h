// State shared by every thread of one script machine: interned strings,
// the registry, constants, default delegates, the object chain of the cycle
// collector and the table of references held by native code.
#pragma once

#include <cstring>
#include <unordered_map>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "sqmarklist.h"
#include "sqobject.h"
#include "sqstackpool.h"

struct SQString;
struct SQTable;

struct SQStringTable {
    SQStringTable();
    ~SQStringTable();
    SQString* Add(const SQChar*, SQInteger len);
    // Add of the concatenation a + b.
    SQString* AddPair(const SQChar* a, SQInteger la, const SQChar* b, SQInteger lb);
    void Remove(SQString*);

private:
    // A new string of len bytes linked into its bucket; the caller fills _val.
    SQString* Insert(SQHash hash, SQInteger len);
    void Resize(size_t size);
    // Doubles the buckets; keeps them as they are when that fails.
    __attribute__((noinline)) void Grow();
    void AllocNodes(size_t size);
    SQString** _strings;
    SQUnsignedInteger _numofslots;
    SQUnsignedInteger _slotused;
    // Blocks of freed short strings, kept for the next strings of their size
    // (lengths rounded up to 8 bytes); each block starts with the address of
    // the next. Short strings come and go by the thousand (keys built by
    // concatenation, numbers turned into text), and reusing their blocks
    // spares the allocator. Strings are still removed from the table at the
    // same moment.
    static constexpr SQInteger kSpareSizes = 9;  // lengths up to 64
    static constexpr SQInteger kSparesPerSize = 64;
    void* TakeSpare(SQInteger size);
    void KeepSpare(void* block, SQInteger size);
    void* _spares[kSpareSizes] = {};
    SQInteger _nspares[kSpareSizes] = {};
};

// Counted references that native code holds with sq_addref/sq_release.
struct RefTable {
    struct RefNode {
        SQObjectPtr obj;
        SQUnsignedInteger refs = 0;
    };
    void AddRef(SQObject& obj);
    SQBool Release(SQObject& obj);
    void Mark(SQMarkList& worklist);
    void Finalize();

private:
    std::unordered_map<SQRefCounted*, RefNode> _refs;
};

#define ADD_STRING(ss, str, len) ss->_stringtable->Add(str, len)
#define REMOVE_STRING(ss, bstr) ss->_stringtable->Remove(bstr)

struct SQObjectPtr;
struct SQMetaMethodFrame;

struct SQSharedState {
    SQSharedState();
    ~SQSharedState();
    void Init();

public:
    SQChar* GetScratchPad(SQInteger size);
    SQInteger GetMetaMethodIdxByName(const SQObjectPtr& name);
    // Cycle collection: frees the objects that only cycles keep alive and
    // returns how many. Needs no memory beyond what the machine set aside
    // when it opened, so that it frees them however full memory is; never
    // throws.
    SQInteger CollectGarbage(SQVM* vm);
    // Blocks of freed objects of one size, linked through their first word.
    // Closures, tables and instances are made and freed at a high rate (a
    // function expression, a table literal or a class call each makes one),
    // and a kept block spares the allocator a round trip.
    struct BlockCache {
        void* head = nullptr;
        SQInteger count = 0;
    };
    // Memory for an object: a block a freed one left, or a new one.
    inline void* AllocBlock(BlockCache& cache, SQUnsignedInteger size);
    // Keeps a freed object's block for the next one, up to a few.
    inline void FreeBlock(BlockCache& cache, void* block, SQUnsignedInteger size);
    void* AllocClosureBlock(SQUnsignedInteger size) { return AllocBlock(_closureblocks, size); }
    void FreeClosureBlock(void* block, SQUnsignedInteger size) { FreeBlock(_closureblocks, block, size); }
    void* AllocTableBlock(SQUnsignedInteger size) { return AllocBlock(_tableblocks, size); }
    void FreeTableBlock(void* block, SQUnsignedInteger size) { FreeBlock(_tableblocks, block, size); }
    void* AllocInstanceBlock(SQUnsignedInteger size) { return AllocBlock(_instanceblocks, size); }
    void FreeInstanceBlock(void* block, SQUnsignedInteger size) { FreeBlock(_instanceblocks, block, size); }

    SQObjectPtrVec* _metamethods;
    SQObjectPtr _metamethodsmap;
    SQObjectPtrVec* _systemstrings;
    SQObjectPtrVec* _types;
    SQStringTable* _stringtable;
    RefTable _refs_table;
    SQObjectPtr _registry;
    SQObjectPtr _consts;
    SQObjectPtr _constructoroid;
    // The names getstatus() returns, made once instead of at every call.
    SQObjectPtr _idlestring;
    SQObjectPtr _runningstring;
    SQObjectPtr _suspendedstring;
    SQObjectPtr _deadstring;
    // The error a failed allocation raises, made up front so that raising it
    // needs no memory.
    SQObjectPtr _outofmemory;
    // typeof's names, one per raw type bit, each made at its first use.
    static constexpr int kTypeNames = 17;
    SQObjectPtr _typenames[kTypeNames];
    // The last string key whose lookup failed and the error text it gave:
    // scripts that test for a key by catching the error ask for the same
    // missing key again and again.
    SQObjectPtr _missingkey;
    SQObjectPtr _missingkeyerror;
    SQCollectable* _gc_chain;
    SQObjectPtr _root_vm;
    SQObjectPtr _table_default_delegate;
    static SQRegFunction _table_default_delegate_funcz[];
    SQObjectPtr _array_default_delegate;
    static SQRegFunction _array_default_delegate_funcz[];
    SQObjectPtr _string_default_delegate;
    static SQRegFunction _string_default_delegate_funcz[];
    SQObjectPtr _number_default_delegate;
    static SQRegFunction _number_default_delegate_funcz[];
    SQObjectPtr _generator_default_delegate;
    static SQRegFunction _generator_default_delegate_funcz[];
    SQObjectPtr _closure_default_delegate;
    static SQRegFunction _closure_default_delegate_funcz[];
    SQObjectPtr _thread_default_delegate;
    static SQRegFunction _thread_default_delegate_funcz[];
    SQObjectPtr _class_default_delegate;
    static SQRegFunction _class_default_delegate_funcz[];
    SQObjectPtr _instance_default_delegate;
    static SQRegFunction _instance_default_delegate_funcz[];
    SQObjectPtr _weakref_default_delegate;
    static SQRegFunction _weakref_default_delegate_funcz[];

    SQCOMPILERERROR _compilererrorhandler;
    SQPRINTFUNCTION _printfunc;
    bool _debuginfo;
    bool _notifyallexceptions;
    bool _collecting;  // a collection is running; releases are deferred to it
    // The innermost running metamethod of any of the machine's threads; null
    // outside metamethods. A thread called from a metamethod runs nested in
    // it on the same C stack, so the lookups of every thread count against
    // the one chain (see SQMetaMethodFrame).
    SQMetaMethodFrame* _metamethodframe = nullptr;
    // Runs of threads nested in native calls of other threads, on the C
    // stack now (see SQNestedThreadRun).
    SQInteger _nestedthreadruns = 0;
    // Value stack ranges of the threads. The threads the destructor releases
    // give theirs back here: as a member it is destroyed after them.
    SQStackPool _stackpool;
    // The collector's work list, set aside here so that marking never
    // allocates.
    SQMarkList _marklist;

private:
    // Marks every object reachable from the machine's roots and vm.
    void MarkReachable(SQVM* vm);
    SQChar* _scratchpad;
    SQInteger _scratchpadsize;
    static void FreeCachedBlocks(BlockCache& cache, SQUnsignedInteger size);
    BlockCache _closureblocks;
    BlockCache _tableblocks;
    BlockCache _instanceblocks;
};

// Enough for the objects a loop makes and drops, little memory held.
constexpr SQInteger kMaxCachedBlocks = 32;

// While an allocation cap is set, blocks come from and go to the capped
// allocator, so that the cap counts these objects as it counts everything else.
inline void* SQSharedState::AllocBlock(BlockCache& cache, SQUnsignedInteger size)
{
    if (cache.head && !sq_vm_allocationcapped()) {
        void* block = cache.head;
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
        std::memcpy(&cache.head, block, sizeof(void*));
        --cache.count;
        return block;
    }
    return SQ_MALLOC(size);
}

inline void SQSharedState::FreeBlock(BlockCache& cache, void* block, SQUnsignedInteger size)
{
    if (cache.count < kMaxCachedBlocks && !sq_vm_allocationcapped()) {
        std::memcpy(block, &cache.head, sizeof(void*));
        cache.head = block;
        ++cache.count;
        // The rest of a kept block stays unusable under AddressSanitizer,
        // so that an object used after its release is still caught.
#if defined(__SANITIZE_ADDRESS__)
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + sizeof(void*), size - sizeof(void*));
#endif
        return;
    }
    SQ_FREE(block, size);
}

#define _sp(s) (_sharedstate->GetScratchPad(s))
#define _spval (_sharedstate->GetScratchPad(-1))

#define _table_ddel _table(_sharedstate->_table_default_delegate)
#define _array_ddel _table(_sharedstate->_array_default_delegate)
#define _string_ddel _table(_sharedstate->_string_default_delegate)
#define _number_ddel _table(_sharedstate->_number_default_delegate)
#define _generator_ddel _table(_sharedstate->_generator_default_delegate)
#define _closure_ddel _table(_sharedstate->_closure_default_delegate)
#define _thread_ddel _table(_sharedstate->_thread_default_delegate)
#define _class_ddel _table(_sharedstate->_class_default_delegate)
#define _instance_ddel _table(_sharedstate->_instance_default_delegate)
#define _weakref_ddel _table(_sharedstate->_weakref_default_delegate)

bool CompileTypemask(SQIntVec& res, const SQChar* typemask);

// Fast access to interned strings created from C text.
#define SQString_Create(ss, s) SQString::Create(ss, s)
