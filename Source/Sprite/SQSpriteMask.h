#pragma once
// SQSpriteMask: the script class "SQSpriteMask", through which scripts make
// a mask sprite that other objects name in their setMask and are then drawn
// only where it covers. The engine mask is a sprite, so the methods shared
// with SQSprite (SQSpriteCommon) drive it; play, stop, pause and onResume
// act on a movie mask only.
//
// Draw order: a mask is put at priority -65536 when it is made, ahead of the
// ordinary objects. A mask that another mask masks moves just behind it
// (that mask's priority + 1), so a chain of masks is drawn in chain order.
//
// Saved state (after the base block of SQRenderingObject), 32-bit words,
// absolute positions: end position | check | the mask's record. An object
// without a mask writes the frame and answers 0.
#include <string>

#include "Sprite/SQSpriteCommon.h"
#include "squirrel.h"

namespace Vaskel {
class CSpriteMask;
}

namespace Vaskel::Squirrel {

class SQSpriteMask : public SQSpriteCommon {
public:
    static constexpr int kMaskPriority = -65536;

    explicit SQSpriteMask(const std::string& name);
    ~SQSpriteMask() override;

    // Defines the script class "SQSpriteMask" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);
    // The tables of its script methods, as registerClass registers them.
    static std::span<const std::span<const SScriptMethod<SQSpriteMask>>> scriptMethods();

    CSpriteMask* mask() const;

    // Creation: 0, or -1 with no mask left.
    int create(const char* textureName, int x, int y, int width, int height);
    int createColor(int width, int height, float r, float g, float b);
    int createMovie(const char* movieName, int openArgument);
    void setMask(const char* maskObjectName);
    void setDiffuseOnly(int value);
    void setInverseAlpha(int value);

    // The colour balance with 0 in its fourth result.
    void getColorBalance();

    int serialize(const char* fileObjectName) override;
    int deserialize(const char* fileObjectName) override;
    // This class's block alone, at the stream's position: 1 or 0. A failed
    // read leaves the stream at the block's end.
    int serializeBlock(CFile& file);
    int deserializeBlock(CFile& file);

    // A mask keeps its coverage current while erased; only its draw stops.
    int prepareRender() override;
    bool isAttachedTo(Vurne::ICamera* camera) override;

private:
    void dropMask();
};

}  // namespace Vaskel::Squirrel
