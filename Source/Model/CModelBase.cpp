#include "Model/CModelBase.h"

#include "Model/CModelFrame.h"

namespace Vaskel {

CModelBase::~CModelBase()
{
    for (CModelFrame* frame : frames) frame->release();
}

void CModelBase::addFrame(CModelFrame* frame)
{
    if (!frame) return;
    frame->addRef();
    frames.push_back(frame);
}

CModelFrame* CModelBase::findFrame(const std::string& name) const
{
    for (CModelFrame* frame : frames)
        if (frame->getName() == name) return frame;
    return nullptr;
}

}  // namespace Vaskel
