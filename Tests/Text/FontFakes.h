/*
 * Declares in-memory versions of the device, texture, face and loader interfaces, so that font
 * code runs without graphics hardware or installed fonts. A test puts faces into the loader and
 * gives loader and device to a font or a pool, which then asks the loader for faces, a face for
 * glyph records and the device for pages. Public fields are either switches set before a call,
 * such as a failing lock, or records read after it. The other interface methods give fixed
 * answers.
 */
#pragma once
// Fakes for the font tests: a device that makes lock-counting textures and
// "loads" only the page names it was given, and a font face that records
// what the fonts ask of it.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Vurne/IFontFace.h"
#include "Vurne/IFontLoader.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace FontFakes {

// A texture with four bytes per pixel. GetData answers null unless a Lock has succeeded, so code
// that skips the lock or ignores its failure has nowhere to write.
class CFakeTexture final : public Vurne::TRefCounted<Vurne::ITexture> {
public:
    CFakeTexture(int width, int height, std::string name);
    const int32_t* GetSize() override { return m_size; }
    void GetName(char* buffer, int capacity) override;
    Vurne::Vector2D GetUVScale() override { return {}; }
    int GetKind() override { return 2; }
    bool IsLoading() override { return false; }
    int Lock(int flags, int reserved) override;
    uint8_t* GetData() override { return m_locked ? m_pixels.data() : nullptr; }
    // Rows have no padding: a page 1024 pixels wide has a pitch of 4096 bytes.
    int GetPitch() override { return m_size[0] * 4; }
    void Unlock() override { m_locked = false; }
    int BeginCapture() override { return 0; }
    int EndCapture(const uint32_t*) override { return 0; }
    int PollState(const uint32_t*) override { return 0; }
    void AcknowledgeCapture(const uint32_t*) override {}
    void PrepareRead() override {}
    void EndRead() override {}

    const std::string& name() const { return m_name; }
    int lockCount = 0;
    // While set, Lock answers -1 and does not mark the texture as locked.
    bool failLock = false;
    // Public so that tests can look at the bytes without a Lock, which would change lockCount.
    std::vector<uint8_t> m_pixels;

private:
    int32_t m_size[2];
    std::string m_name;
    // A flag and not a count: one Unlock ends the lock however often Lock was called.
    bool m_locked = false;
};

class CFakeDevice final : public Vurne::TRefCounted<Vurne::IRenderDevice> {
public:
    std::set<std::string> existingPages;  // names LoadTexture answers
    bool refuseTextures = false;
    // The limit itself is allowed: with 1024, a side of 1024 passes and 1025 is refused.
    int maxTextureSize = 0;           // above it CreateDynamicTexture answers null; 0: no limit
    // In order of creation. The references held here keep a page readable after the font has
    // dropped it, and they add one to the count a test sees.
    std::vector<CFakeTexture*> made;  // every texture handed out, one reference each

    ~CFakeDevice() override;
    // Every name asked for, in order, with repeats and with names that were answered by null.
    std::vector<std::string> loadRequests;

