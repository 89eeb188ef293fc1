#pragma once
// An application object with a headless CPU render device and one task on
// top of the stack, for the scene, model and particle tests and the
// benchmarks. The task's default render target (and with it the task's
// scene) is made on request.
#include <string>

#include "App/CApp.h"
#include "App/CTask.h"
#include "CTestApp.h"
#include "RunScriptText.h"
#include "Scene/CScene.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptBinding.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Vurne/IRenderDevice.h"
#include "sqstdaux.h"

class CSceneTestTask : public Vaskel::CTask {
public:
    explicit CSceneTestTask(const std::string& name) : CTask(name) {}
    int run() override { return 0; }
    int render() override { return 0; }
};

class SceneTestApp {
public:
    SceneTestApp(int width = 64, int height = 48, int enable3D = 0)
        : SceneTestApp(options(width, height, enable3D))
    {
    }
    // With more parts than the CPU device, e.g. a core and the test clock:
    // SceneTestApp(SceneTestApp::options().withCore(...).withTestClock()).
    explicit SceneTestApp(const Harness::STestAppOptions& parts) : m_base(parts), app(m_base.app)
    {
        task = new CSceneTestTask("TEST");
        app->taskStack = {task};
    }
    ~SceneTestApp()
    {
        // Script objects first (they leave the task), then the task and its
        // render targets; the device they were made on goes with the base.
        if (app->scriptHost) {
            app->scriptHost->release();
            app->scriptHost = nullptr;
        }
        app->taskStack.clear();
        task->release();
    }
    SceneTestApp(const SceneTestApp&) = delete;
    SceneTestApp& operator=(const SceneTestApp&) = delete;

    // What the first constructor asks for: the size, a CPU render device and the 3D switch.
    static Harness::STestAppOptions options(int width = 64, int height = 48, int enable3D = 0)
    {
        return Harness::STestAppOptions()
            .named("scene")
            .sized(width, height)
            .withDevice(Harness::EDevice::Cpu)
            .with3D(enable3D);
    }

    // The task's default render target, made (and its scene initialised) on first use.
    Vaskel::CSpriteRenderTarget* defaultTarget()
    {
        if (!task->getDefaultRenderTarget()) task->begin();
        return Vaskel::CSpriteRenderTarget::of(task->getDefaultRenderTarget());
    }
    Vaskel::CScene* scene() { return defaultTarget()->getScene(); }

    // Runs script text on the application's script host (made on first
    // use, with every engine class): "" or the error text.
    std::string run(const std::string& source)
    {
        if (!app->scriptHost) app->scriptHost = new Vaskel::CSquirrel();
        return Harness::runScriptText(app->scriptHost->vm, source);
    }
    float ret(int index)
    {
        return app->scriptHost->mathRegisters.values[Vaskel::Squirrel::SMathRegisters::RET_1 + index];
    }
    Vurne::IRenderDevice& device() { return *app->renderDevice; }

private:
    Harness::CTestApp m_base;

public:
    Vaskel::CApp* app = nullptr;
    CSceneTestTask* task = nullptr;
};
