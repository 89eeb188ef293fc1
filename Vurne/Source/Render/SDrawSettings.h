#pragma once
// The frozen input of one draw: the target, the quads and every setting,
// copied from the draw object when Draw is called. The renderer's threads
// read only this record and write only their own rows of the target.
#include <cstdint>
#include <vector>

namespace Vurne {

// Pixels of a texture as one draw sees them; empty when pixels is null.
struct STextureView {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    // The texture's write count when the draw was queued (see
    // CTexture::generation); 0 when the pixels are not a texture's own.
    uint64_t generation = 0;
    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

// One corner of a quad: clip-space position, texture coordinates in texels
// (u x width, v x height) and colour channels 0..255.
struct SVertex {
    float x = 0, y = 0, z = 0, w = 1;
    float s = 0, t = 0;
    float r = 255, g = 255, b = 255, a = 255;
};

// Corners top-left, top-right, bottom-left, bottom-right.
struct SQuad {
    SVertex v[4];
};

// Per-pixel colour effects; the defaults are neutral.
struct SColourEffects {
    float hue = 0, saturation = 0, brightness = 0, glow = 0, negaPosi = 0, sepia = 0;
    float monoPower = 0, monoCb = 0, monoCr = 0;
    float balance[4] = {1, 1, 1, 1};
    float levelMin = 0, levelMax = 1, levelPower = 1;
    int shadingLevel = 0;
    float shadingDensity = 0, shadingPower = 0;
};

// Sample-point effects; the defaults are neutral. Centres are texture UVs.
struct SWarpEffects {
    float radialCentre[2] = {0.5f, 0.5f};
    float radialPower = 0;
    float directionalDirection[2] = {1, 0};
    float directionalPower = 0;
    float rippleCentre[2] = {0.5f, 0.5f};
    float ripplePower = 0, rippleFrequency = 0, ripplePhase = 0;
    float rasterPower = 0, rasterFrequency = 0, rasterPhase = 0, rasterRotate = 0;
    float lensCentre[2] = {0.5f, 0.5f};
    float lensPower = 0, lensRadius = 0;
    float pageDirection[2] = {0, 1};
    float pageMove = 0, pageRadius = 0.3f;
    float pageBackColour[4] = {1, 1, 1, 1};
    int pageMode = 0;
};

// How the texel and the corner colour combine.
enum class EColourMode {
    Multiply,    // texel x colour
    AddRgb,      // texel RGB + colour RGB; alpha texel x colour
    ReplaceRgb,  // colour RGB; alpha texel x colour (the shape of the texture)
};

// Texels per block of a picture's clear blocks (see CTexture::clearBlocks).
constexpr int kClearBlockTexels = 64;

// A field added here must also be described in CRasterizer::describe, which
// tells whether a queue of draws repeats the last one.
struct SDrawSettings {
    // Target.
    uint8_t* target = nullptr;
    int targetWidth = 0;
    int targetHeight = 0;
    int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // pixels [x0, x1) x [y0, y1)

    int blendMode = 1;
    STextureView texture;         // empty: untextured (the corner colours alone)
    bool missingTexture = false;  // a sprite whose texture is missing or empty samples transparent black
    bool textureOpaque = false;   // every texel's alpha is 255 (looked at only for some draws)
    bool linearFilter = false;
    bool wrap = false;  // else clamp to the edge texels
    EColourMode colourMode = EColourMode::Multiply;
    // For some alpha-blended draws of a picture: which of its blocks of
    // texels are wholly clear (see CTexture::clearBlocks); null when not
    // looked at. Like textureOpaque it follows from the texture's pixels.
    const uint8_t* textureClearBlocks = nullptr;

    // Coverage: mask surface (one byte per target pixel), rule transition, dither.
    const uint8_t* maskCoverage = nullptr;
    int maskWidth = 0, maskHeight = 0;
    bool maskInverse = false;
    uint64_t maskGeneration = 0;  // names the coverage's content, like a texture's generation
    STextureView rule;
    float transitionCurrent = 1, transitionVague = 0;
    STextureView dither;
    float ditherScale[2] = {1, 1};

    SColourEffects colour;
    SWarpEffects warp;
    STextureView displacement;  // target-sized or any size: sampled at the pixel
    STextureView shadeMask;
    STextureView pageBack;

    std::vector<SQuad> quads;
};

}  // namespace Vurne
