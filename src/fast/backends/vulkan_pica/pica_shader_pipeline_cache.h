#pragma once

// Which program texts each native draw's pipeline is built from: the canonical pair the generators
// produced (audited once per distinct pair), or an instrumented variant that also writes what the
// enabled effects need. Variants live until the settings revision given to BeginFrame changes.
// Render thread only.

#include <cstdint>
#include <memory>

#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/pipeline/pica_fragment_instrumentation_builder.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_request.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"

namespace Fast::Tavro {

struct PicaShaderPipelineCacheStats {
    std::uint64_t canonical_entries = 0;
    std::uint64_t instrumented_entries = 0;
    std::uint64_t output_audits = 0;
    std::uint64_t output_contract_rejects = 0;
    std::uint64_t compatibility_analyses = 0;
    std::uint64_t typed_instrumentation_contract_rejects = 0;
};

class PicaShaderPipelineCache {
public:
    // By default the instrumented fragment variant builder; an empty builder leaves instrumented
    // results with only the vertex variant.
    explicit PicaShaderPipelineCache(PicaFragmentInstrumentationBuilder fragmentBuilder = BuildPicaFragmentInstrumentation);
    ~PicaShaderPipelineCache();
    PicaShaderPipelineCache(PicaShaderPipelineCache&&) noexcept;
    PicaShaderPipelineCache& operator=(PicaShaderPipelineCache&&) noexcept;
    PicaShaderPipelineCache(const PicaShaderPipelineCache&) = delete;
    PicaShaderPipelineCache& operator=(const PicaShaderPipelineCache&) = delete;

    // The backend passes the settings revision: a new one drops every instrumented result.
    void BeginFrame(std::uint64_t frameId);

    // Throws std::logic_error when the pair or the request is refused. Canonical results stay valid for
    // the cache's life, instrumented ones until BeginFrame receives another identity.
    const PicaShaderPipelineResult& Resolve(const PicaShaderPipelineRequest& request, const EffectsSettings& effects,
                                            bool* cacheHit = nullptr);

    PicaShaderPipelineCacheStats Stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
