/*
 * Stores a tightly packed copy of the newest presented frame, if open() was told to keep frames,
 * and hands it out through lastFrame().
 */
#include "Backend/CHeadlessBackend.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "Vurne/RenderDeviceFactory.h"

namespace Vurne {

int CHeadlessBackend::open(const SWindowSetup& setup)
{
    m_keepFrames = setup.keepFrames;
    return 0;
}

void CHeadlessBackend::waitForEvents(int milliseconds)
{
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void CHeadlessBackend::present(const SFrameView& frame)
{
    // A rejected frame leaves the previously kept one in place.
    if (!m_keepFrames || !frame.rgba || frame.width <= 0 || frame.height <= 0) return;
    const size_t rowBytes = static_cast<size_t>(frame.width) * 4u;
    m_frame.width = frame.width;
    m_frame.height = frame.height;
    m_frame.rgba.resize(rowBytes * static_cast<size_t>(frame.height));
    // Rows are copied singly because pitch may exceed the pixel bytes: 800 pixels take 3200 bytes,
    // and any padding after them is dropped.
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(&m_frame.rgba[rowBytes * static_cast<size_t>(y)],
                    frame.rgba + static_cast<ptrdiff_t>(frame.pitch) * y, rowBytes);
    }
    m_hasFrame = true;
}

bool CHeadlessBackend::lastFrame(SFrameImage& out) const
{
    // Here `out` stays untouched.
    if (!m_hasFrame) return false;
    out = m_frame;
    return true;
}

std::string CHeadlessBackend::displayText() const
{
    return "Display: none (headless)";
}

}  // namespace Vurne
