#pragma once
// An application object made by hand for tests, fuzz targets and
// benchmarks that drive engine classes without running the game: it becomes
// CApp::instance, and gets only the parts the options ask for. Going out of
// scope releases the application's physics worlds, empties its task stack,
// releases what it made here (font pool, device), the application and the
// core, and puts the 3D switch and the clock back; objects made on top of
// it are to be gone by then.
#include <optional>
#include <string>
#include <utility>

#include "App/AppGlobals.h"
#include "App/CApp.h"
#include "Text/CFontPool.h"
#include "Vurne/ICore.h"
#include "Vurne/IPhysicsWorld.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/RenderDeviceFactory.h"
#include "Vurne/TestClock.h"
#include "Vurne/TestRender.h"

namespace Harness {

// What the application object gets besides itself.
enum class ECore {
    None,     // no middleware core
    Made,     // a core, not started: clock, file lookup and physics worlds
    Started,  // a core given the application's size and initialised (headless)
};
enum class EDevice {
    None,  // no render device
    Cpu,   // a CPU device of the application's size, made directly
    Core,  // the started core's own device
};

struct STestAppOptions {
    std::string name = "test";
    int width = 64;
    int height = 48;
    ECore core = ECore::None;
    EDevice device = EDevice::None;
    std::optional<int> renderThreads;  // as SetRenderThreadsForTests takes it; unset: its own
    bool fontPool = false;             // an empty font pool on the device
    std::optional<int> enable3D;       // set for the application's life
    bool testClock = false;            // the stepped clock instead of the real one

    // Each sets one option, so a set-up reads as one expression.
    STestAppOptions& named(std::string value)
    {
        name = std::move(value);
        return *this;
    }
    STestAppOptions& sized(int w, int h)
    {
        width = w;
        height = h;
        return *this;
    }
    STestAppOptions& withCore(ECore value)
    {
        core = value;
        return *this;
    }
    STestAppOptions& withDevice(EDevice value)
    {
        device = value;
        return *this;
    }
    STestAppOptions& withRenderThreads(int threads)
    {
        renderThreads = threads;
        return *this;
    }
    STestAppOptions& withFontPool()
    {
        fontPool = true;
        return *this;
    }
    STestAppOptions& with3D(int value)
    {
        enable3D = value;
        return *this;
    }
    STestAppOptions& withTestClock()
    {
        testClock = true;
        return *this;
    }
};

class CTestApp {
public:
    explicit CTestApp(const STestAppOptions& options = {})
    {
        if (options.testClock) Vurne::EnableTestClock();
        m_testClock = options.testClock;
        if (options.enable3D) {
            m_previous3D = Vaskel::appGlobals().enable3D;
            Vaskel::appGlobals().enable3D = *options.enable3D;
        }
        app = new Vaskel::CApp(options.name, options.width, options.height);
        Vaskel::CApp::instance = app;
        if (options.core != ECore::None) {
            core = CreateVurne();
            if (options.core == ECore::Started) {
                core->SetWindowSize(options.width, options.height);
                core->Initialize();
            }
            app->core = core;
        }
        if (options.device == EDevice::Cpu)
            app->renderDevice = Vurne::CreateCpuRenderDevice(options.width, options.height, nullptr, {});
        else if (options.device == EDevice::Core && core)
            app->renderDevice = core->CreateRenderDevice();
        m_device = app->renderDevice;
        if (m_device && options.renderThreads)
            Vurne::SetRenderThreadsForTests(m_device, *options.renderThreads);
        if (options.fontPool) m_fontPool = app->fontPool = new Vaskel::CFontPool(app->renderDevice, nullptr);
    }
    ~CTestApp()
    {
        for (auto& [id, world] : app->physicsWorlds) world->Release();
        app->physicsWorlds.clear();
        if (m_fontPool) m_fontPool->release();
        app->fontPool = nullptr;
        app->taskStack.clear();
        if (m_device) m_device->Release();
        app->renderDevice = nullptr;
        app->core = nullptr;
        app->release();  // clears CApp::instance
        if (core) ReleaseVurne(core);
        if (m_previous3D) Vaskel::appGlobals().enable3D = *m_previous3D;
        if (m_testClock) Vurne::DisableTestClock();
    }
    CTestApp(const CTestApp&) = delete;
    CTestApp& operator=(const CTestApp&) = delete;

    Vurne::IRenderDevice& device() { return *app->renderDevice; }

    Vaskel::CApp* app = nullptr;
    Vurne::ICore* core = nullptr;  // made here, or null

private:
    Vurne::IRenderDevice* m_device = nullptr;  // made here, or null
    Vaskel::CFontPool* m_fontPool = nullptr;   // made here, or null
    std::optional<int> m_previous3D;
    bool m_testClock = false;
};

}  // namespace Harness
