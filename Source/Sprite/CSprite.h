#pragma once
// CSprite: the engine's 2D picture: a rectangle of a texture (or a flat
// colour, or a movie's frames) drawn as one quad by the graphics device's
// sprite or colour object, with some fifty animated parameters, per-pixel
// effects done by the sprite object, an afterimage trail, hit tests and a
// saved state.
//
// Units: positions in target pixels, origin top-left, y down; angles in
// degrees; colour tweens 0..1, packed colours red in the low byte; durations
// in milliseconds. Every tween advances in update() (after drawing); set
// operations only start tweens and raise dirty flags, and prepareRender()
// pushes what changed to the device and rebuilds the quad when the geometry
// moved in this frame or the one before.
//
// References: the sprite holds one on its texture, draw objects, movie,
// camera, mask, displacement map, shake and the watchers it registered with
// the application's surface registry; all are given back at destruction.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "App/CRenderingTaskObject.h"
#include "Sprite/SBlurHistory.h"
#include "Sprite/SSplitAction.h"
#include "Sprite/SSplitActionDesc.h"
#include "Sprite/SSplitPiece.h"
#include "Tween/CBezier.h"
#include "Tween/CTimedNouniformSpline.h"
#include "Tween/CTweenValue.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"
#include "Vurne/Vector4D.h"

namespace Vurne {
class CRandom;
class ICamera;
class IDrawObject;
class IMovie;
class ISpriteObject;
class ITexture;
}  // namespace Vurne

namespace Vaskel {

class CEffectShake;
class CFile;
class CSpriteDisplacementMap;
class CSpriteMask;
class CTextureWacher;
struct SVolumeControl;

class CSprite : public CRenderingTaskObject {
public:
    class CSurfaceWatcher;

    // For subclasses that make their own draw objects.
    CSprite();
    // Shows the rectangle (x, y, w, h) of texture (null: none); one reference.
    CSprite(Vurne::ITexture* texture, const int sourceRect[4]);
    // A flat-colour sprite at position; createColor follows.
    CSprite(const Vurne::Vector2D& position, const int sourceRect[4]);
    // Shows the movie's frames through a dynamic texture of its size; one
    // reference on the movie. Its sound follows the sound-type volume 4.
    CSprite(Vurne::IMovie* movie, const Vurne::Vector2D& position);
    ~CSprite() override;

    // Frame and task-object operations.
    int updateWorldMatrix() override;
    Vurne::Vector2D getSize() override;
    Vurne::Vector3D getScale() override { return cameraScale; }
    int update() override;
    int render() override;
    int prepareRender() override;
    bool isAttachedTo(Vurne::ICamera* camera) override;
    float getDepth(Vurne::ICamera* camera) override;

    // The sprite interface.
    virtual Vurne::ITexture* getTexture() { return texture; }  // no reference added
    virtual Vurne::IMovie* getMovie() { return movie; }        // no reference added
    // (Re)makes a flat-colour draw object in (r, g, b, a); 0, or -1 without one.
    virtual int createColor(float r, float g, float b, float a);
    // (Re)makes the textured draw object; 0, or -1 without one.
    virtual int create();
    virtual void buildInstances();
    virtual void updateMovieVolume();
    virtual void buildHitMask();
    virtual bool isCreated() { return spriteObject || colorObject; }
    virtual int isClickable() { return clickable; }
    virtual int isPixelHit() { return pixelHit; }
    // Screen point (target pixels) to the point inside the sprite, (0, 0)
    // top-left to (1, 1) bottom-right; false when outside.
    virtual bool hitTest(const Vurne::Vector2D& screenPoint, Vurne::Vector2D& spritePoint);
    virtual bool isOver();
    // Stores the flag when the sprite has a texture, else 0; the stored value.
    virtual int setPixelHit(int flag);
    virtual void setVisible(int flag) { visible = flag; }
    virtual void getRect(int rect[4]);
    virtual void setShadingParameter(int level, float density);
    virtual void setShadingPower(float power, unsigned durationMs, int easing);
    virtual int getShadingLevel();
    virtual float getShadingDensity();
    virtual float getShadingPower() { return shadingPower.m_scaledValue; }
    // Writes the texture, scaled to width x height, to an image file; the
    // device's result, or -1.
    virtual int saveImage(const std::string& path, int width, int height, int format);
    // The shake and the afterimage history as one state record; 1 or 0.
    virtual int serialize(CFile& file);
    virtual int deserialize(CFile& file);

