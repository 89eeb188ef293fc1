/*
 * Copies a script table's file name into a C++ string, checking table, key and value type in turn
 * before touching the output.
 */
#include "Script/ReadTableFileName.h"

namespace Vaskel::Squirrel {

int readTableFileName(const SquirrelObject& table, std::string& out)
{
    if (table.GetType() != OT_TABLE || !table.Exists("file_name")) return 0;
    const SquirrelObject value = table.GetValue("file_name");
    if (value.GetType() != OT_STRING) return 0;
    HSQOBJECT handle = value.GetObjectHandle();
    out = sq_objtostring(&handle);
    return 1;
}

}  // namespace Vaskel::Squirrel
