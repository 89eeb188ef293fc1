#pragma once
// SQDisplacementMap: the script class "SQDisplacementMap". create makes a
// displacement map (a render target of the task, cleared to neutral grey);
// script objects paint offsets into it by naming it in their setSurface, and
// sprites read it through setDisplacementMap. setSurface chooses the target
// the map follows in size and whose draw list renders the map on demand.
//
// The class offers its own eight script methods only; the frame
// operations and the saved state are those of SQSpriteRenderTarget, working
// on the map. Before create, or when the device made no effect, the
// methods do nothing and report zeros.
#include <string>

#include "Sprite/SQSpriteRenderTarget.h"
#include "squirrel.h"

namespace Vaskel {
class CSpriteDisplacementMap;
}

namespace Vaskel::Squirrel {

class SQDisplacementMap : public SQSpriteRenderTarget {
public:
    explicit SQDisplacementMap(const std::string& name) : SQSpriteRenderTarget(name) {}
    ~SQDisplacementMap() override;

    // Defines the script class "SQDisplacementMap" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);

    CSpriteRenderTarget* getSprite() override;
    CSpriteDisplacementMap* getMap() const { return m_map; }

    // A new map with an effect of width x height; 0.
    int create(float width, float height);
    void setSurface(const char* renderTargetObjectName);
    // The effect texture's width and height.
    void getSizeOfMap();  // the script method "getSize"

    // Renders the map's list when it was not rendered in this frame yet.
    int render() override;

private:
    CSpriteDisplacementMap* m_map = nullptr;
};

}  // namespace Vaskel::Squirrel
