#pragma once

// The "request" record of a variant-request recording and back.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_request.h"
#include "fast/tavro/shaders/recording/pica_variant_request_record.h"

namespace Fast::Tavro {

// The request record object; written compactly it is one line of the recording.
nlohmann::json EncodePicaVariantRequest(std::uint64_t pipelineId, std::uint32_t effectsId, std::uint64_t revision,
                                        const PicaShaderPipelineRequest& request,
                                        const PicaVariantRequestWitness& witness);

// Fails with "invalid variant request record: " and the first reason met; `out` is then unchanged.
// "record" is not examined.
bool DecodePicaVariantRequest(const nlohmann::json& record, PicaVariantRequestRecord& out, std::string* error);

}  // namespace Fast::Tavro
