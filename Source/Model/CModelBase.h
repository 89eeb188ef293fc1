#pragma once
// CModelBase: the base of the engine's 3D models. In this form it holds the
// model's frames (bones) as a flat list in creation order, one reference
// each, and finds them by name; the model classes build on it.
#include <string>
#include <vector>

#include "App/CRenderingTaskObject.h"

namespace Vaskel {

class CModelFrame;

class CModelBase : public CRenderingTaskObject {
public:
    explicit CModelBase(const std::string& name) : CRenderingTaskObject(name) {}
    ~CModelBase() override;

    // Appends a frame; the model keeps one reference.
    void addFrame(CModelFrame* frame);
    // The first frame whose name equals name (letter case counts), or null.
    CModelFrame* findFrame(const std::string& name) const;
    const std::vector<CModelFrame*>& getFrames() const { return frames; }

protected:
    std::vector<CModelFrame*> frames;
};

}  // namespace Vaskel
