#pragma once
// CTexture: the device's texture, an RGBA8 surface in memory (pitch =
// width x 4). Every texture of ours is lockable and readable; render
// textures can also be bound as targets. A named render texture removes its
// name from the registry when it dies, if the name still maps to it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Util/PixelMemory.h"
#include "Vurne/ITexture.h"

namespace Vurne {

class CTextureNames;

// Pixel memory that comes from the allocator already zeroed: large blocks
// are fresh (huge where granted) pages from the system, so a new texture costs no fill pass
// (full-screen targets are made at start-up and the first draw overwrites
// them anyway). Elements are left as the allocation made them.
template <typename T>
struct SZeroedAllocator {
    using value_type = T;
    SZeroedAllocator() = default;
    template <typename U>
    SZeroedAllocator(const SZeroedAllocator<U>&)
    {
    }
    T* allocate(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        if (void* memory = AllocateZeroedPixels(count * sizeof(T))) return static_cast<T*>(memory);
        throw std::bad_alloc();
    }
    void deallocate(T* memory, size_t count) { FreeZeroedPixels(memory, count * sizeof(T)); }
    // A value-initialised element is already zero in calloc's memory.
    template <typename U>
    void construct(U*)
    {
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    bool operator==(const SZeroedAllocator&) const { return true; }
};

class CTexture final : public TRefCounted<ITexture> {
public:
    enum class EKind { Image, Dynamic, Render };

    CTexture(int width, int height, EKind kind);
    ~CTexture() override;

    // A new texture, or null when its pixels cannot be allocated.
    static CTexture* Create(int width, int height, EKind kind);
    // Returns the device's texture behind an interface pointer, or null for
    // null and for textures the device did not make.
    static CTexture* From(ITexture* texture);

    const int32_t* GetSize() override { return m_size; }
    void GetName(char* buffer, int capacity) override;
    Vector2D GetUVScale() override;
    int GetKind() override { return 2; }
    bool IsLoading() override { return false; }
    int Lock(int flags, int reserved) override;
    uint8_t* GetData() override;
    int GetPitch() override { return m_size[0] * 4; }
    void Unlock() override;
    int BeginCapture() override { return 0; }
    int EndCapture(const uint32_t*) override { return 0; }
    int PollState(const uint32_t* arg) override;
    void AcknowledgeCapture(const uint32_t*) override {}
    void PrepareRead() override {}
    void EndRead() override {}

    int width() const { return m_size[0]; }
    int height() const { return m_size[1]; }
    bool isRenderTexture() const { return m_kind == EKind::Render; }
    // Writable pixels: whoever asks for them may change them, so they count
    // as written (see markWritten).
    uint8_t* pixels()
    {
        markWritten();
        return m_pixels.data();
    }
    const uint8_t* pixels() const { return m_pixels.data(); }
    // The pixels a queued draw writes: the rasterizer marks the write itself
    // when it queues the draw (see CRasterizer::submit), so that it can tell
    // the generation the target had before.
    uint8_t* queuedTargetPixels() { return m_pixels.data(); }
    size_t byteCount() const { return m_pixels.size(); }

    void setName(std::string name) { m_name = std::move(name); }
    // Enters the texture into a registry under key until it dies (the
    // "suf://" names, the shared pass textures).
    void publishName(std::shared_ptr<CTextureNames> registry, std::string key);
    void markContentLost() { m_contentLost = true; }
    // Resizes in place (the displacement map keeps its texture object);
    // the content is cleared to the colour. False (nothing changed) when
    // the pixels cannot be allocated.
    bool resize(int width, int height, uint32_t colour);
    // Sets every pixel to colour. A texture still holding the colour of its
    // last fill is left alone.
    void fill(uint32_t colour);
    // True while every pixel holds the colour of the last fill (a new
    // texture holds 0).
    bool isClearedTo(uint32_t colour) const
    {
        return m_clearedGeneration == m_generation && m_clearColour == colour;
    }
    // A fill of every pixel with colour has been queued (it runs before
    // anything reads or writes the pixels): the texture counts as cleared.
    void markFillQueued(uint32_t colour)
    {
        markWritten();
        m_clearedGeneration = m_generation;
        m_clearColour = colour;
    }

    // The write count. Every way to change the pixels (writable access,
    // locks, fills, resizing, queued draws) calls markWritten, which takes a
    // new number from one counter that all textures share: a generation
    // names one content of one texture, and never comes back for another.
    // Both the cleared mark above and the redraw check below rest on it.
    uint64_t generation() const { return m_generation; }
    void markWritten() { m_generation = NewGeneration(); }
    // The same for a write the rasterizer has queued: the pixels change
    // only when it runs.
    void markQueuedWrite()
    {
        markWritten();
        m_queuedWriteGeneration = m_generation;
    }
    // A number from the same counter, for contents kept outside textures.
    static uint64_t NewGeneration();

    // What the rasterizer last drew here: the description of a queue of
    // draws that began with a fill of the whole texture, and the generation
    // the texture had when those pixels were made. holdsResultOf is true
    // when the same queue would make the same pixels that are there now, so
    // it need not run; the texture then takes back that generation, as its
    // pixels are unchanged.
    void setDrawnQueue(std::vector<uint64_t> key, uint64_t generation)
    {
        m_drawnQueue = std::move(key);
        m_drawnGeneration = generation;
    }
    bool holdsResultOf(const std::vector<uint64_t>& key, uint64_t generationBefore) const
    {
        return !key.empty() && m_drawnGeneration == generationBefore && m_drawnQueue == key;
    }
    void restoreGeneration(uint64_t generation) { m_generation = generation; }

    // True when every pixel's alpha is 255. Only pictures are looked at,
    // once per generation: render and dynamic textures change too often
    // for a look at every pixel to pay, and count as not opaque. So does a
    // picture whose last write is a queued one: its pixels are not made yet.
    bool isOpaque() const;

    // Per row, one byte per kClearBlockTexels texels from column 0 (the last
    // block of a row may be shorter): 1 when every texel of the block has
    // alpha 0. Only pictures are looked at, once per generation, as by
    // isOpaque; null for other textures.
    const uint8_t* clearBlocks() const;

private:
    int32_t m_size[2];
    EKind m_kind;
    std::vector<uint8_t, SZeroedAllocator<uint8_t>> m_pixels;
    std::string m_name;
    std::shared_ptr<CTextureNames> m_registry;  // set when published
    std::string m_registryKey;
    bool m_contentLost = false;
    uint64_t m_generation;
    uint64_t m_clearedGeneration;  // calloc's pixels are zero
    uint32_t m_clearColour = 0;
    std::vector<uint64_t> m_drawnQueue;
    uint64_t m_drawnGeneration = 0;
    mutable uint64_t m_opaqueGeneration = 0;  // of the last look at the alpha
    mutable bool m_opaque = false;
    uint64_t m_queuedWriteGeneration = 0;
    mutable uint64_t m_clearBlocksGeneration = 0;
    mutable std::vector<uint8_t> m_clearBlocks;
};

}  // namespace Vurne
