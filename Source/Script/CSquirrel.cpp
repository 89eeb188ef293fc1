#include "Script/CSquirrel.h"

#include "App/CApp.h"

namespace Vaskel {

CSquirrel::CSquirrel()
{
    initializeVM();
}

CSquirrel::~CSquirrel()
{
    closeVM();
}

void CSquirrel::initializeVM()
{
    if (vmCreatedHook) vmCreatedHook();
    runState = kNotLoaded;
}

void CSquirrel::closeVM()
{
    runState = kFinished;
}

void CSquirrel::restart()
{
    if (CApp::instance) CApp::instance->terminateTasks();
    closeVM();
    initializeVM();
}

int CSquirrel::runFrame()
{
    runState = kSuspended;
    return runState;
}

}  // namespace Vaskel
