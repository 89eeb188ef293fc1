/*
 * Entry points that guard a whole save or load of the root table. Each refuses to start without a
 * stream or a machine, or while the table is busy, then runs one writer or reader and empties the
 * table's object lists.
 */
#include "Script/StateFileGlobals.h"

#include "Script/CStateFileReader.h"
#include "Script/CStateFileWriter.h"
#include "Script/ScriptBinding.h"

namespace Vaskel::Squirrel {

void CreateReferenceTable(CReferenceTable& table, const SquirrelObject& orderFunction,
                          const SquirrelObject& exclusions)
{
    table.createReferenceTable(orderFunction, exclusions);
}

void ClearReferenceTable(CReferenceTable& table)
{
    table.clearReferenceTable();
}

int SerializeRootTable(CReferenceTable& table, IStateStream* stream, const SquirrelObject& infoFunction,
                       const SquirrelObject& extraFunction, const SquirrelObject&)
{
    if (!stream || table.isBusy() || !BindingVm()) return -1;
    // Declared before the writer, so it is destroyed last, after the lists below are emptied.
    CReferenceTable::BusyScope busy(table);
    CStateFileWriter writer(*stream, table, infoFunction, extraFunction);
    int result = writer.writeRootTable();
    while (table.topObjectList()) table.popObjectList();
    return result;
}

int DeserializeRootTable(CReferenceTable& table, IStateStream* stream, const SquirrelObject& infoFunction,
                         const SquirrelObject& extraFunction, const SquirrelObject& recoveryFunction)
{
    if (!stream || table.isBusy() || !BindingVm()) return -2;
    CReferenceTable::BusyScope busy(table);
    CStateFileReader reader(*stream, table, infoFunction, extraFunction, recoveryFunction);
    // The result is held while the remaining lists are popped, so they are emptied after a failed
    // load too.
    int result = reader.readRootTable();
    while (table.topObjectList()) table.popObjectList();
    return result;
}

}  // namespace Vaskel::Squirrel