    int BeginScene() override { return 0; }
    int Clear(int, const uint32_t*) override { return 0; }
    int Present() override { return 0; }
    int DeviceReset() override { return 0; }
    int DrawText(const int*, const uint8_t*, const char*, const char*) override { return 0; }
    Vurne::ITexture* LoadTexture(const char* name, int, const int32_t*) override;
    Vurne::ITexture* GetDitherTexture() override { return nullptr; }
    Vurne::ITexture* GetDefaultTexture() override { return nullptr; }
    Vurne::ITexture* CreateDynamicTexture(int width, int height) override;
    Vurne::ITexture* CreateRenderTexture(int, int, int, int, int, int) override { return nullptr; }
    Vurne::ITexture* CreateNamedRenderTexture(const char*, int, int, int, int, int, int) override
    {
        return nullptr;
    }
    Vurne::ITexture* CreatePassRenderTexture(int, int, int, int, int, int, int) override { return nullptr; }
    Vurne::ITexture* GetRenderTarget(int) override { return nullptr; }
    int SetRenderTarget(Vurne::ITexture*) override { return 0; }
    int ClearTexture(Vurne::ITexture*, const uint32_t*) override { return 0; }
    int CopyTexture(Vurne::ITexture*, Vurne::ITexture*, int) override { return 0; }
    int CopyTextureRect(Vurne::ITexture*, const int32_t*, Vurne::ITexture*, const int32_t*) override
    {
        return 0;
    }
    int CopyRenderTarget(Vurne::ITexture*, Vurne::ITexture*, int) override { return 0; }
    int SaveTexture(const char*, Vurne::ITexture*, int) override { return -1; }
    // The factories from here down answer null, so code run over this device must not use what
    // they return.
    Vurne::ISpriteObject* CreateSpriteObject(Vurne::ITexture*, int, int, int) override { return nullptr; }
    Vurne::IDrawObject* CreateColorObject(int) override { return nullptr; }
    Vurne::IMaskObject* CreateMaskObject(Vurne::ITexture*, int) override { return nullptr; }
    Vurne::IDisplacementObject* CreateDisplacementObject(const Vurne::Vector2D*) override { return nullptr; }
    Vurne::IShadeMaskObject* CreateShadeMaskObject() override { return nullptr; }
    Vurne::ICamera* CreateCamera() override { return nullptr; }
    Vurne::ILineObject* CreateLineObject(int) override { return nullptr; }
    Vurne::IParticleBatch* CreateParticleBatch(int, Vurne::ITexture*) override { return nullptr; }
    Vurne::ISprite3DObject* CreateSprite3DObject(int, Vurne::ITexture*) override { return nullptr; }
    Vurne::IDeviceState* CreateDeviceState() override { return nullptr; }
    Vurne::IConstantBufferSet* CreateConstantBufferSet() override { return nullptr; }
    Vurne::IMeshBuffer* CreateMeshBuffer() override { return nullptr; }
    Vurne::IInterface* CreatePointLight() override { return nullptr; }
    Vurne::ICustomEffect* LoadEffect(const char*) override { return nullptr; }
    Vurne::IDepthBuffer* CreateDepthBuffer(int, int) override { return nullptr; }
    Vurne::ITexture* GetBackBuffer() override { return nullptr; }
    void SetRenderTargets(Vurne::ITexture* const*, int) override {}
    void SetDepthBuffer(Vurne::IDepthBuffer*) override {}
    void ClearDepth(Vurne::IDepthBuffer*) override {}
    void ClearRenderTarget(Vurne::ITexture*, const Vurne::ColorF&) override {}
    void ResetState() override {}
};

// A face whose glyphs are width x height boxes of full coverage; it records
// every call and counts the records it handed out and got back.
class CRecordingFace final : public Vurne::TRefCounted<Vurne::IFontFace> {
public:
    // The cell size holds for every glyph. A rendered record takes half the cell width and the
    // full height, so a 48 x 40 cell gives glyphs of 24 x 40.
    CRecordingFace(int cellWidth, int cellHeight) : m_cellWidth(cellWidth), m_cellHeight(cellHeight) {}

    void GetCellSize(int& width, int& height) override;
    int RenderGlyph(Vurne::SGlyphRecord& out, uint16_t code, int noAA) override;
    // Leaves the pixels alone and notes only the code, the position and the target address.
    void DrawGlyph(const Vurne::SGlyphRecord& record, void* pixels, int x, int y, int pitchBytes,
                   int heightRows, uint32_t colour) override;
    void ReleaseGlyph(Vurne::SGlyphRecord& record) override;

    // The address in pixels tells which page was drawn on, by comparison with the m_pixels.data()
    // of that page.
    struct SDraw {
        uint32_t code;
        int x, y;
        void* pixels;
    };
    std::vector<SDraw> draws;
    // As many entries as rendered, each with a count of 1, means that every record came back
    // exactly once.
    std::map<uint32_t, int> releases;  // record serial -> times handed back
    uint32_t rendered = 0;             // records handed out
    // Holds the value from the latest RenderGlyph call; -1 means there was none.
    int lastNoAA = -1;

private:
    int m_cellWidth, m_cellHeight;
};

// A loader that hands out the faces it was given (one reference each).
class CFakeLoader final : public Vurne::TRefCounted<Vurne::IFontLoader> {
public:
    // The two faces are not owned: setting them adds no reference and the loader releases none, so
    // the test must keep them alive and release them itself.
    Vurne::IFontFace* upright = nullptr;
    Vurne::IFontFace* italic = nullptr;
    // The arguments of one CreateFont call. It is noted even when the answer is null.
    struct SCall {
        std::string name;
        int charset, size, weight, vertical, variant, bias;
    };
    std::vector<SCall> calls;

    void AddFontFile(const char*) override {}
    void CommitFontFiles() override {}
    Vurne::IFontFace* CreateFont(const char* faceName, int charset, int size, int weight, int vertical,
                                 int variant, int bias) override;
};

}  // namespace FontFakes
