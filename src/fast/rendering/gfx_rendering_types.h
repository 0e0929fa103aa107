#pragma once

#include <array>
#include <cstdint>

namespace Fast {

// A backend's shader program: created and owned by the backend, valid until its shader cache is
// cleared or the backend shuts down. Callers keep raw pointers only.
class ShaderProgram;

// Any other value samples nearest.
enum class FilteringMode : std::uint32_t {
    ThreePoint = 0,  // done by the combiner shader on nearest samples
    Linear = 1,
    None = 2,
};

enum class GfxFramebufferColorFormat : std::uint8_t {
    Default = 0,  // RGBA, 8 bits per channel
    R32Uint = 1,  // one 32-bit unsigned integer channel
};

struct NativePicaBackendStats {
    bool stats_available = false;
    bool geometry_cache_enabled = false;
    std::uint64_t geometry_registry_hits = 0;
    std::uint64_t geometry_registry_misses = 0;
    std::uint64_t geometry_registry_updates = 0;
    std::uint64_t geometry_registry_evictions = 0;
    std::uint64_t geometry_registry_entries = 0;
    std::uint64_t persistent_draws = 0;
    std::uint64_t streaming_draws = 0;
    std::uint64_t persistent_uploads = 0;
    std::uint64_t persistent_upload_bytes = 0;
    std::uint64_t streaming_uploads = 0;
    std::uint64_t streaming_upload_bytes = 0;
    std::uint64_t uniform_uploads = 0;
    std::uint64_t uniform_upload_bytes = 0;
};

}  // namespace Fast

namespace Fast::Renderer3ds {

// Filters: 0 nearest, 1 linear, 2 nearest with nearest mip, 3 linear with nearest mip, 4 nearest with
// linear mip, 5 linear with linear mip (above 5 reads as nearest). Wraps: 0 clamp to edge, 1 repeat,
// 2 mirrored repeat. Backends clamp both levels to the texture's level count minus one.
struct NativeSamplerState {
    std::uint8_t min_filter = 0;
    std::uint8_t mag_filter = 0;
    std::uint8_t wrap_s = 0;
    std::uint8_t wrap_t = 0;
    float lod_bias = 0.0f;
    std::uint32_t min_level = 0;
    std::uint32_t max_level = 0;
};

// A value above 14 is invalid.
enum class NativeBlendFactor : std::uint8_t {
    Zero = 0,
    One = 1,
    SourceColor = 2,
    OneMinusSourceColor = 3,
    DestinationColor = 4,
    OneMinusDestinationColor = 5,
    SourceAlpha = 6,
    OneMinusSourceAlpha = 7,
    DestinationAlpha = 8,
    OneMinusDestinationAlpha = 9,
    ConstantColor = 10,
    OneMinusConstantColor = 11,
    ConstantAlpha = 12,
    OneMinusConstantAlpha = 13,
    SourceAlphaSaturate = 14,
};

// Equations: 0 add, 1 subtract, 2 reverse subtract, 3 min, 4 max. Factors are NativeBlendFactor values.
struct NativeBlendState {
    std::uint8_t enabled = 0;
    std::uint8_t color_equation = 0;
    std::uint8_t alpha_equation = 0;
    std::uint8_t source_color_factor = 0;
    std::uint8_t destination_color_factor = 0;
    std::uint8_t source_alpha_factor = 0;
    std::uint8_t destination_alpha_factor = 0;
    std::array<float, 4> constant_color{};  // r, g, b, a
};

// The winding is as seen in a target that is not Y-inverted; a Y-inverted target swaps it.
enum class NativeCullMode : std::uint8_t {
    None = 0,
    BackClockwiseFront = 1,
    BackCounterClockwiseFront = 2,
};

}  // namespace Fast::Renderer3ds
