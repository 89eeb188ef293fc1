#pragma once
// SQSprite: the script class "SQSprite", through which scripts show and
// animate one 2D sprite. A script writes SQSprite("name"); the object joins
// its task as an updated and drawn object, and one of the create methods
// builds its engine sprite through the sprite factories. The methods that
// work on the engine sprite live in SQSpriteCommon, so that the other script
// classes over an engine sprite share each behaviour; this class adds the
// create methods, the surface sprites' life cycle and the saved state.
//
// Surface sprites: createScreen and createScene show a screen-sized render
// texture published as "suf://" + the object's name. A screen surface copies,
// while capture is on, what the screen target holds at its place in the draw
// order; a scene surface shows whatever is rendered into the named texture.
// Destroying the object unregisters that name, which tells every sprite that
// shows the surface.
//
// Saved state (after the base block of SQRenderingObject), 32-bit words,
// absolute positions, each field after a check word holding its own position:
//   end position | check | the engine sprite's record | check | capture |
//   check | pixel byte count N | N bytes
// N is height x pitch of the surface texture for a surface sprite with
// capture off (its frozen picture), else 0. A reader takes the pixels only
// when N matches the texture it has now, and skips them otherwise.
#include <string>

#include "Sprite/SQSpriteCommon.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQSprite : public SQSpriteCommon {
public:
    explicit SQSprite(const std::string& name) : SQSpriteCommon(name) {}
    ~SQSprite() override;

    // Defines the script class "SQSprite" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);
    // The tables of its script methods, as registerClass registers them.
    static std::span<const std::span<const SScriptMethod<SQSprite>>> scriptMethods();

    // Creation: 0, or -1 with no engine sprite left.
    int create(const char* textureName, int x, int y, int width, int height);
    int createSubresource(const char* textureName, int x, int y, int width, int height);
    int createColor(int width, int height, float r, float g, float b);
    int createScreen(int x, int y, int width, int height);
    int createScene(int x, int y, int width, int height);
    int createMovie(const char* movieName, int openArgument);

    int serialize(const char* fileObjectName) override;
    int deserialize(const char* fileObjectName) override;

protected:
    bool keepsPicture() const override;

private:
    enum class ESurface { Screen, Scene };
    int createSurface(ESurface kind, int x, int y, int width, int height);
};

}  // namespace Vaskel::Squirrel
