#pragma once
// SQParticle: the script class "SQParticle". Each instance owns at most one
// particle system, made from a definition file (create) or a parameter
// table (createFromTable) and started with begin. Every frame the instance
// advances its tweens, hands the resulting fade, colour and transform to
// the system and advances the system by the frame's milliseconds; it draws
// nothing itself but forwards the draw calls to its system, in 2D or in
// 3D mode as created.
#include <string>

#include "Script/SQRenderingObject.h"
#include "Tween/CTweenValue.h"
#include "squirrel.h"

namespace Vaskel {
class CParticle;
}

namespace Vaskel::Squirrel {

class SQParticle : public SQRenderingObject {
public:
    explicit SQParticle(const std::string& name);
    ~SQParticle() override;

    static void registerClass(HSQUIRRELVM v);

    // 0, or -1 when there is no definition of that name or it makes no
    // system (the object then has none: an earlier system is released first).
    int create(const char* definitionName, int mode3D);
    // The same from a parameter table; -1 for a value that is not a table.
    int createFromTable(SquirrelObject table, int mode3D);
    void begin();
    void end();
    void reset();
    // Hands fade, colour and transform to the system: 0, or -1 without one.
    int applyState();

    CTaskObject* getEngineObject() override;
    int update() override;
    bool is3DObject() override { return m_3DMode != 0; }
    int prepareRender() override;
    int render() override;
    int submitToScene(CScene* scene) override;

    CParticle* system() const { return m_system; }

    CTweenValue1D fade;
    CTweenValue3D move;
    CTweenValue3D scale;
    CTweenValue3D rotate;
    CTweenValue3D colour;
    CTweenValue1D frequency;
    float timeScale = 1.0f;

private:
    int adopt(CParticle* system, int mode3D);
    void releaseSystem();

    CParticle* m_system = nullptr;  // one reference
    int m_3DMode = 0;
};

}  // namespace Vaskel::Squirrel
