#pragma once

#include <array>
#include <optional>
#include <string>

#include "tavro_native/texturepack/pica_pbr_material_parameters.h"

namespace Fast::Tavro {

// The ".material.json" text of a material: keys in byte order, two-space indentation, one final
// line feed, every float as the shortest text of its exact double. `textures` are the maps'
// references relative to the descriptor, in the order normal, orm, emissive, height, base colour;
// no value writes null. The same input always gives the same text.
std::string BuildMaterialDescriptorText(const Renderer3ds::PicaPbrMaterialParameters& parameters,
                                        const std::array<std::optional<std::string>, 5>& textures);

// The shortest text that reads back to the double, with ".0" on whole numbers.
std::string FormatDescriptorNumber(double value);

}  // namespace Fast::Tavro
