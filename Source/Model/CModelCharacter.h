#pragma once
// CModelCharacter: a model with a face. Besides everything a model does it
// owns a face (made afresh by every successful model load), the eye-focus,
// face-focus and face-effect queues, a voice whose level drives the lip
// sync, a mouth weight and an override weight that can be copied into the
// face, and the names of four frames of the skeleton.
//
// Each frame it runs the face steps, then the model's own update, then the
// face actions. Face operations do nothing while no model has loaded.
// Times are milliseconds; the time scale reaches the face and the actions.
#include <cstdint>
#include <string>

#include "Model/CModel.h"

namespace Vaskel {

class CFile;
class CModelFace;
class CModelFaceActionManager;
class CSound;

class CModelCharacter : public CModel {
public:
    explicit CModelCharacter(const std::string& name);
    ~CModelCharacter() override;

    int update() override;
    // The model's load; on success a fresh face and the frame names applied.
    int load(const std::string& path) override;

    // The model's time scale, which the face actions follow too.
    void setTimeScale(float scale) override;
    // The character record around the face record: 1, or 0 (always 0
    // without a face; a damaged record leaves the stream at its end).
    int serialize(CFile& file) override;
    int deserialize(CFile& file) override;

    virtual void initFace(const std::string& baseA, const std::string& baseB);
    // Expression name, then its A name, A alternate, B alternate and B name.
    virtual void makeFace(const std::string& name, const std::string& nameA, const std::string& alternateA,
                          const std::string& alternateB, const std::string& nameB);
    virtual void setChangeFaceSpeed(const std::string& name, uint32_t durationMs);
    virtual void setFace(const std::string& name);
    virtual void addFace(const std::string& name, int32_t timeMs);
    virtual void focusFace(int32_t durationMs, float target, int32_t easing, int32_t delayMs);
    virtual void addFocusFace(int32_t durationMs, float target, int32_t easing, int32_t delayMs);
    virtual void setFocusFaceScale(float scale) { m_focusFaceScale = scale; }
    virtual float getFocusFaceScale() { return m_focusFaceScale; }
    virtual void focusEye(int32_t durationMs, float target, int32_t easing, int32_t delayMs);
    virtual void addFocusEye(int32_t durationMs, float target, int32_t easing, int32_t delayMs);
    virtual void setFocusEyeScale(float scale) { m_focusEyeScale = scale; }
    virtual float getFocusEyeScale() { return m_focusEyeScale; }
    virtual void faceLookAt(float, float, float) {}
    virtual void faceEffect(const std::string& name, int32_t durationMs, float target, int32_t easing,
                            int32_t delayMs);
    virtual void addFaceEffect(const std::string& name, int32_t durationMs, float target, int32_t easing,
                               int32_t delayMs);
    virtual void enableMouseWeight(int enable) { m_mouthWeightFlag = enable; }
    virtual void setMouseWeight(float weight) { m_mouthWeight = weight; }
    virtual void enableFaceWeightOverride(int enable) { m_overrideFlag = enable; }
    virtual void setFaceWeightOverride(float weight) { m_overrideWeight = weight; }
    // Holds one reference to the new voice (null clears it).
    virtual void setVoice(CSound* voice);
    virtual void setFrameName_EyeL(const std::string& name) { m_frameNameEyeL = name; }
    virtual void setFrameName_EyeR(const std::string& name) { m_frameNameEyeR = name; }
    virtual void setFrameName_Head(const std::string& name) { m_frameNameHead = name; }
    virtual void setFrameName_SpineRoot(const std::string& name) { m_frameNameSpineRoot = name; }
    virtual const std::string& getFrameName_EyeL() { return m_frameNameEyeL; }
    virtual const std::string& getFrameName_EyeR() { return m_frameNameEyeR; }
    virtual const std::string& getFrameName_Head() { return m_frameNameHead; }
    virtual const std::string& getFrameName_SpineRoot() { return m_frameNameSpineRoot; }
    virtual uint32_t getReserved1() { return m_reserved[0]; }
    virtual uint32_t getReserved2() { return m_reserved[1]; }
    virtual uint32_t getReserved3() { return m_reserved[2]; }
    virtual uint32_t getReserved4() { return m_reserved[3]; }
    // Hands each frame name to its own setter: left eye, right eye, head, spine root.
    virtual void applyFrameNames();
    virtual CModelFace* getFace() { return m_face; }
    virtual float getFocusEyeTimer();
    virtual float getFocusFaceTimer();
    virtual void setFocusEyeTimer(float ms);
    virtual void setFocusFaceTimer(float ms);

    CModelFaceActionManager& getFaceActions() { return *m_faceActions; }
    CSound* getVoice() const { return m_voice; }
    float getMouseWeight() const { return m_mouthWeight; }

private:
    // The level of the held voice while it plays unpaused, else 0.
    float voiceLevel() const;

    CModelFace* m_face = nullptr;
    CModelFaceActionManager* m_faceActions = nullptr;
    float m_focusFaceScale = 1.0f;
    float m_focusEyeScale = 1.0f;
    int m_mouthWeightFlag = 0;
    float m_mouthWeight = 0.0f;
    int m_overrideFlag = 0;
    float m_overrideWeight = 0.0f;
    CSound* m_voice = nullptr;
    std::string m_frameNameEyeL = "eye_L1";
    std::string m_frameNameEyeR = "eye_R1";
    std::string m_frameNameHead = "Bip01Head";
    std::string m_frameNameSpineRoot;
    uint32_t m_reserved[4] = {0, 0, 0, 0};
};

}  // namespace Vaskel
