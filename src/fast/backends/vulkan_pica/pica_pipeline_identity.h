#pragma once

// The pipeline identity: the canonical bytes of every input that shapes a graphics pipeline, so that two
// draws share a pipeline exactly when their identities are equal. An in-memory key, never stored.

#include <cstdint>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_description.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"

namespace Fast::Renderer3ds {

struct PicaDrawView;

// The programs of a pipeline, by the identities of their texts (or, in the bridge, of their SPIR-V).
struct PicaPipelineProgramIdentity {
    Tavro::PicaAotShaderSourceIdentity vertex_source;
    Tavro::PicaAotShaderSourceIdentity fragment_source;
    Tavro::PicaAotShaderSourceIdentity nri_fragment_source;  // meaningful only when available
    bool nri_fragment_available = false;

    // Both programs have a size, and so has the render-interface form when it is announced.
    bool Valid() const;
};

// Little-endian u32 and u64 fields, bools as u32 0 or 1. Left out, so that pipelines differing only there
// are shared: the SPIR-V itself, vertex data, textures and uniforms, the dynamic viewport, scissor and
// blend constants, the depth compare when depth testing is off, both stencil states when stencil testing
// is off, the logic operation when it is off, and the blend factors and operations of an attachment whose
// blending is off. Only the fixed-function part of `state` is read; the vertex layout comes from
// `layout`: a PicaDrawView's bindings and attributes, or NriPicaPipelineIdentity::Layout.
// Throws std::invalid_argument for an invalid program identity or more than 8 colour targets.
template <typename VertexLayout>
std::vector<std::uint8_t> BuildPicaPipelineIdentity(const PicaPipelineProgramIdentity& programs,
                                                    const VertexLayout& layout, const NriPicaGraphicsPipelineDesc& state,
                                                    bool dynamicRendering);

}  // namespace Fast::Renderer3ds
