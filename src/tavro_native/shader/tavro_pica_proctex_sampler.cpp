#include "tavro_native/shader/tavro_pica_proctex_sampler.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "tavro_native/pica/shader_state/tavro_pica_proctex_config.h"
#include "tavro_native/pica/shader_state/tavro_pica_proctex_tables.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/tavro_pica_proctex_text.h"

namespace TavroNativeGame {
namespace {

template <typename... Args>
void Append(std::string& out, fmt::format_string<Args...> format, Args&&... args) {
    fmt::format_to(std::back_inserter(out), format, std::forward<Args>(args)...);
}

void AppendVec4Table(std::string& out, const char* name, const TavroPicaLut256& table,
                     std::array<float, 4> (*decode)(std::uint32_t)) {
    Append(out, "const vec4 {}[256] = vec4[256](\n", name);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::array<float, 4> v = decode(table[i]);
        Append(out, "vec4({},{},{},{}){}\n", FloatLiteral(v[0]), FloatLiteral(v[1]), FloatLiteral(v[2]),
               FloatLiteral(v[3]), i + 1 < table.size() ? "," : "");
    }
    out += ");\n";
}

constexpr const char* kLookupValue = R"(float pica_proctex_lookup_value(int offset, float coord) {
    coord *= 128.0;
    float index = clamp(floor(coord), 0.0, 127.0);
    float fraction = coord - index;
    vec2 entry = pica_proctex_value_lut[int(index) + offset];
    return clamp(entry.x + entry.y * fraction, 0.0, 1.0);
}
)";

constexpr const char* kNoiseFunctions = R"(int pica_proctex_noise_rand_1d(int v) {
    const int table[16] = int[16](0, 4, 10, 8, 4, 9, 7, 12, 5, 15, 13, 14, 11, 15, 2, 11);
    return (((v % 9 + 2) * 3) & 0xF) ^ table[(v / 9) & 0xF];
}
float pica_proctex_noise_rand_2d(vec2 point) {
    const int table[16] = int[16](10, 2, 15, 8, 0, 7, 4, 5, 5, 13, 2, 6, 13, 9, 3, 14);
    int u2 = pica_proctex_noise_rand_1d(int(point.x));
    int v2 = pica_proctex_noise_rand_1d(int(point.y));
    v2 += ((u2 & 3) == 1) ? 4 : 0;
    v2 ^= (u2 & 1) * 6;
    v2 += 10 + u2;
    v2 &= 0xF;
    v2 ^= table[u2];
    return -1.0 + float(v2) * (2.0 / 15.0);
}
float pica_proctex_noise_coef(vec2 x) {
    vec2 grid = 9.0 * pica_proctex_noise_f * abs(x + pica_proctex_noise_p);
    vec2 point = floor(grid);
    vec2 f = grid - point;
    float g0 = pica_proctex_noise_rand_2d(point) * (f.x + f.y);
    float g1 = pica_proctex_noise_rand_2d(point + vec2(1.0, 0.0)) * (f.x + f.y - 1.0);
    float g2 = pica_proctex_noise_rand_2d(point + vec2(0.0, 1.0)) * (f.x + f.y - 1.0);
    float g3 = pica_proctex_noise_rand_2d(point + vec2(1.0, 1.0)) * (f.x + f.y - 2.0);
    float wx = pica_proctex_lookup_value(0, f.x);
    float wy = pica_proctex_lookup_value(0, f.y);
    return mix(mix(g0, g1, wx), mix(g2, g3, wx), wy);
}
)";

void AppendVec2Constant(std::string& out, const char* name, const std::array<float, 2>& value) {
    Append(out, "const vec2 {} = vec2({}, {});\n", name, FloatLiteral(value[0]), FloatLiteral(value[1]));
}

void AppendColourSampler(std::string& out, const ProcTexConfig& config) {
    Append(out, "const int pica_proctex_level_offsets[8] = int[8]({}, {}, {}, {}, {}, {}, {}, {});\n",
           config.level_offsets[0], config.level_offsets[1], config.level_offsets[2], config.level_offsets[3],
           kProcTexUpperLevelOffsets[0], kProcTexUpperLevelOffsets[1], kProcTexUpperLevelOffsets[2],
           kProcTexUpperLevelOffsets[3]);
    out += "vec4 pica_sample_proctex_color(float lut_coord, int level) {\n";
    out += "    level = clamp(level, 0, 7);\n";
    Append(out, "    int width = {} >> level;\n", config.width);
    out += "    int offset = pica_proctex_level_offsets[level];\n";
    out += "    lut_coord *= float(width - 1);\n";
    // Offsets and width come from the guest: indices stay inside the 256-entry tables.
    if ((config.filter & 1u) != 0) {
        out += "    int index = clamp(int(lut_coord) + offset, 0, 255);\n";
        out += "    return pica_proctex_color_lut[index] + fract(lut_coord) * pica_proctex_color_diff_lut[index];\n";
    } else {
        out += "    return pica_proctex_color_lut[clamp(int(round(lut_coord + float(offset))), 0, 255)];\n";
    }
    out += "}\n";
}

