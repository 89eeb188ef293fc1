/*
 * Implements the texture, device, face and loader that the font tests use in place of real
 * rendering. Textures keep their bytes in memory, and the device holds one reference to each
 * texture it hands out until it is destroyed. The face draws nothing: it numbers every record it
 * renders and notes each draw and return, so a test can match them up.
 */
#include "FontFakes.h"

#include <cstring>

namespace FontFakes {

// The bytes start at 0xAB, so memory nobody wrote cannot pass for cleared memory.
CFakeTexture::CFakeTexture(int width, int height, std::string name)
    : m_pixels(static_cast<size_t>(width) * height * 4, 0xAB), m_size{width, height}, m_name(std::move(name))
{
}

void CFakeTexture::GetName(char* buffer, int capacity)
{
    if (capacity <= 0) return;
    // strncpy adds no terminator when the name is too long: with capacity 4, "abcdef" gives "abc"
    // and the next line ends it.
    std::strncpy(buffer, m_name.c_str(), static_cast<size_t>(capacity) - 1);
    buffer[capacity - 1] = 0;
}

int CFakeTexture::Lock(int, int)
{
    // Counted before the failure check, so refused locks count too.
    ++lockCount;
    if (failLock) return -1;
    m_locked = true;
    return 0;
}

CFakeDevice::~CFakeDevice()
{
    for (CFakeTexture* texture : made) texture->Release();
}

Vurne::ITexture* CFakeDevice::LoadTexture(const char* name, int, const int32_t*)
{
    loadRequests.emplace_back(name);
    if (!existingPages.count(name)) return nullptr;
    auto* texture = new CFakeTexture(4, 4, name);
    made.push_back(texture);
    // The first reference stays with made; this one is the caller's.
    texture->AddRef();
    return texture;
}

Vurne::ITexture* CFakeDevice::CreateDynamicTexture(int width, int height)
{
    if (refuseTextures) return nullptr;
    if (maxTextureSize > 0 && (width > maxTextureSize || height > maxTextureSize)) return nullptr;
    auto* texture = new CFakeTexture(width, height, "");
    made.push_back(texture);
    texture->AddRef();
    return texture;
}

void CRecordingFace::GetCellSize(int& width, int& height)
{
    width = m_cellWidth;
    height = m_cellHeight;
}

int CRecordingFace::RenderGlyph(Vurne::SGlyphRecord& out, uint16_t code, int noAA)
{
    out = {};
    out.handle[0] = ++rendered;
    out.width = m_cellWidth / 2;
    out.height = m_cellHeight;
    out.leftSpace = 1;
    out.rightSpace = 2;
    out.code = code;
    lastNoAA = noAA;
    return 0;
}

void CRecordingFace::DrawGlyph(const Vurne::SGlyphRecord& record, void* pixels, int x, int y, int, int,
                               uint32_t)
{
    draws.push_back({record.code, x, y, pixels});
}

void CRecordingFace::ReleaseGlyph(Vurne::SGlyphRecord& record)
{
    ++releases[record.handle[0]];
}

Vurne::IFontFace* CFakeLoader::CreateFont(const char* faceName, int charset, int size, int weight,
                                          int vertical, int variant, int bias)
{
    calls.push_back({faceName, charset, size, weight, vertical, variant, bias});
    Vurne::IFontFace* face = variant ? italic : upright;
    // A face that was not set is answered as null.
    if (face) face->AddRef();
    return face;
}

}  // namespace FontFakes
