#pragma once
// SQSpriteCommon: the behaviour of the script methods that every script class
// over an engine sprite shares (SQSprite, SQSpriteMask, SQSpriteRenderTarget,
// SQText): placement, links and attachments, movie and capture, queries, and
// the frame operations. Each method works on "the engine sprite", sprite(),
// which the derived class makes (its create methods) and which this class
// owns: one reference, released when it is replaced and when the object goes.
// Without an engine sprite every method does nothing and answers 0.
//
// A derived script class lists the methods it offers, in its own order, in
// its registration table, taking the member pointers from this class:
//
//     const SScriptMethod<SQText> methods[] = {
//         {"link", &SQSpriteCommon::link},
//         {"setMask", &SQSpriteCommon::setMask},
//         {"getSize", &SQSpriteCommon::getSizeOfSprite},
//     };
//
// and puts its engine sprite in place with replaceSprite (then, after a
// successful create, finishCreate). A class whose engine object is not a
// CSprite overrides the frame operations it needs.
//
// Names of other objects are looked up in the owning task only; an unknown
// name, or an object of the wrong kind (a mask for setMask, a render target
// for setSurface, a displacement map for setDisplacementMap, a camera for
// setCamera), only clears the attachment. link never makes a loop: a name
// whose object lies below this sprite links to the task instead.
//
// Surface sprites (createScreen, createScene of SQSprite) show a screen-sized
// render texture published as "suf://" + the object's name. Their capture
// switch: switching it on calls BeginCapture at once; switching it off only
// marks clearPending, and the next update calls EndCapture, after which the
// texture keeps (freezes) its content.
#include <string>

#include "Script/SQRenderingObject.h"

namespace Vaskel {
class CSprite;
}

namespace Vaskel::Squirrel {

class SQSpriteCommon : public SQRenderingObject {
public:
    explicit SQSpriteCommon(const std::string& name);
    ~SQSpriteCommon() override;

    CSprite* sprite() const { return m_sprite; }

    // Placement, links and attachments.
    void link(const char* objectName);
    void setCenter(float x, float y);
    void setPivot(int x, int y);
    void setSurface(const char* renderTargetObjectName);
    void setMask(const char* maskObjectName);
    void setDisplacementMap(const char* displacementObjectName);
    // The texture name may be null (no dither texture).
    void setDither(int enable, int x, int y, SquirrelObject textureName);
    void setCamera(const char* cameraObjectName, float distance, float fov);
    void setBlendMode(int mode);
    void setTextureFiltering(int mode);
    void setClickable(int clickable, int pixelPrecise);
    void setChangeCursor(int change);
    void setActionCompatibleMode(int mode);
    void setTimeScale(float scale);
    void setUVOffset(float u, float v);
    void getUVOffset();

    // Movie and capture: with a movie the movie's operations; else, on a
    // surface sprite, the capture switch.
    void play(int loops);
    void stop();
    void pause();
    void onResume();
    void setCapture(int on);
    int isCaptureEnabled() { return captureEnabled; }
    int isPlaying();
    int isPaused();
    void setLoop(int count);
    void seek(int position);
    int getTotalTime();
    int getRemainTime();
    void addSoundGroup(const char* groupName, int priority, float duckFactor);
    void setVolumeControlFadeTime(int upMs, int upEasing, int downMs, int downEasing);

    // Queries.
    void getSizeOfSprite();  // the script method "getSize"
    int isOver();
    int isDeletedTexture();
    const char* getTransitionFilename();
    int saveImage(const char* path, int width, int height, int format);

    // Frame operations.
    int update() override;
    int prepareRender() override;
    int render() override;
    bool isAttachedTo(Vurne::ICamera* camera) override;
    float getDepth(Vurne::ICamera* camera) override;
    bool needsCapture() override { return screenSurface && captureEnabled; }
    int capture() override;
    CTaskObject* getEngineObject() override;

    bool isSurfaceSprite() const { return screenSurface || sceneSurface; }
    // "suf://" + the object's name.
    std::string surfaceName() const;

    float timeScale = 1.0f;
    int clearPending = 0;
    int captureEnabled = 0;  // the capture switch of a surface sprite
    int screenSurface = 0;
    int sceneSurface = 0;

protected:
    // Releases the current engine sprite and stores the new one (its
    // reference is taken over; null leaves none).
    void replaceSprite(CSprite* newSprite);
    // After a successful create: the time scale, the task as the engine
    // sprite's parent (this object leaves its own parent), and this
    // object's own render target.
    void finishCreate();
    // The named object of the owning task, or null.
    CTaskObject* findTaskObject(const char* name) const;

private:
    void switchCaptureOn();
    void switchCaptureOff();

    CSprite* m_sprite = nullptr;
};

}  // namespace Vaskel::Squirrel
