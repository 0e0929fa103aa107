#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fast/spirv/shaderc_compiler.h"
#include "fast/spirv/spirv_pack.h"
#include "fast/spirv/spirv_stage.h"
#include "tavro_native/pica/records/pass_shader_artifact.h"

namespace Fast::Renderer {

// Variant numbers of the pass-shader tables.
inline constexpr std::uint32_t kCompatibilityShaderVariant = 1;
inline constexpr std::uint32_t kRenderPassShaderVariant = 2;

// The pass-shader (kind 2) entries in pack order, viewing the entries' texts, define lists and words:
// `entries` must outlive the result. Other kinds are skipped; nothing is validated.
std::vector<PassShaderArtifact> PassShaderArtifactsFromPack(std::span<const SpirvPackEntry> entries);

// The artifacts of the pass pack embedded in this library, parsed once on first use and kept until
// exit. A pack that does not parse gives an empty table.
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
