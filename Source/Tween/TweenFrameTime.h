#pragma once
// The frame timing that every tween advances by: the middleware millisecond
// clock and the application's frame step (frames at 60 per second) and
// elapsed milliseconds of the current frame, as the main loop's timing update
// set them. Without a running application the clock reads 0 and both timing
// values are 0, so nothing advances.
#include <cstdint>

namespace Vaskel::TweenFrameTime {

uint32_t readClock();
float frameStep();
float elapsedMs();

}  // namespace Vaskel::TweenFrameTime
