#pragma once
// readSplitActionTable: reads a script table describing one stage of a split
// action into an SSplitActionDesc; shared by the script classes over an
// engine sprite.
//
// Stage keys: "time" (ms, stored in seconds), "seed" (an integer; without it
// the core's system time at the call), "regist" and "ang_regist" (drags),
// and the generator blocks "delay" (scalar), "vel", "acc", "ang_vel",
// "ang_acc" (vectors). A block key that is present enables its generator;
// only a table value gives it its defaults and keys. Keys of the wrong type
// are skipped, numbers outside the float range saturate, and NaN reads as 0.
#include "Script/SquirrelObject.h"
#include "Sprite/SSplitActionDesc.h"

namespace Vaskel::Squirrel {

// 0 with desc filled when value is a table; -1 (desc untouched) otherwise.
int readSplitActionTable(const SquirrelObject& value, SSplitActionDesc& desc);

}  // namespace Vaskel::Squirrel
