#pragma once

// The six-stage texture combiner as data: decoding from the register file, CPU evaluation, the
// material-texture mask, and the GLSL library that evaluates the same program on the GPU.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace Fast::Renderer3ds {

// The std140/std430 image of the GLSL structure "PicaTevProgram".
struct PicaTevProgram {
    // Per stage: the sources, operands, operations and scales words.
    std::array<std::array<std::uint32_t, 4>, 6> stages{};
    // x: register 0x0E0 & 0xFF00 (combiner-buffer writes), y: texture mask (bit u: texture u is read),
    // z and w: zero.
    std::array<std::uint32_t, 4> control{};

    bool operator==(const PicaTevProgram&) const = default;
};
static_assert(sizeof(PicaTevProgram) == 112);

// The std140/std430 image of the GLSL structure "PicaTevInputs"; every channel in 0..1.
struct PicaTevInputs {
    using Color = std::array<float, 4>;
    Color primary{};
    Color primary_fragment{};
    Color secondary_fragment{};
    std::array<Color, 4> textures{};
    std::array<Color, 6> constants{};
    Color buffer_color{};
};
static_assert(sizeof(PicaTevInputs) == 14 * 16);

// Register words per stage, in program order.
inline constexpr std::array<std::uint32_t, 6> kPicaTevStageBases = {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8};
inline constexpr std::size_t kPicaTevRegisterWordsNeeded = 253;

// 0 on success; else 1 for too few register words, 2 for a source of 7 to 12, 3 for an unsupported
// colour modifier, 4 for a colour operation above 9, 5 for an unsupported alpha operation. `program`
// is zeroed first and filled only on success.
int DecodePicaTevProgram(std::span<const std::uint32_t> registers, PicaTevProgram& program);

// The output of stage 5. The inputs are used exactly as given, unlike "pica_evaluate_tev", which
// rounds `primary` to 8 bits first: scene light capture relies on this unrounded form.
std::array<float, 4> EvaluatePicaTevProgram(const PicaTevProgram& program, const PicaTevInputs& inputs);

// Bit u set when texture u's own colour reaches the output colour.
std::uint8_t PicaTevMaterialTextureMask(const PicaTevProgram& program);

// The GLSL combiner library: the two structures, "pica_tev_round" to "pica_evaluate_tev_resolved"
// (the same rules as EvaluatePicaTevProgram) and "pica_evaluate_tev". Fixed text, so equal
// configurations give identical sources.
std::string_view PicaTevProgramGlsl();

}  // namespace Fast::Renderer3ds
