#pragma once
// The sprite factories behind the script classes' create methods. Each
// resolves its source (a texture or a movie), builds the sprite, lets it make
// its draw object and returns it with one reference, the caller's; or null
// when the source cannot be had. The factory's own reference on the source is
// given back once the sprite holds its own. A failed draw-object creation
// inside the sprite does not fail the factory (the sprite then draws nothing).
//
// Sizes and rectangles come from scripts: a negative side or one above
// kMaxSpriteSide gives null, before anything is made. A side of 0 makes an
// empty sprite that draws nothing (a render texture of that size is refused
// by the device, and an empty loader rectangle by the loader).
//
// Texture names are paths of the mounted file system or "suf://" surface
// names; the render device resolves both. createTaskSprite and
// createTaskSpriteMask look the task's named resources up first.
#include <string>

#include "Vurne/Vector2D.h"

namespace Vurne {
class IMovie;
class ITexture;
}  // namespace Vurne

namespace Vaskel {

class CSprite;
class CSpriteMask;
class CSpriteRenderTarget;
class CTask;

inline constexpr int kMaxSpriteSide = 16384;

// True when 0 <= w, h <= kMaxSpriteSide.
bool isValidSpriteSize(int width, int height);

// A sprite (mask) over rect of the named texture, taken from the task's
// named resources first, else loaded; rect[0] < 0 selects the whole texture.
// Null when there is no such texture.
CSprite* createTaskSprite(CTask& task, const std::string& textureName, const int rect[4]);
CSpriteMask* createTaskSpriteMask(CTask& task, const std::string& textureName, const int rect[4]);
// A sprite over texture (null allowed) and rect; rect[0] < 0 selects the
// whole texture (an empty rectangle without one). The caller keeps its own
// reference on the texture. Null only for an invalid rectangle.
CSprite* createSpriteFromTexture(Vurne::ITexture* texture, const int rect[4]);
// A sprite showing the whole of the rectangle (x, y, w, h) cut out of the
// image by the texture loader; the task's resources are not searched.
CSprite* createSpriteSubresource(const std::string& name, const int rect[4]);
// An untextured sprite of width x height in (r, g, b, a) at position.
CSprite* createColorSprite(const float colour[4], int width, int height, const Vurne::Vector2D& position);
// A sprite playing the named movie; null without a movie device or when the
// movie cannot be opened.
CSprite* createMovieSprite(const std::string& name, int openArgument, const Vurne::Vector2D& position);
// An untextured mask of width x height; its colour is set by the caller.
CSpriteMask* createColorSpriteMask(int width, int height);
CSpriteMask* createMovieSpriteMask(const std::string& name, int openArgument,
                                   const Vurne::Vector2D& position);
// A render target of width x height whose texture is published as
// "suf://" + name, or anonymous for an empty name.
CSpriteRenderTarget* createRenderTargetSprite(int format, const std::string& name, int width, int height);

// Where movie objects come from: the core's movie device unless a test puts
// a source of its own here. Each call gives a new reference.
using SpriteMovieSource = Vurne::IMovie* (*)();
extern SpriteMovieSource spriteMovieSource;

namespace SpriteFactoryDetail {
// The whole texture for rect[0] < 0, else the rectangle; false when invalid.
bool resolveRect(Vurne::ITexture* texture, const int rect[4], int out[4]);
}  // namespace SpriteFactoryDetail

}  // namespace Vaskel
