/*
 * Turns textures, movies and plain sizes into ready sprites, masks and render targets. Templates
 * share the work between CSprite and CSpriteMask: settle the source, construct the sprite on it,
 * call create. Functions that obtain the source themselves release it after create, while
 * createSpriteFromTexture leaves the caller's reference alone. The device and the core are looked
 * up through CApp::instance on each call, so texture loading and render targets give null without
 * an application.
 */
#include "Sprite/SpriteFactory.h"

#include "App/CApp.h"
#include "App/CTask.h"
#include "Sprite/CSprite.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Vurne/ICore.h"
#include "Vurne/IMovie.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

SpriteMovieSource spriteMovieSource = nullptr;

namespace {

constexpr int kLoadFlag = 1;
constexpr int kRenderTextureFormat = 2;
constexpr const char* kSurfacePrefix = "suf://";

Vurne::IRenderDevice* renderDevice()
{
    CApp* app = CApp::instance;
    return app ? app->renderDevice : nullptr;
}

// A new reference on an opened movie, or null (no reference left behind).
Vurne::IMovie* openMovie(const std::string& name, int openArgument)
{
    Vurne::IMovie* movie = nullptr;
    if (spriteMovieSource)
        movie = spriteMovieSource();
    else if (CApp* app = CApp::instance; app && app->core)
        movie = app->core->GetMovieDevice();
    if (!movie) return nullptr;
    // The movie arrives with a counted reference, so a failed Open has to give it back here.
    if (movie->Open(name.c_str(), openArgument) < 0) {
        movie->Release();
        return nullptr;
    }
    return movie;
}

// The rectangle is settled before the allocation, so a refused one leaves nothing to free. The
// texture's count is not touched here; the caller's reference has to last until create returns.
template <class Sprite>
Sprite* spriteOnTexture(Vurne::ITexture* texture, const int rect[4])
{
    int resolved[4];
    if (!SpriteFactoryDetail::resolveRect(texture, rect, resolved)) return nullptr;
    auto* sprite = new Sprite(texture, resolved);
    sprite->create();
    return sprite;
}

template <class Sprite>
Sprite* movieSprite(const std::string& name, int openArgument, const Vurne::Vector2D& position)
{
    Vurne::IMovie* movie = openMovie(name, openArgument);
    if (!movie) return nullptr;
    auto* sprite = new Sprite(movie, position);
    // The local reference is held until create has run; after the Release the movie lives by the
    // sprite's own reference.
    sprite->create();
    movie->Release();
    return sprite;
}

}  // namespace

// Both bounds are inclusive: 0 x 16384 passes, 16385 x 1 and -1 x 5 do not.
bool isValidSpriteSize(int width, int height)
{
    return width >= 0 && height >= 0 && width <= kMaxSpriteSide && height <= kMaxSpriteSide;
}

// Only rect[0] selects the whole-texture case, so {-1, 5, 9, 9} also gives the full texture, and
// the script limit is not applied to the texture's own size. In the explicit case the sides alone
// are tested. On false, out is left unwritten.
bool SpriteFactoryDetail::resolveRect(Vurne::ITexture* texture, const int rect[4], int out[4])
{
    if (rect[0] < 0) {
        // A null size counts as 0 x 0 and still succeeds, which lets a sprite be built without a
        // texture.
        const int32_t* size = texture ? texture->GetSize() : nullptr;
        out[0] = 0;
        out[1] = 0;
        out[2] = size ? size[0] : 0;
        out[3] = size ? size[1] : 0;
        return true;
    }
    if (!isValidSpriteSize(rect[2], rect[3])) return false;
    for (int i = 0; i < 4; ++i) out[i] = rect[i];
    return true;
}

CSprite* createSpriteFromTexture(Vurne::ITexture* texture, const int rect[4])
{
    return spriteOnTexture<CSprite>(texture, rect);
}

CSprite* createSpriteSubresource(const std::string& name, const int rect[4])
{
    Vurne::IRenderDevice* device = renderDevice();
    if (!device || !isValidSpriteSize(rect[2], rect[3])) return nullptr;
    Vurne::ITexture* texture = device->LoadTexture(name.c_str(), kLoadFlag, rect);
    if (!texture) return nullptr;
    // The loader has already cut rect out of the image, so applying it again would shift the
    // picture twice; -1 takes the texture as it came.
    const int whole[4] = {-1, 0, 0, 0};
    CSprite* sprite = spriteOnTexture<CSprite>(texture, whole);
    texture->Release();
    return sprite;
}

CSprite* createColorSprite(const float colour[4], int width, int height, const Vurne::Vector2D& position)
{
    if (!isValidSpriteSize(width, height)) return nullptr;
    const int rect[4] = {0, 0, width, height};
    auto* sprite = new CSprite(position, rect);
    // createColor takes the place of create on this path.
    sprite->createColor(colour[0], colour[1], colour[2], colour[3]);
    return sprite;
}

CSprite* createMovieSprite(const std::string& name, int openArgument, const Vurne::Vector2D& position)
{
    return movieSprite<CSprite>(name, openArgument, position);
}

CSpriteMask* createColorSpriteMask(int width, int height)
{
    if (!isValidSpriteSize(width, height)) return nullptr;
    const int rect[4] = {0, 0, width, height};
    // The rectangle goes straight to the constructor without resolveRect, which is why the size is
    // checked above.
    auto* mask = new CSpriteMask(nullptr, rect);
    mask->create();
    return mask;
}

CSpriteMask* createMovieSpriteMask(const std::string& name, int openArgument, const Vurne::Vector2D& position)
{
    return movieSprite<CSpriteMask>(name, openArgument, position);
}

CSpriteRenderTarget* createRenderTargetSprite(int format, const std::string& name, int width, int height)
{
    Vurne::IRenderDevice* device = renderDevice();
    if (!device || !isValidSpriteSize(width, height)) return nullptr;
    Vurne::ITexture* texture =
        name.empty() ? device->CreateRenderTexture(width, height, kRenderTextureFormat, 0, format, 0)
                     : device->CreateNamedRenderTexture((kSurfacePrefix + name).c_str(), width, height,
                                                        kRenderTextureFormat, 0, format, 0);
    if (!texture) return nullptr;
    auto* target = new CSpriteRenderTarget(texture);
    target->create();
    texture->Release();
    return target;
}

namespace {

// A texture found among the resources gets a reference of the factory's,
// like a loaded one, so that both are given back the same way.
template <class Sprite>
Sprite* createTaskSpriteOf(CTask& task, const std::string& textureName, const int rect[4])
{
    Vurne::ITexture* texture = task.findResource(textureName);
    if (texture) {
        texture->AddRef();
    } else if (CApp* app = CApp::instance; app && app->renderDevice) {
        texture = app->renderDevice->LoadTexture(textureName.c_str(), 1, nullptr);
    }
    if (!texture) return nullptr;
    int resolved[4];
    Sprite* sprite = nullptr;
    // A refused rectangle skips only the construction; there is no early return, because the
    // Release below has to run for found and loaded textures alike.
    if (SpriteFactoryDetail::resolveRect(texture, rect, resolved)) {
        sprite = new Sprite(texture, resolved);
        sprite->create();
    }
    texture->Release();
    return sprite;
}

}  // namespace

CSprite* createTaskSprite(CTask& task, const std::string& textureName, const int rect[4])
{
    return createTaskSpriteOf<CSprite>(task, textureName, rect);
}

CSpriteMask* createTaskSpriteMask(CTask& task, const std::string& textureName, const int rect[4])
{
    return createTaskSpriteOf<CSpriteMask>(task, textureName, rect);
}

}  // namespace Vaskel
