/*
 * Parses embedded SPIR-V packs into cached artifact tables and looks up fragment programs in them
 * by source identity and descriptor form. Each table accessor holds two function-local statics,
 * the pack entries and the artifacts made from them, so the first caller pays for parsing and
 * concurrent callers wait for it. Lookup walks the tables it is given in order and returns a view
 * of the words, not a copy.
 */
#include "fast/tavro/shaders/stores/pica_fragment_artifact_tables.h"

#include <array>

#include "fast/spirv/pass_shader_artifacts.h"
#include "fast/spirv/spirv_words.h"
#include "fast/tavro/shaders/stores/embedded_spirv_packs.h"

namespace Fast::Renderer3ds {

std::vector<PicaFragmentArtifact> PicaFragmentArtifactsFromPack(
    std::span<const Fast::Renderer::SpirvPackEntry> entries) {
    std::vector<PicaFragmentArtifact> artifacts;
    for (const Fast::Renderer::SpirvPackEntry& entry : entries) {
        if (entry.kind == Fast::Renderer::kSpirvPackFragmentProgramKind) {
            // The mask reduces the flags to a plain yes or no, so other bits set beside it have no
            // effect on the form.
            artifacts.push_back({entry.hashA, entry.hashB, entry.sourceLength,
                                 (entry.flags & Fast::Renderer::kSpirvPackRenderInterfaceFlag) != 0, entry.words});
        }
    }
    return artifacts;
}

std::span<const PicaFragmentArtifact> NativeFragmentArtifacts() {
    // Must be static and declared ahead of the artifacts: those view the entries' words, and
    // statics are destroyed in reverse order, so the entries go last.
    static const std::vector<Fast::Renderer::SpirvPackEntry> entries =
        Fast::Renderer::ReadSpirvPack(NativeFragmentPack(), nullptr);
    static const std::vector<PicaFragmentArtifact> artifacts = PicaFragmentArtifactsFromPack(entries);
    return artifacts;
}

}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

using Fast::Renderer3ds::PicaFragmentArtifact;
using Fast::Renderer3ds::PicaFragmentArtifactsFromPack;

std::span<const PicaFragmentArtifact> UberFragmentArtifacts() {
    static const std::vector<Fast::Renderer::SpirvPackEntry> entries =
        Fast::Renderer::ReadSpirvPack(UberFragmentPack(), nullptr);
    static const std::vector<PicaFragmentArtifact> artifacts = PicaFragmentArtifactsFromPack(entries);
    return artifacts;
}

std::span<const PicaFragmentArtifact> TemporalFragmentArtifacts() {
    static const std::vector<Fast::Renderer::SpirvPackEntry> entries =
        Fast::Renderer::ReadSpirvPack(TemporalFragmentPack(), nullptr);
    static const std::vector<PicaFragmentArtifact> artifacts = PicaFragmentArtifactsFromPack(entries);
    return artifacts;
}

std::span<const PicaFragmentArtifact> ToonFragmentArtifacts() {
    static const std::vector<Fast::Renderer::SpirvPackEntry> entries =
        Fast::Renderer::ReadSpirvPack(ToonFragmentPack(), nullptr);
    static const std::vector<PicaFragmentArtifact> artifacts = PicaFragmentArtifactsFromPack(entries);
    return artifacts;
}

std::span<const Fast::Renderer::PassShaderArtifact> CasterFragmentArtifacts() {
    static const std::vector<Fast::Renderer::SpirvPackEntry> entries =
        Fast::Renderer::ReadSpirvPack(CasterFragmentPack(), nullptr);
    // Caster entries go through the pass-artifact converter and give another type, so they cannot
    // join the tables FindPicaFragmentSpirv takes.
    static const std::vector<Fast::Renderer::PassShaderArtifact> artifacts =
        Fast::Renderer::PassShaderArtifactsFromPack(entries);
    return artifacts;
}

std::span<const std::uint32_t> FindPicaFragmentSpirv(std::span<const PicaFragmentArtifactTable> tables,
                                                     const Fast::Renderer3ds::PicaShaderSourceIdentity& identity,
                                                     bool renderInterfaceForm) {
    // Tables are not validated when built, so a zeroed artifact could otherwise equal an unset
    // identity.
    if (identity.hash_a == 0 || identity.hash_b == 0 || identity.source_length == 0) {
        return {};
    }
    for (const PicaFragmentArtifactTable& table : tables) {
        for (const PicaFragmentArtifact& artifact : table) {
            // An artifact that matches but fails the module test does not end the search, so a
            // later one can still supply the program. One in the other form is passed over the
            // same way.
            if (artifact.renderInterfaceForm == renderInterfaceForm && artifact.primaryHash == identity.hash_a &&
                artifact.secondaryHash == identity.hash_b && artifact.sourceLength == identity.source_length &&
                Fast::Renderer::LooksLikeSpirvModule(artifact.spirv)) {
                return artifact.spirv;
            }
        }
    }
    return {};
}

std::span<const std::uint32_t> FindPicaBuiltInFragmentSpirv(const Fast::Renderer3ds::PicaShaderSourceIdentity& identity,
                                                            bool renderInterfaceForm) {
    // Order matters if tables share an identity: native wins over temporal, and temporal over
    // toon. The array is local, but the result outlives it because the tables themselves are kept
    // in statics.
    const std::array<PicaFragmentArtifactTable, 3> tables = {Fast::Renderer3ds::NativeFragmentArtifacts(),
                                                             TemporalFragmentArtifacts(), ToonFragmentArtifacts()};
    return FindPicaFragmentSpirv(tables, identity, renderInterfaceForm);
}

}  // namespace Fast::Tavro
