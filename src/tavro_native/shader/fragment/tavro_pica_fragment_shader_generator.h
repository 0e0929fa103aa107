#pragma once

#include <string>

#include "tavro_native/pica/shader_state/tavro_pica_shader_build_modes.h"
#include "tavro_native/shader/fragment/tavro_pica_generated_fragment_shader.h"

namespace TavroNativeGame {

struct TavroPicaDrawPacket;
struct TavroPicaDecodedDrawState;

// Hook-layout feature bits the generator sets.
inline constexpr std::uint32_t kPicaFragmentFlagsAlways = 0x0743;
inline constexpr std::uint32_t kPicaFragmentFlagLightingEnabled = 0x1000;
// Qualify the extension point: lighting on or off there.
inline constexpr std::uint32_t kPicaFragmentFlagExtensionPointLit = 0x0080;
inline constexpr std::uint32_t kPicaFragmentFlagLightingDisabled = 0x2000;
inline constexpr std::uint32_t kPicaFragmentFlagPrimaryColorUsed = 0x0800;
inline constexpr std::uint32_t kPicaFragmentFlagSecondaryColorUsed = 0x4000;
inline constexpr std::uint32_t kPicaFragmentFlagFog = 0x8000;

// The GLSL 450 fragment program of one draw with its key, identity, hook layout and (live draws)
// uniform snapshot. `result` is reset first; a refusal returns false with the message in `error`
// (when not null) and leaves the key 0 and the text empty. Pure: equal inputs give identical text.
bool GenerateTavroPicaFragmentShader(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded_state,
                                     TavroPicaGeneratedFragmentShader& result, std::string* error,
                                     TavroPicaShaderBuildPurpose purpose, TavroPicaTevMode tev_mode);

// One of the four parametric base programs, from registers alone.
bool GenerateTavroPicaParametricBaseFragmentShader(bool lighting, bool shadow_texture0,
                                                   TavroPicaGeneratedFragmentShader& result, std::string* error);

}  // namespace TavroNativeGame
