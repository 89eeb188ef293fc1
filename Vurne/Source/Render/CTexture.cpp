#include "Render/CTexture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Render/CRasterizer.h"
#include "Render/CTextureNames.h"
#include "Render/MathTypes.h"
#include "Render/SDrawSettings.h"

namespace Vurne {

namespace {

// Shared by every texture, so a generation is never reused (see markWritten).
// Textures are written on the main thread only.
uint64_t g_lastGeneration = 0;

}  // namespace

CTexture::CTexture(int width, int height, EKind kind)
    : m_size{width, height},
      m_kind(kind),
      m_pixels(static_cast<size_t>(width) * height * 4),
      m_generation(++g_lastGeneration),
      m_clearedGeneration(m_generation)
{
}

uint64_t CTexture::NewGeneration()
{
    return ++g_lastGeneration;
}

// Queued draws may read or write this texture: every outside access to the
// pixels, and the texture's end, runs them first.
CTexture::~CTexture()
{
    FlushAllPendingDraws();
    if (m_registry) m_registry->unbindIfCurrent(m_registryKey, this);
}

CTexture* CTexture::Create(int width, int height, EKind kind)
{
    try {
        return new CTexture(width, height, kind);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CTexture* CTexture::From(ITexture* texture)
{
    return dynamic_cast<CTexture*>(texture);
}

void CTexture::GetName(char* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0) return;
    const size_t count = std::min(m_name.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, m_name.data(), count);
    buffer[count] = 0;
}

Vector2D CTexture::GetUVScale()
{
    Vector2D scale;
    scale.x = m_size[0] > 0 ? 1.0f / static_cast<float>(m_size[0]) : 0.0f;
    scale.y = m_size[1] > 0 ? 1.0f / static_cast<float>(m_size[1]) : 0.0f;
    return scale;
}

// A lock hands the pixels to the caller for writing until Unlock.
int CTexture::Lock(int, int)
{
    FlushAllPendingDraws();
    markWritten();
    return m_pixels.empty() ? -1 : 0;
}

uint8_t* CTexture::GetData()
{
    FlushAllPendingDraws();
    markWritten();
    return m_pixels.empty() ? nullptr : m_pixels.data();
}

void CTexture::Unlock()
{
    markWritten();
}

int CTexture::PollState(const uint32_t*)
{
    const bool lost = m_contentLost;
    m_contentLost = false;
    return lost ? 1 : 0;
}

void CTexture::publishName(std::shared_ptr<CTextureNames> registry, std::string key)
{
    m_registryKey = std::move(key);
    m_registry = std::move(registry);
    m_registry->bind(m_registryKey, this);
}

bool CTexture::resize(int width, int height, uint32_t colour)
{
    FlushAllPendingDraws();
    try {
        std::vector<uint8_t, SZeroedAllocator<uint8_t>> pixels(static_cast<size_t>(width) * height * 4);
        m_pixels.swap(pixels);
    } catch (const std::bad_alloc&) {
        return false;  // the old pixels and size stay
    }
    m_size[0] = width;
    m_size[1] = height;
    markWritten();
    m_clearedGeneration = m_generation;  // new pixels start at zero
    m_clearColour = 0;
    if (colour != 0) fill(colour);
    return true;
}

bool CTexture::isOpaque() const
{
    if (m_kind != EKind::Image) return false;
    if (m_opaqueGeneration != m_generation) {
        m_opaqueGeneration = m_generation;
        m_opaque = !m_pixels.empty();
        for (size_t i = 3; i < m_pixels.size() && m_opaque; i += 4) m_opaque = m_pixels[i] == 255;
    }
    return m_opaque;
}

const uint8_t* CTexture::clearBlocks() const
{
    // A picture that queued work writes: its pixels are not known yet.
    if (m_kind != EKind::Image || m_pixels.empty() || m_generation == m_queuedWriteGeneration) return nullptr;
    if (m_clearBlocksGeneration != m_generation) {
        // Queued draws may hold the blocks about to be replaced.
        if (!m_clearBlocks.empty()) FlushAllPendingDraws();
        m_clearBlocksGeneration = m_generation;
        const int width = m_size[0], height = m_size[1];
        const int blocks = (width + kClearBlockTexels - 1) / kClearBlockTexels;
        m_clearBlocks.assign(static_cast<size_t>(blocks) * height, 0);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = m_pixels.data() + static_cast<size_t>(y) * width * 4;
            for (int b = 0; b < blocks; ++b) {
                const int end = std::min(width, (b + 1) * kClearBlockTexels);
                uint8_t alpha = 0;
                for (int x = b * kClearBlockTexels; x < end; ++x) alpha |= row[x * 4 + 3];
                m_clearBlocks[static_cast<size_t>(y) * blocks + b] = alpha == 0 ? 1 : 0;
            }
        }
    }
    return m_clearBlocks.data();
}

void CTexture::fill(uint32_t colour)
{
    // Unchanged pixels: nothing queued can see a difference, so nothing
    // needs to run first either. Queueing a draw into this texture marked
    // it written, which dropped the mark.
    if (isClearedTo(colour)) return;
    FlushAllPendingDraws();
    markWritten();
    m_clearedGeneration = m_generation;
    m_clearColour = colour;
    if (m_pixels.empty()) return;
    const uint8_t bytes[4] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                              static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 24)};
    if (bytes[0] == bytes[1] && bytes[1] == bytes[2] && bytes[2] == bytes[3]) {
        std::memset(m_pixels.data(), bytes[0], m_pixels.size());
        return;
    }
    // One row by words, then row copies.
    const size_t pitch = static_cast<size_t>(m_size[0]) * 4;
    for (size_t i = 0; i < pitch; i += 4) std::memcpy(&m_pixels[i], bytes, 4);
    for (size_t row = pitch; row < m_pixels.size(); row += pitch)
        std::memcpy(&m_pixels[row], m_pixels.data(), pitch);
}

}  // namespace Vurne
