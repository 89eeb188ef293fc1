/*
 * Both constructors take their stamp and owning task from the application through one shared step.
 */
#include "App/CTaskObject.h"

#include "App/CApp.h"
#include "Vurne/ICore.h"

namespace Vaskel {

CTaskObject::CTaskObject() : CFrame({}, nullptr)
{
    attachToApplication();
}

CTaskObject::CTaskObject(const std::string& name) : CFrame(name, nullptr)
{
    attachToApplication();
}

void CTaskObject::attachToApplication()
{
    const CApp* app = CApp::instance;
    // With no application the stamp stays 0 and the task null; without a core only the stamp does.
    if (!app) return;
    if (app->core) m_stamp = app->core->GetSystemTime();
    m_task = app->topTask();
}

}  // namespace Vaskel
