/*
 * Turns the player's display and quality settings into a fixed record and back, fills in quality
 * presets and hands the screen values to the core. Saving and loading share one walk over the
 * fields, so their order in the file is set in a single place. A load that stops early falls back
 * to the default preset. Loaded or preset values reach the core only once a caller runs apply().
 */
#include "App/CAppSystemState.h"

#include <array>
#include <bit>
#include <cstring>

#include "App/CFile.h"
#include "App/StateValues.h"
#include "Vurne/ICore.h"

namespace Vaskel {

namespace {

// The closing zero belongs to the record: sizeof gives 7, and both the write and the comparison
// cover it.
constexpr char kTag[7] = {'V', 'A', 'S', 'K', 'E', 'L', '\0'};

// The rows of kPresets fill these members by position, so a changed order here would silently
// shift their values.
struct SQualityPreset {
    int32_t antiAliasType, sceneDegreeSizeRatio, useSoftFocus, useHDR, useToneMapping, useDOF, useShadow,
        useSelfShadow, shadowQuality, pointLightNum;
};

constexpr std::array<SQualityPreset, 4> kPresets = {{
    {8, 1, 1, 1, 1, 1, 1, 1, 3, 16},
    {4, 2, 1, 1, 1, 1, 1, 1, 3, 8},
    {2, 2, 1, 0, 0, 1, 1, 1, 2, 4},
    {2, 0, 0, 0, 0, 0, 0, 0, 1, 2},
}};

// Row 2 equals the member defaults in the header, so a failed load leaves the quality values of a
// new object.
constexpr int kDefaultPreset = 2;

// The integer fields after the screen size, in file order; Reserved2 (a
// float) stands between Reserved1 and UseShadow.
template <class State, class Visit>
bool visitSavedFields(State& s, Visit&& visit)
{
    // The visitor gets each field by reference, so one list serves both directions. Its first
    // refusal ends the walk and leaves the later fields as they were.
    for (int32_t* field : {&s.width, &s.height, &s.fullScreen, &s.fixedAspect, &s.frameRate, &s.antiAliasType,
                           &s.sceneDegreeSizeRatio, &s.useSoftFocus, &s.useHDR, &s.useToneMapping, &s.useDOF})
        if (!visit(*field)) return false;
    int32_t constantOne = 1;
    if (!visit(constantOne)) return false;  // written as 1, read and dropped
    if (!visit(s.reserved1)) return false;
    // The float travels as its bit pattern, 4.0f as 0x40800000. Loading replaces the local word,
    // and the cast below turns it back.
    int32_t reserved2 = std::bit_cast<int32_t>(s.reserved2);
    if (!visit(reserved2)) return false;
    s.reserved2 = std::bit_cast<float>(reserved2);
    for (int32_t* field :
         {&s.useShadow, &s.useSelfShadow, &s.shadowQuality, &s.pointLightNum, &s.reserved3, &s.reserved4})
        if (!visit(*field)) return false;
    return true;
}

}  // namespace

CAppSystemState::CAppSystemState(int32_t screenWidth, int32_t screenHeight)
    : width(screenWidth), height(screenHeight)
{
}

int CAppSystemState::save(CFile& file)
{
    if (file.write(kTag, sizeof(kTag)) != sizeof(kTag)) return -1;
    if (!writeU32(file, static_cast<uint32_t>(kVersion))) return -1;
    // Tag, version and 20 field words make 7 + 4 + 80 = 91 bytes, which is kRecordSize.
    const bool written = visitSavedFields(
        *this, [&file](int32_t& value) { return writeU32(file, static_cast<uint32_t>(value)) == 1; });
    return written ? 0 : -1;
}

int CAppSystemState::load(CFile& file)
{
    char tag[sizeof(kTag)];
    uint32_t version = 0;
    // Fields are read in place: after a short record the screen settings
    // read so far stay, and the quality values go back to preset 2 below.
    bool complete = file.read(tag, sizeof(tag)) == sizeof(tag) && std::memcmp(tag, kTag, sizeof(kTag)) == 0 &&
                    readU32(file, version) == 1 && version == static_cast<uint32_t>(kVersion);
    if (complete) {
        complete = visitSavedFields(*this, [&file](int32_t& value) {
            uint32_t word = 0;
            if (readU32(file, word) != 1) return false;
            value = static_cast<int32_t>(word);
            return true;
        });
    }
    if (complete) {
        userSettingExists = 1;
        return 0;
    }
    // This also sets the frame rate to 60, so of a cut record only the size, fullScreen and
    // fixedAspect stay as read.
    applyPresetConfig(kDefaultPreset);
    return -1;
}

int CAppSystemState::applyPresetConfig(int preset)
{
    if (preset < 0 || preset >= static_cast<int>(kPresets.size())) return 0;
    const SQualityPreset& p = kPresets[static_cast<size_t>(preset)];
    antiAliasType = p.antiAliasType;
    sceneDegreeSizeRatio = p.sceneDegreeSizeRatio;
    useSoftFocus = p.useSoftFocus;
    useHDR = p.useHDR;
    useToneMapping = p.useToneMapping;
    useDOF = p.useDOF;
    useShadow = p.useShadow;
    useSelfShadow = p.useSelfShadow;
    shadowQuality = p.shadowQuality;
    pointLightNum = p.pointLightNum;
    // From here on the values are the same for every preset.
    frameRate = 60;
    reserved1 = 1;
    reserved2 = 4.0f;
    reserved3 = 1;
    reserved4 = 1;
    return 0;
}

void CAppSystemState::apply(Vurne::ICore& core)
{
    applyPending = 0;
    core.SetFrameRate(frameRate);
    const bool screenChanged = core.ChangeScreenMode(width, height, fullScreen, fixedAspect) != 0;
    // Called before either result is tested, so the multisample value is tried even when the
    // screen mode was refused.
    const bool multiSampleChanged = core.ChangeMultiSample(antiAliasType) != 0;
    if (!screenChanged || !multiSampleChanged) {
        core.SetFrameRate(frameRate);
        core.ResetScreen();
    }
}

}  // namespace Vaskel
