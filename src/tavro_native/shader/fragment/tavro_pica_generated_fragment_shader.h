#pragma once

#include <cstdint>
#include <string>

#include "tavro_native/shader/fragment/tavro_pica_fragment_uniform_state.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace TavroNativeGame {

// One generated fragment program with what its consumers need: the key it is cached by, the identity
// its SPIR-V is looked up by, the splice layout for the variant builders and the uniform snapshot.
// A default value is no program.
struct TavroPicaGeneratedFragmentShader {
    std::uint64_t state_key = 0;
    std::string source;
    Fast::Renderer3ds::PicaShaderSourceIdentity source_identity{};
    Fast::Renderer3ds::PicaShaderHookLayout hook_layout{};
    TavroPicaFragmentUniformState uniform_state{};  // live draws only, zero otherwise
};

}  // namespace TavroNativeGame