    // Attachments.
    void setMask(CSpriteMask* newMask);
    void setCamera(Vurne::ICamera* newCamera, float distance, float fovDegrees);
    void setDisplacementMap(CSpriteDisplacementMap* map);
    void setDither(int enable, int x, int y, const std::string& textureName);
    void loadTransitionMask(const std::string& name, int unused);

    // Movie play state; -1 without a movie, else the movie's result.
    int play(int loopCount);
    int stop();
    int pause();
    int onResume();
    // Lets a sound group duck the movie's sound; -1 for an unknown group.
    int addSoundGroup(const std::string& group, int priority, float duckFactor);

    // Tweened parameters: each starts its tween from the current value and
    // raises the parameter's flag.
    void setFade(float to, unsigned durationMs, int easing);
    void move(float x, float y, unsigned durationMs, int easing);
    void move3D(float x, float y, float z, unsigned durationMs, int easing);
    // Corner 0..3, or all four for a negative index; 4 and more: nothing.
    void moveVertex(int corner, float x, float y, unsigned durationMs, int easing);
    void setScale(float x, float y, unsigned durationMs, int easing);
    void rotate(float x, float y, float z, unsigned durationMs, int easing);
    void scroll(float x, float y, unsigned durationMs, int easing);
    void setColor(int corner, float r, float g, float b, unsigned durationMs, int easing);
    void setColorBalance(float r, float g, float b, unsigned durationMs, int easing);
    void setColorHue(float value, unsigned durationMs, int easing);
    void setColorSaturation(float value, unsigned durationMs, int easing);
    void setColorBrightness(float value, unsigned durationMs, int easing);
    void setColorGlow(float value, unsigned durationMs, int easing);
    void setNegaposiPower(float value, unsigned durationMs, int easing);
    void setMonochromePower(float power, float cb, float cr, unsigned durationMs, int easing);
    void setSepiaPower(float value, unsigned durationMs, int easing);
    void setColorLevel(float min, float max, float power, unsigned durationMs, int easing);
    void transition(float from, float to, float vague, unsigned durationMs, int easing);
    void setVolume(float value, unsigned durationMs, int easing);
    void setRadialBlur(float cx, float cy, float fromPower, float toPower, unsigned durationMs, int easing);
    void setDirectionalBlur(float dx, float dy, float fromPower, float toPower, unsigned durationMs,
                            int easing);
    void setRipple(float cx, float cy, float power, float frequency, float speed, unsigned durationMs,
                   int easing);
    void setRaster(float rotate, float power, float frequency, float speed, unsigned durationMs, int easing);
    void setLens(float power, float radius, unsigned durationMs, int easing, const Vurne::Vector2D& centre);
    void setPageDirection(float degrees, unsigned durationMs, int easing);
    void setPageRadius(float radius, unsigned durationMs, int easing);
    void setPageBackColor(float r, float g, float b, unsigned durationMs, int easing);
    void setPageBackAlpha(float alpha, unsigned durationMs, int easing);
    void setPageAction(const std::string& backTextureName, int mode);
    void beginPageAction(float from, float to, unsigned durationMs, int easing);
    void shake(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
               unsigned durationMs, int easing, int swingEasing);
    void randomShake(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
                     unsigned durationMs, int easing, int swingEasing);
    // Afterimages: count earlier pictures, one every intervalMs (16 at least).
    void setBlur(int enable, int count, unsigned intervalMs, float alpha, int order, int fadeFlag);
    void resetSpline();
    void beginSpline(unsigned durationMs, int easing);

    // Pieces: divides the source rectangle into rows x columns cells (at
    // least 15 px each; mode 0 random cuts with jittered corners, else even
    // ones) joined into groups (ratio 0: each cell its own group, 1: one
    // group). A count below 1 counts as 1; both 1 draws the sprite whole.
    void splitFace(int rows, int columns, float ratio, int seed, int mode);
    void divideIntoPieces(int seed, int mode);
    // Appends one stage of motion for every group; nothing before a division.
    void pushSplitAction(const SSplitActionDesc& desc);
    // Plays the stages from the fraction from to the fraction to of their
    // total length; with continueFlag they run on after the end.
    void beginSplitAction(float from, float to, unsigned durationMs, int easing, int continueFlag);

