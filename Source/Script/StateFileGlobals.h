#pragma once
// The script-visible operations of the state file. The host registers them
// as script globals and passes the stream of the named file object (null
// when there is no such open file) and its reference table.
#include "Script/CReferenceTable.h"
#include "Script/IStateStream.h"
#include "Script/SquirrelObject.h"

namespace Vaskel::Squirrel {

void CreateReferenceTable(CReferenceTable& table, const SquirrelObject& orderFunction,
                          const SquirrelObject& exclusions);
void ClearReferenceTable(CReferenceTable& table);
// 0 on success, -1 on failure (also when called from inside a save or load).
int SerializeRootTable(CReferenceTable& table, IStateStream* stream, const SquirrelObject& infoFunction,
                       const SquirrelObject& extraFunction, const SquirrelObject& recoveryFunction);
// 0 on success, -1 when an info entry fails, -2 on other failures (also when
// called from inside a save or load), or the recovery function's minimum.
int DeserializeRootTable(CReferenceTable& table, IStateStream* stream, const SquirrelObject& infoFunction,
                         const SquirrelObject& extraFunction, const SquirrelObject& recoveryFunction);

}  // namespace Vaskel::Squirrel
