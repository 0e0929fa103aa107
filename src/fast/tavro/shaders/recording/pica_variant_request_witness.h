#pragma once

#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_request.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"
#include "fast/tavro/shaders/recording/pica_variant_request_record.h"

namespace Fast::Tavro {

// What the shader pipeline cache chose for the request, and which texts and typed hooks it chose from.
PicaVariantRequestWitness WitnessPicaVariantRequest(const PicaShaderPipelineRequest& request,
                                                    const PicaShaderPipelineResult& result);

}  // namespace Fast::Tavro