    // Seeks: the parameter's tween (or tweens) to t ms, then its flag.
    void setFadeTimer(float t);
    void setTransitionTimer(float t);
    void setRadialBlurTimer(float t);
    void setDirectionalBlurTimer(float t);
    void setSplineTimer(float t);
    void setBezierTimer(float t);
    void setVolumeTimer(float t);
    void setRippleTimer(float t);
    void setRasterTimer(float t);
    void setLensTimer(float t);
    void setNegaposiPowerTimer(float t);
    void setSepiaPowerTimer(float t);
    void setShadingPowerTimer(float t);
    void setColorHueTimer(float t);
    void setColorSaturationTimer(float t);
    void setColorBrightnessTimer(float t);
    void setColorGlowTimer(float t);
    void setColorTimer(int corner, float t);
    void setSplitActionTimer(float t);
    void setPageDirectionTimer(float t);
    void setPageRadiusTimer(float t);
    void setPageBackAlphaTimer(float t);
    void setPageActionTimer(float t);

    // Reads.
    Vurne::Vector4D getColor(int corner) const;  // zeros outside 0..3
    Vurne::Vector3D getColorBalance() const { return colorBalance.m_scaledValue; }
    Vurne::Vector2D getRadialBlurCenter() const { return radialBlurCenter; }
    Vurne::Vector2D getDirectionalBlurDirection() const { return directionalBlurDirection; }
    Vurne::Vector2D getRippleCenter() const { return rippleCenter; }
    Vurne::Vector2D getLensCenter() const { return lensCenter.m_scaledValue; }
    Vurne::Vector4D getPageBackColor() const;

    // Speed of every tween, the shake and the movie.
    void setTimeScale(float factor);
    // Calls visit(tween) on each of the 45 tween records the time scale drives.
    template <class Visit>
    void forEachTween(Visit&& visit);

    // The sprite's opacity as the alpha byte of its corners.
    uint8_t alphaByte() const;

