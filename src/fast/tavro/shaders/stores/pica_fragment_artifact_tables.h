#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fast/spirv/pica_fragment_artifact.h"
#include "fast/spirv/spirv_pack.h"
#include "tavro_native/pica/records/pass_shader_artifact.h"
#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace Fast::Renderer3ds {

// The generated-program (kind 1) entries in pack order, viewing the entries' words; other kinds are
// skipped and nothing is validated. `entries` must outlive the result.
std::vector<PicaFragmentArtifact> PicaFragmentArtifactsFromPack(
    std::span<const Fast::Renderer::SpirvPackEntry> entries);

// Canonical native fragment programs, plain and render-interface form.
std::span<const PicaFragmentArtifact> NativeFragmentArtifacts();

}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

// The built-in tables, each parsed from its embedded pack once on first use and kept until exit.
// A pack that does not parse gives an empty table.
std::span<const Fast::Renderer3ds::PicaFragmentArtifact> UberFragmentArtifacts();
std::span<const Fast::Renderer3ds::PicaFragmentArtifact> TemporalFragmentArtifacts();
std::span<const Fast::Renderer3ds::PicaFragmentArtifact> ToonFragmentArtifacts();
std::span<const Fast::Renderer::PassShaderArtifact> CasterFragmentArtifacts();

using PicaFragmentArtifactTable = std::span<const Fast::Renderer3ds::PicaFragmentArtifact>;

// The SPIR-V of the first artifact over `tables` in order, each in pack order, with the identity and
// the form asked for whose words look like a module; empty for an identity with a zero field.
std::span<const std::uint32_t> FindPicaFragmentSpirv(std::span<const PicaFragmentArtifactTable> tables,
                                                     const Fast::Renderer3ds::PicaShaderSourceIdentity& identity,
                                                     bool renderInterfaceForm);

// FindPicaFragmentSpirv over the native, temporal and toon tables (uber and caster are never searched).
std::span<const std::uint32_t> FindPicaBuiltInFragmentSpirv(const Fast::Renderer3ds::PicaShaderSourceIdentity& identity,
                                                            bool renderInterfaceForm);

}  // namespace Fast::Tavro
