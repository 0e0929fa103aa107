#pragma once

// Which instrumentation a draw asks the shader builders for, decided from the draw and the effects
// settings; and the union a whole settings profile can ask for, for pipeline prewarming.

#include <cstdint>

#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_request.h"

namespace Fast::Tavro {

// The request's vertex hooks describe its text, the three required hook flags are set and both
// previous-frame texts exist.
bool PicaTypedTemporalVertexContract(const PicaShaderPipelineRequest& request);

std::uint32_t ResolvePicaDrawInstrumentationFeatures(const PicaShaderPipelineRequest& request,
                                                     const EffectsSettings& effects);

std::uint32_t ResolvePicaShaderProfileFeatures(const EffectsSettings& effects, bool temporal,
                                               bool directionalReceiver);

}  // namespace Fast::Tavro
