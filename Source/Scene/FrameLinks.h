#pragma once
// Linking a frame under another object of its task by that object's name,
// as the script classes of 3D nodes, line ends, models and particles do.
// The frame hangs under the engine object of the object the task finds;
// under the fallback when the name is empty, nothing has it, or hanging
// there would close a loop in the frame tree (the found object is the frame
// itself or lies below it). A found object without an engine object leaves
// the frame without a parent.
#include <string>

namespace Vaskel {

class CFrame;
class CTask;

// The parent the frame takes (possibly null), after taking it.
CFrame* linkFrameByName(CFrame& frame, const CTask* task, const std::string& name, CFrame* fallback);

}  // namespace Vaskel
