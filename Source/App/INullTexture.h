/*
 * Stands in for a real texture by answering each query with a fixed value, so code that holds an
 * ITexture pointer can call it without testing for null.
 */
#pragma once
// An empty 0 x 0 texture without pixels, owned by the application.
#include "Vurne/ITexture.h"

namespace Vaskel {

class INullTexture final : public Vurne::ITexture {
public:
    // Counting is inert, so Release never destroys the object, however many times it is called;
    // its lifetime belongs to the owner alone.
    int AddRef() override { return 0; }
    int Release() override { return 0; }
    int GetRefCount() override { return 0; }
    // Points into this object, so the result must not outlive it.
    const int32_t* GetSize() override { return m_size; }
    void GetName(char* buffer, int capacity) override
    {
        // With a capacity of 1 there is room for the terminator only, which is enough for an empty
        // name.
        if (buffer && capacity > 0) buffer[0] = '\0';
    }
    Vurne::Vector2D GetUVScale() override { return {0.0f, 0.0f}; }
    int GetKind() override { return 0; }
    bool IsLoading() override { return false; }
    // Lock gives -1 rather than 0, and GetData gives null, so callers must not write pixels
    // through it.
    int Lock(int, int) override { return -1; }
    uint8_t* GetData() override { return nullptr; }
    int GetPitch() override { return 0; }
    void Unlock() override {}
    int BeginCapture() override { return 0; }
    int EndCapture(const uint32_t*) override { return 0; }
    int PollState(const uint32_t*) override { return 0; }
    void AcknowledgeCapture(const uint32_t*) override {}
    void PrepareRead() override {}
    void EndRead() override {}

private:
    const int32_t m_size[2] = {0, 0};
};

}  // namespace Vaskel
