#pragma once

#include <cstdint>
#include <string>

#include "tavro_native/pica/shader_state/pica_fragment_lighting_layout.h"
#include "tavro_native/pica/shader_state/tavro_pica_shader_build_modes.h"

namespace TavroNativeGame {

struct TavroPicaDrawPacket;

// Fragment-lighting queries of a draw packet; each decodes the packet's lighting registers.
bool TavroPicaFragmentLightingEnabled(const TavroPicaDrawPacket& packet);
bool TavroPicaFragmentLightingUsesLuts(const TavroPicaDrawPacket& packet);
// Refuses invalid bump and environment settings, and a live draw whose tables are needed but absent.
bool TavroPicaFragmentLightingConfigurationSupported(const TavroPicaDrawPacket& packet, std::string* error,
                                                     TavroPicaShaderBuildPurpose purpose);
std::uint64_t ComputeTavroPicaFragmentLightingStructuralKey(const TavroPicaDrawPacket& packet);
// Always schema version 1; with lighting off every other member keeps its default.
Fast::Renderer3ds::PicaFragmentLightingLayout BuildTavroPicaFragmentLightingLayout(const TavroPicaDrawPacket& packet);

}  // namespace TavroNativeGame
