#pragma once

// The bytes that tell one recorded request from another: the fields that can change which variant a
// draw asks for, little-endian. A repeated draw costs this key and one set lookup.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_request.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"

namespace Fast::Tavro {

inline constexpr std::size_t kPicaVariantRequestKeySize = 103;
inline constexpr std::size_t kPicaVariantRequestKeySizeWithReflection = 111;

struct PicaVariantRequestKey {
    std::array<char, kPicaVariantRequestKeySizeWithReflection> bytes{};
    std::size_t size = 0;

    std::string_view View() const { return {bytes.data(), size}; }
};

PicaVariantRequestKey BuildPicaVariantRequestKey(std::uint64_t pipelineId, std::uint32_t effectsId,
                                                 std::uint64_t revision, const PicaShaderPipelineRequest& request,
                                                 const PicaShaderPipelineResult& result);

}  // namespace Fast::Tavro
