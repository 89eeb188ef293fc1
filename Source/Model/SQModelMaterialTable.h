#pragma once
// The material table scripts hand to SQModel::setMaterialTable: one table
// that sets a material's visibility, render state, textures and samplers,
// then its pixel-shader constants. Steps run in that order; a step whose
// keys are missing is skipped, an array element of the wrong shape is
// skipped alone.
//
//   "visible"                                    int or bool (non-zero shows)
//   "blend_mode", "lighting", "cull_mode", "shadow_attribute"   ints
//   "texture"      [{"slot": int, "file_name": string}, ...]
//   "sampler"      [{"slot": int, "filter": int, "address": int}, ...]
//   "param_pixel"  [{"b": buffer, "r": register, "offset": int,
//                    "float4".."float1" or "int4".."int1": [numbers]}, ...]
#include <string>

#include "Script/SquirrelObject.h"

namespace Vaskel {

class CModel;

struct SMaterialAddress {
    std::string sourceName;
    std::string meshName;
    std::string materialName;
};

// Applies table to the addressed material of model: 0, or -1 (nothing
// done) when table is not a table.
int applyMaterialTable(CModel& model, const SMaterialAddress& address, const Squirrel::SquirrelObject& table);

}  // namespace Vaskel
