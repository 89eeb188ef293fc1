#pragma once
// CHeadlessBackend: no window. Frames are kept in memory (for the screenshot
// and tests); the core's clock is a frame clock, so runs are repeatable. It
// also stands in when a display exists but no window could be opened there;
// the core then keeps the real clock it had chosen.
#include "Backend/CVideoBackend.h"

namespace Vurne {

class CHeadlessBackend final : public CVideoBackend {
public:
    const char* name() const override { return "headless"; }
    bool hasFrameClock() const override { return true; }
    int open(const SWindowSetup& setup) override;
    // Only with a real clock (a display that could not be opened): sleeps.
    void waitForEvents(int milliseconds) override;
    void present(const SFrameView& frame) override;
    bool lastFrame(SFrameImage& out) const override;
    std::string displayText() const override;

private:
    bool m_keepFrames = false;
    bool m_hasFrame = false;
    SFrameImage m_frame;
};

}  // namespace Vurne
