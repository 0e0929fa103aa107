/*
 * Builds GLSL text from combiner fields: the modifier functions turn a source into an operand, and
 * the operation functions join operands into one expression. Operands are pasted in without added
 * parentheses, so they must already bind tighter than the operators around them. An unsupported
 * value yields a zero literal of the right type, which keeps the text well formed until the caller
 * tests the flag.
 */
#include "tavro_native/shader/fragment/tev_expressions.h"

#include <fmt/format.h>

namespace TavroNativeGame::TevExpressions {
namespace {

std::string Unsupported(std::string_view neutral, bool& ok) {
    ok = false;
    return std::string(neutral);
}

}  // namespace

std::string ColorModifier(std::string_view source, std::uint32_t modifier, bool& ok) {
    std::string_view swizzle;
    // Bit 0 selects inversion and the remaining bits the swizzle, so modifier 3 gives "(vec3(1.0)
    // - source.aaa)". Values 6, 7, 10, 11, 14 and 15 have no swizzle.
    switch (modifier & ~1u) {
        case 0: swizzle = ".rgb"; break;
        case 2: swizzle = ".aaa"; break;
        case 4: swizzle = ".rrr"; break;
        case 8: swizzle = ".ggg"; break;
        case 12: swizzle = ".bbb"; break;
        default: return Unsupported("vec3(0.0)", ok);
    }
    if ((modifier & 1u) != 0) return fmt::format("(vec3(1.0) - {}{})", source, swizzle);
    return fmt::format("{}{}", source, swizzle);
}

std::string AlphaModifier(std::string_view source, std::uint32_t modifier, bool& ok) {
    static constexpr std::string_view kSwizzles[] = {".a", ".r", ".g", ".b"};
    // Keeps the shifted index within the four swizzles: 7 >> 1 is 3.
    if (modifier > 7) return Unsupported("0.0", ok);
    const std::string_view swizzle = kSwizzles[modifier >> 1];
    if ((modifier & 1u) != 0) return fmt::format("(1.0 - {}{})", source, swizzle);
    return fmt::format("{}{}", source, swizzle);
}

std::string ColorOperation(std::uint32_t operation, std::string_view a, std::string_view b, std::string_view c,
                           bool& ok) {
    switch (operation) {
        case 0: return std::string(a);
        case 1: return fmt::format("{} * {}", a, b);
        case 2: return fmt::format("{} + {}", a, b);
        case 3: return fmt::format("{} + {} - vec3(0.5)", a, b);
        // GLSL mix returns its first argument at weight 0, so b comes first and c = 1 selects a.
        case 4: return fmt::format("mix({}, {}, {})", b, a, c);
        case 5: return fmt::format("{} - {}", a, b);
        // Both codes give the same text here; with a and b all ones the result is 3.0 before
        // clamping.
        case 6:
        case 7: return fmt::format("vec3(dot({} - vec3(0.5), {} - vec3(0.5)) * 4.0)", a, b);
        case 8: return fmt::format("fma({}, {}, {})", a, b, c);
        case 9: return fmt::format("min({} + {}, vec3(1.0)) * {}", a, b, c);
        default: return Unsupported("vec3(0.0)", ok);
    }
}

std::string AlphaOperation(std::uint32_t operation, std::string_view a, std::string_view b, std::string_view c,
                           bool& ok) {
    switch (operation) {
        case 0: return std::string(a);
        case 1: return fmt::format("{} * {}", a, b);
        case 2: return fmt::format("{} + {}", a, b);
        case 3: return fmt::format("{} + {} - 0.5", a, b);
        case 4: return fmt::format("mix({}, {}, {})", b, a, c);
        case 5: return fmt::format("{} - {}", a, b);
        case 8: return fmt::format("fma({}, {}, {})", a, b, c);
        case 9: return fmt::format("min({} + {}, 1.0) * {}", a, b, c);
        // Includes 6 and 7, the dot products, which only the colour form supports.
        default: return Unsupported("0.0", ok);
    }
}

}  // namespace TavroNativeGame::TevExpressions
