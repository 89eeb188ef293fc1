#pragma once
// The game layer's start-up hook, run by the application's initialization
// once the core and its file system exist and before the window is made
// (the launcher dialog in this game).
namespace Vurne {
class ICore;
}

namespace Vaskel {

class CInitializeCallback {
public:
    virtual ~CInitializeCallback() = default;
    // 0 when the player quit: start-up ends without a message.
    virtual int onInitialize(Vurne::ICore* core) = 0;
};

}  // namespace Vaskel
