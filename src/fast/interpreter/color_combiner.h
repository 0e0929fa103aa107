#pragma once

#include <compare>
#include <cstdint>
#include <map>

namespace Fast {

class ShaderProgram;

struct ColorCombinerKey {
    std::uint64_t combine_mode = 0;
    std::uint64_t options = 0;
    std::uint64_t extra = 0;  // 0 in every key the executor builds

    auto operator<=>(const ColorCombinerKey&) const = default;
};

// A colour combiner derived from the rasteriser's combine mode, with the shader that runs it.
struct ColorCombiner {
    std::uint64_t combiner_word = 0;
    std::uint64_t option_word = 0;
    bool used_textures[2] = {false, false};
    // The source of each of the seven shader inputs: [0 colour, 1 alpha][input 1 to 7].
    std::uint8_t input_sources[2][7] = {};
    ShaderProgram* program = nullptr;
};

using ColorCombinerPool = std::map<ColorCombinerKey, ColorCombiner>;

}  // namespace Fast

namespace Fast {

// The rasteriser's names of colour and alpha combiner inputs.
const char* CCMUXtoStr(std::uint32_t code);
const char* ACMUXtoStr(std::uint32_t code);

}  // namespace Fast