void AppendSample(std::string& out, const ProcTexConfig& config) {
    out += "vec4 pica_sample_proctex() {\n";
    Append(out, "    vec2 uv = abs(pica_texcoord{});\n", config.coordinate);
    out += "    vec2 duv = max(abs(dFdx(uv)), abs(dFdy(uv)));\n";
    if (config.bias == 0.0f) {
        out += "    float lod = 0.0;\n";
    } else {
        Append(out, "    float lod = log2(abs({} * {}) * (duv.x + duv.y));\n",
               FloatLiteral(static_cast<float>(config.width)), FloatLiteral(config.bias));
    }
    Append(out, "    lod = clamp(lod, {}, {});\n", FloatLiteral(static_cast<float>(config.min_level)),
           FloatLiteral(static_cast<float>(std::min<std::uint8_t>(config.max_level, 7))));
    Append(out, "    float u_shift = {};\n", ShiftExpression("uv.y", config.u_shift, config.u_clamp));
    Append(out, "    float v_shift = {};\n", ShiftExpression("uv.x", config.v_shift, config.v_clamp));
    if (config.noise) {
        out += "    uv += pica_proctex_noise_a * pica_proctex_noise_coef(uv);\n";
        out += "    uv = abs(uv);\n";
    }
    out += "    float u = uv.x + u_shift;\n";
    out += "    float v = uv.y + v_shift;\n";
    // Validated clamp modes always give a statement.
    out += "    ";
    AppendClamp(out, "u", config.u_clamp);
    out += "    ";
    AppendClamp(out, "v", config.v_clamp);
    Append(out, "    float lut_coord = pica_proctex_lookup_value(128, {});\n",
           ProcTexCombinerExpression(config.color_combiner));
    if (config.filter <= 1) {
        out += "    vec4 final_color = pica_sample_proctex_color(lut_coord, 0);\n";
    } else if (config.filter <= 3) {
        out += "    vec4 final_color = pica_sample_proctex_color(lut_coord, int(round(lod)));\n";
    } else {
        out += "    int level = int(lod);\n";
        out += "    float level_fraction = fract(lod);\n";
        out += "    vec4 final_color = pica_sample_proctex_color(lut_coord, level);\n";
        out += "    if (level_fraction != 0.0) {\n";
        out += "        final_color = mix(final_color, pica_sample_proctex_color(lut_coord, level + 1), level_fraction);\n";
        out += "    }\n";
    }
    if (config.separate_alpha) {
        Append(out, "    float final_alpha = pica_proctex_lookup_value(256, {});\n",
               ProcTexCombinerExpression(config.alpha_combiner));
        out += "    return vec4(final_color.rgb, final_alpha);\n";
    } else {
        out += "    return final_color;\n";
    }
    out += "}\n";
}

}  // namespace

bool GenerateTavroPicaProceduralTextureSampler(const TavroPicaDrawPacket& packet, std::string& source,
                                                std::string* error) {
    source.clear();
    const ProcTexConfig config = DecodeProcTexConfig(packet);
    if (!config.enabled) return true;
    if (!ValidateProcTexConfig(config, error)) return false;

    source.reserve(64 * 1024);
    source += "const vec2 pica_proctex_value_lut[384] = vec2[384](\n";
    AppendValueLuts(source, packet);
    source += ");\n";
    AppendVec4Table(source, "pica_proctex_color_lut", packet.color, &DecodeProcTexColorWord);
    AppendVec4Table(source, "pica_proctex_color_diff_lut", packet.color_difference, &DecodeProcTexColorDifferenceWord);
    source += kLookupValue;
    if (config.noise) {
        AppendVec2Constant(source, "pica_proctex_noise_f", config.noise_frequency);
        AppendVec2Constant(source, "pica_proctex_noise_a", config.noise_amplitude);
        AppendVec2Constant(source, "pica_proctex_noise_p", config.noise_phase);
        source += kNoiseFunctions;
    }
    AppendColourSampler(source, config);
    AppendSample(source, config);
    return true;
}

}  // namespace TavroNativeGame
