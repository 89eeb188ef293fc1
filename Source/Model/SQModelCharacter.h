#pragma once
// SQModelCharacter: the script class "SQModelCharacter": a model script
// object whose engine model is a character (made with the object, so the
// face actions and the voice work before any model file has loaded). It
// adds the face, focus, voice and frame-name methods and plays a lip
// timeline against the core's system clock, handing its weights to the
// character. The lip timeline is not saved.
#include <string>

#include "Model/CLipTimeline.h"
#include "Model/SQModel.h"
#include "squirrel.h"

namespace Vaskel {
class CModelCharacter;
}

namespace Vaskel::Squirrel {

class SQModelCharacter : public SQModel {
public:
    explicit SQModelCharacter(const std::string& name);
    // The copy a script's clone makes: the model part as SQModel copies it,
    // the same character (one more reference) and a copy of the lip timeline.
    SQModelCharacter(const SQModelCharacter& original);
    SQModelCharacter& operator=(const SQModelCharacter&) = delete;
    ~SQModelCharacter() override;

    // The lip step, then the engine model's update. Saving is SQModel's: its
    // record holds the character record.
    int update() override;

    void initFace(const char* baseA, const char* baseB);
    void makeFace(const char* name, const char* nameA, const char* alternateA, const char* alternateB,
                  const char* nameB);
    void setFace(const char* name);
    void addFace(const char* name, int timeMs);
    void setChangeFaceSpeed(const char* name, int durationMs);
    void focusFace(float target, int durationMs, int easing, int delayMs);
    void addFocusFace(float target, int durationMs, int easing, int delayMs);
    void focusEye(float target, int durationMs, int easing, int delayMs);
    void addFocusEye(float target, int durationMs, int easing, int delayMs);
    void faceLookAt(float x, float y, float z);
    void setFrameName_EyeL(const char* name);
    void setFrameName_EyeR(const char* name);
    void setFrameName_Head(const char* name);
    void setFrameName_SpineRoot(const char* name);
    void faceEffect(const char* name, float target, int durationMs, int easing, int delayMs);
    void addFaceEffect(const char* name, float target, int durationMs, int easing, int delayMs);
    void setMouseWeight(float weight);
    // Reads a lip timeline file and starts playing it; a file that cannot be
    // read gives an empty timeline.
    void loadLipTimeline(const char* path);
    // A sound object of the task by name becomes the voice; anything else clears it.
    void setVoice(const char* name);
    float getFocusEyeTimer();
    float getFocusFaceTimer();
    void setFocusEyeTimer(float ms);
    void setFocusFaceTimer(float ms);

    CModelCharacter* getCharacter() const { return m_character; }
    const CLipTimeline& getLipTimeline() const { return m_lipTimeline; }

    // Defines the script class "SQModelCharacter" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);

protected:
    // A character loads into itself, its meshes replaced; each successful
    // load gives it a fresh face.
    CModel* modelForLoad() override;

private:
    CModelCharacter* m_character;  // one reference, the same object as the engine model
    CLipTimeline m_lipTimeline;
};

}  // namespace Vaskel::Squirrel
