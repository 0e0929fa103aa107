#pragma once

#include <string>

#include "tavro_native/texturepack/pica_pbr_material_parameters.h"

namespace Fast::Tavro {

// Empty when every field of the record is legal, otherwise the message of the first failed check.
// The editor runs it before previewing and before saving.
std::string ValidateMaterialParameters(const Renderer3ds::PicaPbrMaterialParameters& parameters);

}  // namespace Fast::Tavro
