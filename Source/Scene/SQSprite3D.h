#pragma once
// SQSprite3D: the script class "SQSprite3D", a textured quad (an image or a
// playing movie) placed in the 3D scene of its render target. It has no
// engine sprite: it holds a middleware 3D sprite object, a device state and
// a constant-buffer set (vertex buffer 0: world, view, projection and the
// clip-to-texture matrix, each transposed), and each frame it hands the
// scene one draw command instead of drawing in the task's draw list.
// Position, scale, rotation (degrees), colour, fade and the movie volume
// tween; a keyed spline can drive the position. Colours pack without a clamp
// (1.5 gives the low byte of 382). A movie's volume goes through a volume
// control of the sound-group manager, as sound type 4.
#include <array>
#include <cstdint>
#include <string>

#include "Script/SQRenderingObject.h"
#include "Tween/CTimedNouniformSpline.h"
#include "Tween/CTweenValue.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"
#include "squirrel.h"

namespace Vurne {
class IConstantBufferSet;
class IDeviceState;
class IMovie;
class ISprite3DObject;
class ITexture;
struct Matrix4x4;
}  // namespace Vurne

namespace Vaskel {
struct SVolumeControl;
}

namespace Vaskel::Squirrel {

class SQSprite3D : public SQRenderingObject {
public:
    static constexpr int kMovieSoundType = 4;

    // Where movie objects come from: the core's movie device unless a test
    // puts a source of its own here.
    using MovieSource = Vurne::IMovie* (*)();
    static MovieSource movieSource;

    explicit SQSprite3D(const std::string& name);
    ~SQSprite3D() override;

    static void registerClass(HSQUIRRELVM v);

    int create(float x, float y, float z, const char* path);
    int createMovie(float x, float y, float z, const char* name, int arg);
    void setBlendMode(int mode);
    void setColor(float r, float g, float b, int durationMs, int easing);
    void getColor();
    void move(float x, float y, float z, int durationMs, int easing);
    void scaleTo(float x, float y, float z, int durationMs, int easing);
    void rotate(float x, float y, float z, int durationMs, int easing);
    void fadeTo(float value, int durationMs, int easing);
    void resetSpline();
    void setSpline(float x, float y, float z, int timeMs, float param);
    void beginSpline(int durationMs, int easing);
    void setTimeScale(float rate);
    void play(int count);
    void stop();
    void pause();
    void onResume();
    void setVolume(float value, int durationMs, int easing);
    void setLoop(int count);
    void seek(int positionMs);
    void setCenter(float x, float y);
    void setPivot(float x, float y);
    void getSizeOfTexture();
    float getFade() { return fade.m_scaledValue; }
    void getMove();
    void getScaleOfQuad();
    void getRotate();
    int getDurationTime();
    int getRemainTime();
    float getVolume() { return 0.0f; }  // the script reads 0 whatever the volume
    int isFading() { return fade.m_active; }
    int isMoving() { return position.m_active; }
    int isScaling() { return scale.m_active; }
    int isRotating() { return rotation.m_active; }
    int isPlaying();
    int isPaused();
    void addSoundGroup(const char* group, int priority, float duckFactor);
    void setVolumeControlFadeTime(int upMs, int upEasing, int downMs, int downEasing);
    float getFadeTimer() { return fade.m_timer; }
    float getScaleTimer() { return scale.m_timer; }
    float getRotateTimer() { return rotation.m_timer; }
    float getMoveTimer() { return position.m_timer; }
    float getColorTimer() { return colour.m_timer; }
    float getSplineTimer() { return spline.m_progress.m_timer; }
    float getVolumeTimer() { return volume.m_timer; }
    void setFadeTimer(float ms);
    void setScaleTimer(float ms);
    void setRotateTimer(float ms);
    void setMoveTimer(float ms);
    void setColorTimer(float ms);
    void setSplineTimer(float ms);
    void setVolumeTimer(float ms);

    bool is3DObject() override { return true; }
    int update() override;
    int prepareRender() override;
    int submitToScene(CScene* scene) override;

    Vurne::ISprite3DObject* drawable = nullptr;  // one reference each
    Vurne::IMovie* movie = nullptr;
    Vurne::ITexture* movieTexture = nullptr;
    std::array<int, 4> sourceRect{};
    std::array<uint8_t, 4> packedColour{255, 255, 255, 255};
    CTweenValue1D fade;
    CTweenValue3D scale;
    CTweenValue3D rotation;
    CTweenValue3D position;
    CTweenValue3D colour;
    CTweenValue1D volume;
    SVolumeControl* volumeControl = nullptr;  // registered with the sound-group manager
    CTimedNouniformSpline<Vurne::Vector3D> spline;
    Vurne::IDeviceState* state = nullptr;
    Vurne::IConstantBufferSet* constants = nullptr;
    Vurne::Vector2D size;
    Vurne::Vector3D center{0.5f, 0.5f, 0.0f};
    Vurne::Vector3D pivot;
    int transformDirty = 0;
    int colourDirty = 0;
    float timeScale = 1.0f;

private:
    // Gives back the drawable, the movie, its texture and the volume control.
    void releaseContent();
    // Common end of both creations over a texture of the given size.
    void finishCreation(float x, float y, float z, const int32_t* textureSize);
    void resendMovieVolume();
    void writeMatrix(int reg, const Vurne::Matrix4x4& matrix);
};

}  // namespace Vaskel::Squirrel
