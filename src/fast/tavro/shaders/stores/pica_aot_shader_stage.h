#pragma once

#include <cstdint>
#include <string_view>

namespace Fast::Tavro {

enum class PicaAotShaderStage : std::uint32_t {
    Vertex = 1,
    Fragment = 2,
    NriFragment = 3,  // a fragment program in the render-interface descriptor form
};

// "vertex", "fragment", "nri_fragment"; "unknown" for any other value.
std::string_view PicaAotShaderStageName(PicaAotShaderStage stage);

// Sets `stage` for exactly one of the three names; otherwise returns false and leaves it unchanged.
bool ParsePicaAotShaderStage(std::string_view text, PicaAotShaderStage& stage);

inline bool IsPicaAotShaderStage(std::uint32_t value) { return value >= 1 && value <= 3; }

}  // namespace Fast::Tavro
