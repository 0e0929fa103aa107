/*
 * Turns the pass-shader entries of a SPIR-V pack into lookup records and finds the precompiled
 * words for a source, stage, define list and variant. The built-in table is filled on the first
 * lookup, and each lookup scans its table in order. Results are views, so they last only as long
 * as the data behind the table.
 */
#include "fast/spirv/pass_shader_artifacts.h"

#include <algorithm>

#include "fast/spirv/builtin_pass_pack.h"
#include "fast/spirv/spirv_words.h"

namespace Fast::Renderer {
namespace {

// The four-iterator std::equal also compares lengths, so a list does not match a longer one it
// prefixes: A=1 against A=1, B=2 gives false.
bool SameDefines(std::span<const std::pair<std::string_view, std::string_view>> stored,
                 const ShaderDefines& requested) {
    return std::equal(
        stored.begin(), stored.end(), requested.begin(), requested.end(),
        [](const auto& left, const auto& right) { return left.first == right.first && left.second == right.second; });
}

}  // namespace

std::vector<PassShaderArtifact> PassShaderArtifactsFromPack(std::span<const SpirvPackEntry> entries) {
    std::vector<PassShaderArtifact> artifacts;
    for (const SpirvPackEntry& entry : entries) {
        if (entry.kind == kSpirvPackPassShaderKind) {
            artifacts.push_back({entry.stage, entry.source, entry.defines, entry.words, entry.variant});
        }
    }
    return artifacts;
}

std::span<const PassShaderArtifact> BuiltinPassArtifacts() {
    // The order of these two statics matters: the artifacts view the entries, so the entries must
    // be built first and, as statics die in reverse order, destroyed last.
    static const std::vector<SpirvPackEntry> entries = ReadSpirvPack(BuiltinPassPack(), nullptr);
    static const std::vector<PassShaderArtifact> artifacts = PassShaderArtifactsFromPack(entries);
    return artifacts;
}

std::span<const std::uint32_t> FindPassShaderArtifact(std::span<const PassShaderArtifact> artifacts,
                                                      std::string_view source, SpirvStage stage,
                                                      const ShaderDefines& defines, std::uint32_t variant) {
    for (const PassShaderArtifact& artifact : artifacts) {
        // The integer checks come first, so texts are compared only for candidates. A match whose
        // words fail the module check is passed over and the scan goes on to later duplicates.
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
