// Hash tables with the language's node layout: a power-of-two node array
// with chained collisions and a free pointer moving downwards. The node order
// is what foreach and the state file see, so inserts follow the stock rules.
#pragma once

#include "sqstring.h"

#define hashptr(p) ((SQHash)(((size_t)(p)) >> 3))

inline SQHash HashObj(const SQObject& key)
{
    switch (sq_type(key)) {
        case OT_STRING:
            return _string(key)->_hash;
        case OT_FLOAT:
            return (SQHash)sq_float2int(_float(key));
        case OT_BOOL:
        case OT_INTEGER:
            return (SQHash)((SQInteger)_integer(key));
        default:
            return hashptr(key._unVal.pRefCounted);
    }
}

struct SQTable : public SQDelegable {
public:
    struct _HashNode {
        _HashNode() { next = nullptr; }
        SQObjectPtr val;
        SQObjectPtr key;
        _HashNode* next;
    };
    _HashNode* _firstfree;
    _HashNode* _nodes;
    SQInteger _numofnodes;
    SQInteger _usednodes;

private:
    // count nodes; a count past the limit throws std::bad_alloc.
    static _HashNode* NewNodes(size_t count);
    static void FreeNodes(_HashNode* nodes, SQInteger count);
    void AllocNodes(size_t nSize);
    void Rehash(bool force);
    // Adds a key known to be absent, whose main position is h; key and value
    // are copied, or moved when passed as rvalues.
    template <typename Obj>
    bool Insert(Obj&& key, Obj&& val, SQHash h);
    SQTable(SQSharedState* ss, SQInteger nInitialSize);
    void _ClearNodes();

public:
    static SQTable* Create(SQSharedState* ss, SQInteger nInitialSize);
    void Finalize() override;
    SQTable* Clone();
    ~SQTable();
    void Mark(SQMarkList& worklist) override;
    SQObjectType GetType() override { return OT_TABLE; }
    inline _HashNode* _Get(const SQObjectPtr& key, SQHash hash)
    {
        _HashNode* n = &_nodes[hash];
        do {
            if (_rawval(n->key) == _rawval(key) && sq_type(n->key) == sq_type(key)) return n;
        } while ((n = n->next));
        return nullptr;
    }
    // The node of a string key (strings are interned: one pointer compare).
    inline _HashNode* GetByString(const SQObject& key)
    {
        _HashNode* n = &_nodes[_string(key)->_hash & (_numofnodes - 1)];
        do {
            if (n->key._unVal.pString == key._unVal.pString && sq_type(n->key) == OT_STRING) return n;
        } while ((n = n->next));
        return nullptr;
    }
    // Reads a slot; a stored weak reference gives its target.
    inline bool Get(const SQObjectPtr& key, SQObjectPtr& val)
    {
        if (sq_type(key) == OT_NULL) return false;
        _HashNode* n = _Get(key, HashObj(key) & (_numofnodes - 1));
        if (n) {
            val = _realval(n->val);
            return true;
        }
        return false;
    }
    void Remove(const SQObjectPtr& key);
    // Assigns an existing slot only.
    bool Set(const SQObjectPtr& key, const SQObjectPtr& val);
    // Creates or overwrites a slot; false when the table had to grow.
    bool NewSlot(const SQObjectPtr& key, const SQObjectPtr& val);
    // Iteration step from refpos (null = start); returns the next position or -1.
    SQInteger Next(bool getweakrefs, const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval);
    SQInteger CountUsed() { return _usednodes; }
    void Clear();
    void Release() override;
};
