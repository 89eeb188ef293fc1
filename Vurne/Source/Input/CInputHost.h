#pragma once
// CInputHost: what the input devices ask of the window back end (warp the
// pointer, rumble a pad). The defaults do nothing: a headless back end has no
// pointer to warp and no pads to shake.
namespace Vurne {

class CInputHost {
public:
    virtual ~CInputHost() = default;
    virtual void warpMouse(int /*x*/, int /*y*/) {}  // back-buffer pixels
    virtual void rumblePad(int /*pad*/, float /*strength*/, float /*milliseconds*/) {}
};

}  // namespace Vurne
