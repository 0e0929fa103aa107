#pragma once

// The values one variant-request recording carries: which programs the shader pipeline cache chose
// for a request, and the request as it was recorded.

#include <cstdint>
#include <string_view>

#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_request.h"

namespace Fast::Tavro {

inline constexpr std::string_view kPicaVariantRequestRecordFormat = "tavro_pica_variant_requests_v2";
// Its "isolated_lighting" held the water byte in early recordings and the isolated byte later, so a
// recording of it cannot be read either way and is refused.
inline constexpr std::string_view kPicaVariantRequestRecordFormatV1 = "tavro_pica_variant_requests_v1";

struct PicaVariantShaderIdentity {
    std::uint64_t primary_hash = 0;
    std::uint64_t secondary_hash = 0;
    std::uint64_t size = 0;  // of the text, in bytes

    friend bool operator==(const PicaVariantShaderIdentity&, const PicaVariantShaderIdentity&) = default;
};

struct PicaVariantRequestWitness {
    PicaVariantShaderIdentity canonical_vertex;    // of the generated texts the request was made for
    PicaVariantShaderIdentity canonical_fragment;
    bool typed_temporal_vertex = false;  // the temporal vertex view can take the typed path
    bool typed_surface_vertex = false;   // the hook layout has a surface program
    bool typed_transform_vertex = false; // the hook layout has a transform program
    PicaVariantShaderIdentity vertex;    // the programs the cache chose
    PicaVariantShaderIdentity fragment;
    std::uint64_t vertex_key = 0;
    std::uint64_t fragment_key = 0;
    std::uint32_t requested_features = 0;  // PicaShaderInstrumentationFeature bits
    std::uint32_t applied_features = 0;

    friend bool operator==(const PicaVariantRequestWitness&, const PicaVariantRequestWitness&) = default;
};

// Owns nothing: a decoded request holds no texts, so records copy bytewise.
struct PicaVariantRequestRecord {
    std::uint64_t pipeline_id = 0;
    std::uint32_t effects_id = 0;
    std::uint64_t settings_revision = 0;
    PicaShaderPipelineRequest request;  // the recorded fields; every other one at its default
    PicaVariantRequestWitness witness;
};

}  // namespace Fast::Tavro
