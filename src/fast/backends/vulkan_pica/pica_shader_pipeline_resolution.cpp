/*
 * Resolves a draw's shader request through the pipeline cache and hands the same request, with the
 * chosen result, to the variant recorder. The shorter overload supplies the effects from the
 * settings document and forwards, so both forms share one path. The returned reference comes
 * straight from the cache, so the cache's rules govern how long it may be held.
 */
#include "fast/backends/vulkan_pica/pica_shader_pipeline_resolution.h"

namespace Fast::Tavro {

const PicaShaderPipelineResult& ResolvePicaShaderPipeline(PicaShaderPipelineCache& cache,
                                                          PicaVariantRequestRecorder& recorder,
                                                          std::uint64_t pipelineId,
                                                          const PicaShaderPipelineRequest& request,
                                                          const GraphicsSettings& settings, std::uint64_t revision,
                                                          bool* cacheHit) {
    return ResolvePicaShaderPipeline(cache, recorder, pipelineId, request, settings.Effects, settings, revision,
                                     cacheHit);
}

const PicaShaderPipelineResult& ResolvePicaShaderPipeline(PicaShaderPipelineCache& cache,
                                                          PicaVariantRequestRecorder& recorder,
                                                          std::uint64_t pipelineId,
                                                          const PicaShaderPipelineRequest& request,
                                                          const EffectsSettings& effects,
                                                          const GraphicsSettings& settings, std::uint64_t revision,
                                                          bool* cacheHit) {
    const PicaShaderPipelineResult& result = cache.Resolve(request, effects, cacheHit);
    // Receives the effects as well as the document, since the caller may have resolved under
    // effects other than settings.Effects.
    recorder.Observe(pipelineId, request, effects, settings, revision, result);
    return result;
}

}  // namespace Fast::Tavro
