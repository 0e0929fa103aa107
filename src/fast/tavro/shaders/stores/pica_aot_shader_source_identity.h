#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace Fast::Tavro {

// The renderer's identity under the pack's name: one algorithm, one record.
using PicaAotShaderSourceIdentity = Fast::Renderer3ds::PicaShaderSourceIdentity;

PicaAotShaderSourceIdentity IdentifyPicaAotShaderSource(std::string_view text);

// "0x" and 16 lower-case hexadecimal digits.
std::string FormatPicaAotShaderId(std::uint64_t id);

}  // namespace Fast::Tavro
