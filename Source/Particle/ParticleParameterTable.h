#pragma once
// The script-table form of particle definitions: a nested table with one key
// per field of the parameter record (ParticleFields.h) and, for a whole
// definition, "texture_filename_list" with the texture names.
#include "Particle/SParticleDefinition.h"
#include "Script/SquirrelObject.h"

namespace Vaskel {

// A new table holding every key of the record with its value.
Squirrel::SquirrelObject writeParticleParameters(const SParticleParameter& record);
// writeParticleParameters plus "texture_filename_list", an array of the names in order.
Squirrel::SquirrelObject makeParticleParameterTable(const SParticleDefinition& definition);

// Reads the keys a table holds into record; keys it lacks keep their
// values. Integer keys take booleans as 0/1 and truncate floats; float keys
// take integers; other types give 0. A text is kept only when it is shorter
// than its field, else the field is left empty. 0, or -1 (nothing read) when
// value is not a table.
int readParticleParameters(const Squirrel::SquirrelObject& value, SParticleParameter& record);
// readParticleParameters, then the texture names from "texture_filename_list"
// (a table, array or class; elements that are not strings are skipped).
// 0, or -1 (nothing touched) when value is not a table.
int readParticleParameterTable(const Squirrel::SquirrelObject& value, SParticleDefinition& definition);

}  // namespace Vaskel
