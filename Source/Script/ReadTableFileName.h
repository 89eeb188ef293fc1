#pragma once
// readTableFileName: reads the "file_name" key of a script table, the way
// the engine's table-driven readers take file names.
#include <string>

#include "Script/SquirrelObject.h"

namespace Vaskel::Squirrel {

// 1 when table is a table whose "file_name" (looked up with delegation)
// holds a string, copied to out; 0, with out unchanged, otherwise.
int readTableFileName(const SquirrelObject& table, std::string& out);

}  // namespace Vaskel::Squirrel
