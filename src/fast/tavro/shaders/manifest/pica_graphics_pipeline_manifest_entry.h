#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_blend_state.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_stencil_state.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_vertex_attribute.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_vertex_binding.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_output_layout.h"

namespace Fast::Tavro {

// Everything needed to rebuild one native PICA graphics pipeline without a draw, plus how often and
// under which canonical ids and settings revisions it was seen. Codes are the draw's PICA encodings;
// converting them to Vulkan values is the pipeline builder's business.
struct PicaGraphicsPipelineManifestEntry {
    std::uint32_t schema_version = 2;
    std::uint32_t descriptor_schema_version = 0;
    std::uint8_t domain = 0;  // 0 outside the scene domain (not instrumented), 1 scene domain
    std::uint64_t vertex_shader_key = 0;
    std::uint64_t fragment_shader_key = 0;
    PicaAotShaderSourceIdentity vertex_source;
    PicaAotShaderSourceIdentity fragment_source;
    PicaAotShaderSourceIdentity nri_fragment_source;  // meaningful only with nri_fragment_available
    bool nri_fragment_available = false;
    std::uint32_t requested_instrumentation_features = 0;
    std::uint32_t applied_instrumentation_features = 0;
    std::uint8_t attachment_requirements_key = 0;
    std::uint8_t sample_count = 1;
    bool writes_reactive_mask = false;
    bool outline_occlusion_only = false;
    std::uint8_t topology = 0;
    std::uint8_t cull_mode = 0;
    bool framebuffer_flipped = false;
    std::vector<PicaGraphicsPipelineVertexBinding> vertex_bindings;
    std::vector<PicaGraphicsPipelineVertexAttribute> vertex_attributes;
    std::uint8_t color_write_mask = 0;
    std::uint8_t fragment_operation_mode = 0;
    std::uint8_t logic_operation = 3;
    PicaGraphicsPipelineBlendState blend;
    bool alpha_test_enabled = false;
    bool depth_test_enabled = false;
    bool depth_write_enabled = false;
    std::uint8_t depth_compare = 1;
    PicaGraphicsPipelineStencilState stencil;
    PicaFragmentInstrumentationOutputLayout shader_outputs;
    // Statistics: never part of the identity or of equivalence.
    std::uint64_t observation_count = 0;
    std::set<std::uint64_t> canonical_pipeline_ids;
    std::set<std::uint64_t> settings_revisions;

    bool Valid() const;
    // The key under which manifests and inventories store the entry. Stored in files, so it never
    // changes: optional flags add a byte only when set.
    std::uint64_t StructuralId() const;
    // Equal in every field but the statistics.
    bool StructurallyEquivalent(const PicaGraphicsPipelineManifestEntry& other) const;
    // `features`: the current shader profile's feature bits; `faithful`: unenhanced rendering is asked
    // for, so no instrumented entry may be prewarmed.
    bool MatchesPrewarmProfile(std::uint32_t features, bool faithful) const;
};

// Folds the statistics of an equivalent entry into `into`: counts add (saturating), sets unite.
void MergePicaGraphicsPipelineObservations(PicaGraphicsPipelineManifestEntry& into,
                                           const PicaGraphicsPipelineManifestEntry& from);

}  // namespace Fast::Tavro
