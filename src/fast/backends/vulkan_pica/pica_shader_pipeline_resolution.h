#pragma once

// The draw path's shader resolution step: the pipeline cache resolves the draw's request, and the
// variant recorder observes the request with what the cache chose (nothing while it is closed).
// Render thread only.

#include <cstdint>

#include "fast/backends/vulkan_pica/pica_shader_pipeline_cache.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/shaders/recording/pica_variant_request_recorder.h"

namespace Fast::Tavro {

// `settings` and `revision` are the frame's settings snapshot; its effects govern the resolution.
// Throws what Resolve throws, recording nothing then.
const PicaShaderPipelineResult& ResolvePicaShaderPipeline(PicaShaderPipelineCache& cache,
                                                          PicaVariantRequestRecorder& recorder,
                                                          std::uint64_t pipelineId,
                                                          const PicaShaderPipelineRequest& request,
                                                          const GraphicsSettings& settings, std::uint64_t revision,
                                                          bool* cacheHit = nullptr);

// As above with the effects the request is resolved under given apart from the settings document (a
// draw whose effects are off is resolved under every effect off, yet recorded with the frame's document).
const PicaShaderPipelineResult& ResolvePicaShaderPipeline(PicaShaderPipelineCache& cache,
                                                          PicaVariantRequestRecorder& recorder,
                                                          std::uint64_t pipelineId,
                                                          const PicaShaderPipelineRequest& request,
                                                          const EffectsSettings& effects,
                                                          const GraphicsSettings& settings, std::uint64_t revision,
                                                          bool* cacheHit = nullptr);

}  // namespace Fast::Tavro
