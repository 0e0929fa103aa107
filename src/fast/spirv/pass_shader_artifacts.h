#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "fast/spirv/shaderc_compiler.h"
#include "fast/spirv/spirv_stage.h"
#include "tavro_native/pica/records/pass_shader_artifact.h"

namespace Fast::Renderer {

// Variant numbers of the pass-shader tables.
inline constexpr std::uint32_t kCompatibilityShaderVariant = 1;
inline constexpr std::uint32_t kRenderPassShaderVariant = 2;

// The built-in pass pack's artifacts. No pass pack is embedded in this build, so the table is empty.
std::span<const PassShaderArtifact> BuiltinPassArtifacts();

// SPIR-V of the first artifact with the variant and stage, the byte-identical source, and the same
// defines in the same order, whose words look like a SPIR-V module; empty when none matches.
std::span<const std::uint32_t> FindPassShaderArtifact(std::span<const PassShaderArtifact> artifacts,
                                                      std::string_view source, SpirvStage stage,
                                                      const ShaderDefines& defines, std::uint32_t variant);

// FindPassShaderArtifact over the built-in pass pack.
std::span<const std::uint32_t> FindBuiltinPassShaderSpirv(std::string_view glsl, SpirvStage stage,
                                                          const ShaderDefines& defines, std::uint32_t variant);

}  // namespace Fast::Renderer
