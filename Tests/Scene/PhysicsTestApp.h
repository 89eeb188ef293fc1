#pragma once
// The scene test application with a middleware core, so that physics
// worlds can be made by id as scripts make them.
#include <memory>

#include "SceneTestApp.h"
#include "Vurne/ICore.h"
#include "Vurne/IPhysicsWorld.h"

class PhysicsTestApp {
public:
    PhysicsTestApp() : core(CreateVurne()), scene(std::make_unique<SceneTestApp>())
    {
        scene->app->core = core;
    }
    ~PhysicsTestApp()
    {
        // The application's own references first; bodies and joints that
        // script objects still hold keep their worlds until those go.
        for (auto& [id, world] : scene->app->physicsWorlds) world->Release();
        scene->app->physicsWorlds.clear();
        scene->app->core = nullptr;
        scene.reset();
        if (core) ReleaseVurne(core);
    }
    PhysicsTestApp(const PhysicsTestApp&) = delete;
    PhysicsTestApp& operator=(const PhysicsTestApp&) = delete;

    // Makes world `id` and steps every world `frames` times by 1/60 s.
    void makeWorld(int id) { scene->app->createPhysicsWorld(id); }
    Vurne::IPhysicsWorld* world(int id) { return scene->app->physicsWorlds.at(id); }
    void step(int frames)
    {
        for (int i = 0; i < frames; ++i)
            for (auto& [id, world] : scene->app->physicsWorlds) world->Step(0.016666668f);
    }
    std::string run(const std::string& source) { return scene->run(source); }
    float ret(int index) { return scene->ret(index); }
    Vaskel::CTask* task() { return scene->task; }

    Vurne::ICore* core = nullptr;
    std::unique_ptr<SceneTestApp> scene;
};
