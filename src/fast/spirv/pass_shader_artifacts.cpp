#include "fast/spirv/pass_shader_artifacts.h"

#include <algorithm>

#include "fast/spirv/spirv_words.h"

namespace Fast::Renderer {
namespace {

bool SameDefines(std::span<const std::pair<std::string_view, std::string_view>> stored,
                 const ShaderDefines& requested) {
    return std::equal(
        stored.begin(), stored.end(), requested.begin(), requested.end(),
        [](const auto& left, const auto& right) { return left.first == right.first && left.second == right.second; });
}

}  // namespace

std::span<const PassShaderArtifact> BuiltinPassArtifacts() { return {}; }

std::span<const std::uint32_t> FindPassShaderArtifact(std::span<const PassShaderArtifact> artifacts,
                                                      std::string_view source, SpirvStage stage,
                                                      const ShaderDefines& defines, std::uint32_t variant) {
    for (const PassShaderArtifact& artifact : artifacts) {
        if (artifact.variant == variant && artifact.stage == static_cast<std::uint32_t>(stage) &&
            artifact.source == source && SameDefines(artifact.defines, defines) &&
            LooksLikeSpirvModule(artifact.spirv)) {
            return artifact.spirv;
        }
    }
    return {};
}

std::span<const std::uint32_t> FindBuiltinPassShaderSpirv(std::string_view glsl, SpirvStage stage,
                                                          const ShaderDefines& defines, std::uint32_t variant) {
    return FindPassShaderArtifact(BuiltinPassArtifacts(), glsl, stage, defines, variant);
}

}  // namespace Fast::Renderer
