/*
 * Sets up a small application on a CPU device with a single running task, and drives that task
 * frame by frame for the benchmarks. Callers hand over textures and sprites, which stay listed
 * here until the destructor releases them, sprites first. Each sprite joins two lists of the task,
 * one for updates and one for drawing.
 */
#pragma once
#include <cmath>
#include <vector>

#include "App/CTaskMain.h"
#include "CTestApp.h"
#include "Sprite/CSprite.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Bench {

// An application with a CPU device and one task on top of its stack, whose
// screen target the sprites draw into.
class CSpriteStage {
public:
    CSpriteStage(int w, int h, int threads)
        : m_app(Harness::STestAppOptions()
                    .named("bench")
                    .sized(w, h)
                    .withDevice(Harness::EDevice::Cpu)
                    .withRenderThreads(threads))
    {
        m_app.app->taskStack.push_back(&m_task);
        m_task.begin();
    }
    ~CSpriteStage()
    {
        // The list entries and the parent link are undone before the release, so the task no
        // longer refers to a sprite whose reference is given up.
        for (Vaskel::CSprite* sprite : m_sprites) {
            m_task.removeDrawObject(sprite);
            m_task.removeObject(sprite);
            sprite->setParent(nullptr);
            sprite->release();
        }
        for (Vurne::ITexture* texture : m_textures) texture->Release();
        m_task.end();
        m_task.clear();
    }

    Vurne::IRenderDevice& device() { return m_app.device(); }
    Vurne::ITexture* keep(Vurne::ITexture* texture)
    {
        m_textures.push_back(texture);
        return texture;
    }
    Vaskel::CSprite* add(Vaskel::CSprite* sprite)
    {
        m_task.addObject(sprite);
        // The priority is the number of sprites added earlier, 0 for the first and 1 for the
        // second, so it has to be taken before the push below.
        m_task.addDrawObject(sprite, static_cast<int>(m_sprites.size()));
        m_sprites.push_back(sprite);
        return sprite;
    }
    // The rectangle is left, top, width and height within the texture. An x of 57.3 puts the
    // sprite at 57.
    Vaskel::CSprite* picture(Vurne::ITexture* texture, const int rect[4], float x, float y)
    {
        Vaskel::CSprite* sprite = add(new Vaskel::CSprite(texture, rect));
        sprite->create();
        // Whole pixels, as the device frame places its quads: point sampling.
        sprite->move(std::floor(x), std::floor(y), 0, 0);
        return sprite;
    }
    Vaskel::CSprite* picture(Vurne::ITexture* texture, float x, float y)
    {
        const int32_t* size = texture->GetSize();
        const int rect[4] = {0, 0, size[0], size[1]};
        return picture(texture, rect, x, y);
    }

    // One frame as the application runs it.
    void frame()
    {
        // Updates run after drawing, so what they change is first seen in the next frame.
        device().BeginScene();
        m_task.updateWorldMatrix();
        m_task.buildDrawLists();
        m_task.render();
        m_task.updateObjects();
        device().Present();
    }
    // This is the live list, which add extends; copy it to keep the set as it was before further
    // sprites join.
    const std::vector<Vaskel::CSprite*>& sprites() const { return m_sprites; }
    Vaskel::CTask& task() { return m_task; }

private:
    Harness::CTestApp m_app;
    Vaskel::CTaskMain m_task;
    std::vector<Vaskel::CSprite*> m_sprites;
    std::vector<Vurne::ITexture*> m_textures;
};

}  // namespace Bench
