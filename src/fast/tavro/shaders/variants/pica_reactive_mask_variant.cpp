/*
 * Decides from a draw's blend state how its pixels are marked in the alpha of pica_material_guide,
 * and splices the matching GLSL into the fragment program. BuildPicaReactiveShaderVariant drives
 * the path: it resolves a plan, checks that the program text has the names this plan needs,
 * inserts the assignment before the last closing brace and derives a new key. A refusal at any
 * step leaves the base key, an empty source and applied at 0. Nothing is kept between calls.
 */
#include "fast/tavro/shaders/variants/pica_reactive_mask_variant.h"

#include <initializer_list>

namespace Fast::Tavro {

namespace {

using Factor = Renderer3ds::NativeBlendFactor;

constexpr std::uint64_t kMotionSalt = 0x6d6f74696f6e0000ull;  // "motion" in the upper six bytes
constexpr std::uint8_t kEquationMin = 3;
constexpr std::uint8_t kEquationMax = 4;

bool Is(std::uint8_t factor, std::initializer_list<Factor> factors) {
    for (const Factor candidate : factors) {
        if (factor == static_cast<std::uint8_t>(candidate)) return true;
    }
    return false;
}

}  // namespace

PicaReactiveMaskPlan ResolvePicaReactiveMaskPlan(const PicaReactiveDrawInfo& info) {
    const Renderer3ds::NativeBlendState& blend = info.blend;
    if (info.color_target != 1 || info.fragment_operation_mode != 0 || info.depth_test == 0 ||
        (info.color_write_mask & 0x7u) == 0 || blend.enabled == 0) {
        return PicaReactiveMaskPlan::None;
    }
    // Min and max equations ignore the blend factors, so this test has to precede the factor
    // tests; with factors One and Zero such a draw would otherwise end as None.
    if (blend.color_equation == kEquationMin || blend.color_equation == kEquationMax) {
        return PicaReactiveMaskPlan::DestinationDependent;
    }
    const std::uint8_t source = blend.source_color_factor;
    const std::uint8_t destination = blend.destination_color_factor;
    // Without a destination term only a source factor that reads the target makes the result depend on it.
    if (destination == static_cast<std::uint8_t>(Factor::Zero) &&
        !Is(source, {Factor::DestinationColor, Factor::OneMinusDestinationColor, Factor::DestinationAlpha,
                     Factor::OneMinusDestinationAlpha, Factor::SourceAlphaSaturate})) {
        return PicaReactiveMaskPlan::None;
    }
    const auto either = [&](std::initializer_list<Factor> factors) {
        return Is(source, factors) || Is(destination, factors);
    };
    // Alpha is tested before colour, so SourceColor as source with OneMinusSourceAlpha as
    // destination follows alpha. Additive One and One matches neither list and falls through to
    // DestinationDependent.
    if (either({Factor::SourceAlpha, Factor::OneMinusSourceAlpha, Factor::SourceAlphaSaturate})) {
        return PicaReactiveMaskPlan::SourceAlpha;
    }
    if (either({Factor::SourceColor, Factor::OneMinusSourceColor})) return PicaReactiveMaskPlan::SourceColor;
    return PicaReactiveMaskPlan::DestinationDependent;
}

std::string BuildPicaReactiveMaskAssignment(PicaReactiveMaskPlan plan) {
    switch (plan) {
        case PicaReactiveMaskPlan::SourceAlpha:
            return "    pica_material_guide.a = clamp(pica_color.a, 0.0, 1.0); // TAVRO reactive world draw: source "
                   "alpha\n";
        case PicaReactiveMaskPlan::SourceColor:
            // Takes the magnitude of the strongest channel: a colour of (-0.5, 0.2, 0.1) gives
            // 0.5.
            return "    pica_material_guide.a = clamp(max(max(abs(pica_color.r), abs(pica_color.g)), "
                   "abs(pica_color.b)), 0.0, 1.0); // TAVRO reactive world draw: source color\n";
        case PicaReactiveMaskPlan::DestinationDependent:
            return "    pica_material_guide.a = 1.0; // TAVRO reactive world draw: destination dependent\n";
        case PicaReactiveMaskPlan::None:
            break;
    }
    return {};
}

std::uint64_t ResolvePicaReactiveFragmentKey(std::uint64_t key, PicaReactiveCoverage coverage) {
    // The salt's two low bytes are zero, so the plan value flips low key bits that the salt leaves
    // alone, and different plans on one base key give different keys.
    return key ^ static_cast<std::uint8_t>(coverage) ^ kMotionSalt;
}

PicaReactiveShaderVariant BuildPicaReactiveShaderVariant(std::string_view source, std::uint64_t base_key,
                                                         const PicaReactiveDrawInfo& info) {
    PicaReactiveShaderVariant result;
    result.key = base_key;
    const PicaReactiveMaskPlan plan = ResolvePicaReactiveMaskPlan(info);
    if (plan == PicaReactiveMaskPlan::None) return result;
    if (source.find("pica_material_guide") == std::string_view::npos ||
        (plan != PicaReactiveMaskPlan::DestinationDependent && source.find("pica_color") == std::string_view::npos)) {
        return result;
    }
    // The last brace is taken as the end of main, so main must be the final braced block.
    // Inserting there lets the assignment replace an alpha written earlier in main.
    const std::size_t main_end = source.rfind('}');
    if (main_end == std::string_view::npos) return result;
    result.source = std::string(source.substr(0, main_end)) + BuildPicaReactiveMaskAssignment(plan) +
                    std::string(source.substr(main_end));
    result.key = ResolvePicaReactiveFragmentKey(base_key, plan);
    result.applied = 1;
    return result;
}

}  // namespace Fast::Tavro
