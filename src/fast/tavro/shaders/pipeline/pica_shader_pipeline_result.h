#pragma once

// The program texts a native draw's pipeline is built from, canonical or instrumented, as the pipeline
// cache keeps them.

#include <cstdint>
#include <string>

#include "fast/tavro/shaders/pipeline/pica_fragment_instrumentation_builder.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace Fast::Tavro {

enum class PicaShaderDomain : std::uint8_t {
    Canonical = 0,
    Instrumented = 1,
};

struct PicaShaderPipelineResult {
    std::string vertex_source;
    std::uint64_t vertex_shader_identity = 0;
    Renderer3ds::PicaShaderSourceIdentity vertex_source_identity;
    std::string fragment_source;
    std::uint64_t fragment_shader_identity = 0;
    Renderer3ds::PicaShaderSourceIdentity fragment_source_identity;
    PicaShaderDomain domain = PicaShaderDomain::Canonical;
    std::uint32_t requested_features = 0;  // PicaShaderInstrumentationFeature bits
    std::uint32_t applied_features = 0;
    std::uint8_t toon_classification = 1;
    std::uint8_t toon_application = 0;
    std::uint8_t vertex_temporal_outputs = 0;
    std::uint8_t vertex_surface_outputs = 0;
    std::uint8_t direct_temporal_vertex_program = 0;  // from typed hooks, not text analysis
    Renderer3ds::PicaShaderHookLayout fragment_hooks;
    std::uint8_t typed_fragment_hooks = 0;
    PicaFragmentBuilderOutcome fragment_outcome;
    std::uint8_t direct_fragment_hooks = 0;
};

}  // namespace Fast::Tavro
