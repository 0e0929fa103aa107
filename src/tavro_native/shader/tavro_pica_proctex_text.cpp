#include "tavro_native/shader/tavro_pica_proctex_text.h"

#include <fmt/format.h>

#include <cmath>
#include <span>

#include "tavro_native/pica/shader_state/tavro_pica_proctex_tables.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {

std::string FloatLiteral(float value) {
    if (!std::isfinite(value)) return std::signbit(value) ? "-3.402823466e+38" : "3.402823466e+38";
    // fmt never consults the locale unless asked to.
    return fmt::format("{:.9e}", value);
}

std::string ShiftExpression(std::string_view coordinate, std::uint32_t shift_mode, std::uint32_t clamp_mode) {
    if (shift_mode == 0) return "0.0";
    const std::string_view factor = clamp_mode == 3 ? "1.0" : "0.5";
    if (shift_mode == 1) return fmt::format("{} * float((int({}) / 2) % 2)", factor, coordinate);
    return fmt::format("{} * float(((int({}) + 1) / 2) % 2)", factor, coordinate);
}

void AppendClamp(std::string& out, std::string_view name, std::uint32_t mode) {
    switch (mode) {
        case 0:
            fmt::format_to(std::back_inserter(out), "{0} = {0} > 1.0 ? 0.0 : {0};\n", name);
            break;
        case 1:
            fmt::format_to(std::back_inserter(out), "{0} = min({0}, 1.0);\n", name);
            break;
        case 2:
            fmt::format_to(std::back_inserter(out), "{0} = fract({0});\n", name);
            break;
        case 3:
            fmt::format_to(std::back_inserter(out), "{0} = int({0}) % 2 == 0 ? fract({0}) : 1.0 - fract({0});\n", name);
            break;
        case 4:
            fmt::format_to(std::back_inserter(out), "{0} = {0} > 0.5 ? 1.0 : 0.0;\n", name);
            break;
        default:
            break;
    }
}

std::string_view ProcTexCombinerExpression(std::uint32_t combiner) {
    switch (combiner) {
        case 0: return "u";
        case 1: return "(u * u)";
        case 2: return "v";
        case 3: return "(v * v)";
        case 4: return "((u + v) * 0.5)";
        case 5: return "((u * u + v * v) * 0.5)";
        case 6: return "min(sqrt(u * u + v * v), 1.0)";
        case 7: return "min(u, v)";
        case 8: return "max(u, v)";
        case 9: return "min(((u + v) * 0.5 + sqrt(u * u + v * v)) * 0.5, 1.0)";
        default: return "0.0";
    }
}

void AppendValueLuts(std::string& out, const TavroPicaDrawPacket& packet) {
    const std::span<const std::uint32_t> tables[] = {packet.noise, packet.color_map, packet.alpha_map};
    std::size_t remaining = packet.noise.size() + packet.color_map.size() + packet.alpha_map.size();
    for (const auto table : tables) {
        for (const std::uint32_t word : table) {
            const auto [value, difference] = DecodeProcTexValueWord(word);
            --remaining;
            fmt::format_to(std::back_inserter(out), "vec2({},{}){}\n", FloatLiteral(value), FloatLiteral(difference),
                           remaining != 0 ? "," : "");
        }
    }
}

}  // namespace TavroNativeGame
