#pragma once
// readTableInt: reads an integer key of a script table the way the engine's
// table-driven readers do.
#include "Script/SquirrelObject.h"

namespace Vaskel::Squirrel {

// 1 when table is a table holding key (looked up with delegation), with the
// value in out: a boolean as 0 or 1, an integer unchanged, a float truncated
// toward zero and kept inside the int range (NaN gives 0), any other type 0.
// 0, with out unchanged, when table is not a table or lacks the key.
int readTableInt(const SquirrelObject& table, const char* key, int& out);

// The conversion of readTableInt for a value already looked up.
int tableIntOf(const SquirrelObject& value);

}  // namespace Vaskel::Squirrel