    int actionCompatibleMode = 0;
    Vurne::ITexture* texture = nullptr;
    CSurfaceWatcher* colorTextureCallback = nullptr;
    Vurne::ISpriteObject* spriteObject = nullptr;
    Vurne::IDrawObject* colorObject = nullptr;
    Vurne::IMovie* movie = nullptr;
    std::vector<uint8_t> hitMask;
    int sourceRect[4] = {0, 0, 0, 0};
    uint32_t cornerColors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    Vurne::Vector2D center{0.5f, 0.5f};
    Vurne::Vector2D pivot{0.0f, 0.0f};
    int blendMode = 1;
    int clickable = 0;
    int pixelHit = 0;
    int visible = 1;
    int dirty = 1;
    int wasDirty = 1;
    int transitionDirty = 0;
    int colorLevelDirty = 0;
    int cornerColorDirty = 0;
    int colorBalanceDirty = 0;
    int changeCursor = 1;
    CTweenValue1D fade;
    CTweenValue3D position;
    CTweenValue2D vertexOffsets[4];
    CTweenValue2D scale;
    CTweenValue3D rotation;
    CTweenValue3D cornerColorTweens[4];
    CTweenValue3D colorBalance;
    CTweenValue1D transitionTween;
    std::string transitionMaskName;
    float transitionVague = 0.0f;
    CTweenValue1D volume;
    SVolumeControl* volumeControl = nullptr;
    CSpriteMask* mask = nullptr;
    uint8_t hitAlphaThreshold = 0;
    CBezier<Vurne::Vector3D> bezier;
    CTimedNouniformSpline<Vurne::Vector3D> spline;
    Vurne::Vector2D uvOffset{0.0f, 0.0f};
    CTweenValue2D scrollTween;
    int textureFiltering = 1;
    Vurne::ICamera* camera = nullptr;
    Vurne::Vector3D cameraScale{1.0f, 1.0f, 1.0f};
    float cameraDistance = -1.0f;
    CSpriteDisplacementMap* displacementMap = nullptr;
    float timeScale = 1.0f;
    CEffectShake* shakeEffect = nullptr;
    SBlurHistory blurHistory;
    int blurMode = 0;
    CTweenValue1D hue;
    CTweenValue1D saturation;
    CTweenValue1D brightness;
    CTweenValue1D glow;
    CTweenValue1D negaposiPower;
    CTweenValue3D monochrome;
    CTweenValue1D sepiaPower;
    CTweenValue1D shadingPower;
    int hueDirty = 0;
    int saturationDirty = 0;
    int brightnessDirty = 0;
    int glowDirty = 0;
    int negaposiDirty = 0;
    int monochromeDirty = 0;
    int sepiaDirty = 0;
    int shadingDirty = 0;
    int surfaceTexture = 0;
    CTweenValue1D radialBlurPower;
    Vurne::Vector2D radialBlurCenter{0.0f, 0.0f};
    int radialBlurDirty = 0;
    CTweenValue1D directionalBlurPower;
    Vurne::Vector2D directionalBlurDirection{0.0f, 0.0f};
    int directionalBlurDirty = 0;
    CTweenValue1D ripplePower;
    CTweenValue1D rippleFrequency;
    CTweenValue1D rippleSpeed;
    float ripplePhase = 0.0f;
    Vurne::Vector2D rippleCenter{0.0f, 0.0f};
    int rippleDirty = 0;
    CTweenValue1D rasterPower;
    CTweenValue1D rasterFrequency;
    CTweenValue1D rasterSpeed;
    float rasterPhase = 0.0f;
    CTweenValue1D rasterRotate;
    int rasterDirty = 0;
    CTweenValue2D lensCenter;
    CTweenValue1D lensPower;
    CTweenValue1D lensRadius;
    int lensDirty = 0;
    CTweenValue1D pageDirection;
    CTweenValue1D pageMove;
    CTweenValue1D pageRadius;
    CTweenValue3D pageBackColor;
    CTweenValue1D pageBackAlpha;
    int pageDirty = 0;
    CTweenValue3D colorLevel;
    int splitRows = 1;
    int splitColumns = 1;
    float splitRatio = 0.0f;
    int splitSeed = 0;
    int splitMode = 0;
    float splitExtraTime = 0.0f;
    int splitContinue = 0;
    int textureDeleted = 0;
    int splitGroupCount = 0;
    CTweenValue1D splitTime;
    std::vector<int> splitGroupRoots;
    std::vector<SSplitPiece> pieces;
    std::vector<SSplitAction> splitActions;
    int splitPoseDirty = 0;
    int instanceCountDirty = 0;
    Vurne::Vector4D projectedCorners[4];
    Vurne::Matrix4x4 screenMatrix;
    Vurne::ITexture* transitionMask = nullptr;
    CSurfaceWatcher* transitionCallback = nullptr;

protected:
    // Takes a reference to newTexture and gives back the one to the old texture.
    void setTexture(Vurne::ITexture* newTexture);
    // The sprite object, else the colour object, else null.
    Vurne::IDrawObject* drawObject() const;
    // When the texture is a registered surface: a watcher that raises
    // textureDeleted when the surface goes away, and surfaceTexture.
    void watchTextureSurface();
    void removeColorTextureCallback();

private:
    void initialize();
    void releaseDrawObjects();
    void removeTransitionCallback();
    void markVolumeControlPlaying(int playing);
    // (W, H) of the texture drawn into: the render target's, else the screen.
    Vurne::Vector2D targetSize();
    Vurne::Vector3D pivotPoint() const;
    void pushEffects();
    void pushCornerColors();
    void pushColorBalance();
    void pushPage();
    void chooseFilter(float sumOfSquaredOffsets);
    void submitHistory();
    void advancePhase(float& phase, float speed);
    void layOutCells(const std::vector<int>& widths, const std::vector<int>& heights, bool even,
                     Vurne::CRandom& random);
    void formGroups(Vurne::CRandom& random);
    // The pieces' poses at the split time.
    void updateSplitPoses();
    void pushPieceInstances(const Vurne::Matrix4x4& cornerMatrix, const Vurne::Matrix4x4& view);
    static uint32_t blendedCornerColour(const Vurne::Vector3D corners[4], float u, float v);
    void replaceShake(CEffectShake* effect, const Vurne::Vector3D& from, const Vurne::Vector3D& to,
                      unsigned periodMs, int mode, unsigned durationMs, int easing, int swingEasing);
};

template <class Visit>
void CSprite::forEachTween(Visit&& visit)
{
    visit(fade);
    visit(position);
    for (CTweenValue2D& offset : vertexOffsets) visit(offset);
    visit(scale);
    visit(rotation);
    visit(scrollTween);
    for (CTweenValue3D& colour : cornerColorTweens) visit(colour);
    visit(colorBalance);
    visit(hue);
    visit(saturation);
    visit(brightness);
    visit(glow);
    visit(negaposiPower);
    visit(monochrome);
    visit(sepiaPower);
    visit(shadingPower);
    visit(colorLevel);
    visit(transitionTween);
    visit(volume);
    visit(radialBlurPower);
    visit(directionalBlurPower);
    visit(ripplePower);
    visit(rippleFrequency);
    visit(rippleSpeed);
    visit(rasterRotate);
    visit(rasterPower);
    visit(rasterFrequency);
    visit(rasterSpeed);
    visit(lensCenter);
    visit(lensPower);
    visit(lensRadius);
    visit(pageDirection);
    visit(pageMove);
    visit(pageRadius);
    visit(pageBackColor);
    visit(pageBackAlpha);
    visit(splitTime);
    visit(bezier.m_progress);
    visit(spline.m_progress);
}

}  // namespace Vaskel
