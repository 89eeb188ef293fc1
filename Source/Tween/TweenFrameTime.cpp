/*
 * Fetches the clock and frame timing from the application on each call, keeping no copy.
 */
#include "Tween/TweenFrameTime.h"

#include "App/CApp.h"
#include "Vurne/ICore.h"

namespace Vaskel::TweenFrameTime {

uint32_t readClock()
{
    const CApp* app = CApp::instance;
    // The clock also needs the core, so both pointers are tested.
    return app && app->core ? app->core->GetTime() : 0;
}

float frameStep()
{
    return CApp::instance ? CApp::instance->getFrameStep() : 0.0f;
}

float elapsedMs()
{
    return CApp::instance ? CApp::instance->getElapsedTime() : 0.0f;
}

}  // namespace Vaskel::TweenFrameTime
