#pragma once
// CAppSystemState: the player's display and quality settings, kept in
// "system.dat" in the save folder. The saved part of the file, all words
// 32-bit little-endian:
//
//   "VASKEL\0" (7 bytes), version 257, width, height, FullScreen,
//   FixedAspect, FrameRate, AntiAliasType, SceneDegreeSizeRatio,
//   UseSoftFocus, UseHDR, UseToneMapping, UseDOF, the constant 1,
//   Reserved1, Reserved2 (float), UseShadow, UseSelfShadow, ShadowQuality,
//   PointLightNum, Reserved3, Reserved4        -- 91 bytes
//
// Only the screen size, FullScreen, FixedAspect, FrameRate and
// AntiAliasType act through apply(); the 3D quality values are stored for
// the scripts.
#include <cstdint>

#include "App/CSerializeObject.h"

namespace Vurne {
class ICore;
}

namespace Vaskel {

class CAppSystemState : public CSerializeObject {
public:
    static constexpr int32_t kVersion = 257;
    static constexpr uint32_t kRecordSize = 91;

    CAppSystemState(int32_t width, int32_t height);

    // 0, or -1 at the first write that fell short.
    int save(CFile& file) override;
    // 0 when the whole record was read (the user-setting flag is then set);
    // -1 for a short, foreign or older record: the quality values of preset
    // 2 are restored, what was read of the screen settings stays.
    int load(CFile& file) override;
    // Presets 0 (highest) to 3 (lowest); any other value changes nothing. Always 0.
    int applyPresetConfig(int preset);
    // Hands the frame rate, screen mode and multisample value to the core
    // and clears the apply-pending flag.
    void apply(Vurne::ICore& core);

    // Run-time flags, not saved.
    int32_t userSettingExists = 0;
    int32_t softResetRequested = 0;
    int32_t applyPending = 0;
    uint32_t startTime = 0;

    // Saved fields, in file order.
    int32_t width;
    int32_t height;
    int32_t fullScreen = 0;
    int32_t fixedAspect = 1;
    int32_t frameRate = 60;
    int32_t antiAliasType = 2;
    int32_t sceneDegreeSizeRatio = 2;
    int32_t useSoftFocus = 1;
    int32_t useHDR = 0;
    int32_t useToneMapping = 0;
    int32_t useDOF = 1;
    int32_t reserved1 = 1;
    float reserved2 = 4.0f;
    int32_t useShadow = 1;
    int32_t useSelfShadow = 1;
    int32_t shadowQuality = 2;
    int32_t pointLightNum = 4;
    int32_t reserved3 = 1;
    int32_t reserved4 = 1;

    // Switches the scene's script methods store; nothing reads them.
    int32_t softFocusEnable = 0;
    int32_t hdrBloomEnable = 0;
    int32_t toneMappingEnable = 0;
    int32_t dofEnable = 0;
    int32_t fogEnable = 0;
};

}  // namespace Vaskel
