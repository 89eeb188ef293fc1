// Arrays of values.
#pragma once

#include "sqobject.h"

// Holds script values in one growable vector and hands them out with or without bounds checks.
// Get, Set, Insert and Remove test the index and answer false for a bad one, leaving the array as
// it was. Top and Pop test nothing here, so the caller must first know that the array is not
// empty. Objects come from Create, because the constructor and destructor are private, and are
// given up through Release.
struct SQArray : public CHAINABLE_OBJ {
private:
    SQArray(SQSharedState* ss, SQInteger nsize);
    ~SQArray();

public:
    static SQArray* Create(SQSharedState* ss, SQInteger nInitialSize);
    void Mark(SQMarkList& worklist) override;
    SQObjectType GetType() override { return OT_ARRAY; }
    // Emptying the vector drops the references it holds, which breaks cycles that run through this
    // array.
    void Finalize() override { _values.resize(0); }
    // Reads an element; a stored weak reference gives its target.
    bool Get(const SQInteger nidx, SQObjectPtr& val)
    {
        if (nidx >= 0 && nidx < (SQInteger)_values.size()) {
            SQObjectPtr& o = _values[nidx];
            val = _realval(o);
            return true;
        }
        return false;
    }
    bool Set(const SQInteger nidx, const SQObjectPtr& val)
    {
        if (nidx >= 0 && nidx < (SQInteger)_values.size()) {
            _values[nidx] = val;
            return true;
        }
        return false;
    }
    SQInteger Next(const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval);
    SQArray* Clone();
    SQInteger Size() const { return (SQInteger)_values.size(); }
    void Resize(SQInteger size, const SQObjectPtr& fill = SQObjectPtr()) { _values.resize(size, fill); }
    void Reserve(SQInteger size) { _values.reserve(size); }
    void Append(const SQObject& o) { _values.push_back(SQObjectPtr(o)); }
    void Extend(const SQArray* a);
    SQObjectPtr& Top() { return _values.top(); }
    void Pop() { _values.pop_back(); }
    bool Insert(SQInteger idx, const SQObject& val)
    {
        // An index equal to the size is accepted and appends: with 3 elements, 3 passes and 4 is
        // refused.
        if (idx < 0 || idx > (SQInteger)_values.size()) return false;
        _values.insert(idx, SQObjectPtr(val));
        return true;
    }
    bool Remove(SQInteger idx)
    {
        if (idx < 0 || idx >= (SQInteger)_values.size()) return false;
        _values.remove(idx);
        return true;
    }
    void Release() override;
    SQObjectPtrVec _values;
};
