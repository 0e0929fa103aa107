/*
 * Generates the GLSL for per-fragment lighting in two pieces: declarations for global scope and a
 * body for main. The same text serves two modes. In parametric mode it reads the lighting program
 * from the uniform block; otherwise the decoded program is written into the body as a constant and
 * the light loop is redirected to it. The body first derives the surface normal, tangent and
 * shadow factor, rotates them into the lighting frame, accumulates diffuse and specular sums over
 * the active lights, and finally clamps them into primary_fragment_color and
 * secondary_fragment_color. Light colours, positions and attenuation terms come from uniforms in
 * both modes.
 */
#include "tavro_native/shader/fragment/tavro_pica_fragment_lighting_source.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"
#include "tavro_native/pica/shader_state/pica_lighting_luts.h"
#include "tavro_native/pica/shader_state/pica_lighting_program.h"
#include "tavro_native/pica/shader_state/tavro_pica_fragment_lighting.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {
namespace {

// Besides being the parametric expression, this is the search key for the light loop, so
// kLightLoop has to spell it in exactly this way. A different spelling there would still read the
// uniform in specialised programs.
constexpr std::string_view kUniformProgram = "fragment_uniforms.lighting_program";
constexpr std::string_view kConstantProgram = "pica_lighting_constant_program";

// Every intermediate is precise: the lit colours must not change with the compiler's contractions.
constexpr std::string_view kMathHelpers = R"(float pica_lighting_dot(vec2 a, vec2 b) {
    precise float r = a.x * b.x + a.y * b.y;
    return r;
}
float pica_lighting_dot(vec3 a, vec3 b) {
    precise float r = a.x * b.x + a.y * b.y + a.z * b.z;
    return r;
}
float pica_lighting_dot(vec4 a, vec4 b) {
    precise float r = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return r;
}
vec3 pica_lighting_normalize(vec3 v) {
    precise float s = inversesqrt(pica_lighting_dot(v, v));
    precise vec3 r = v * s;
    return r;
}
vec4 pica_lighting_normalize(vec4 v) {
    precise float s = inversesqrt(pica_lighting_dot(v, v));
    precise vec4 r = v * s;
    return r;
}
float pica_lighting_length(vec3 v) {
    precise float r = sqrt(pica_lighting_dot(v, v));
    return r;
}
vec3 pica_lighting_cross(vec3 a, vec3 b) {
    precise float x = a.y * b.z - a.z * b.y;
    precise float y = a.z * b.x - a.x * b.z;
    precise float z = a.x * b.y - a.y * b.x;
    return vec3(x, y, z);
}
vec3 pica_quaternion_rotate(vec4 q, vec3 v) {
    precise vec3 inner = pica_lighting_cross(q.xyz, v) + q.w * v;
    precise vec3 r = v + 2.0 * pica_lighting_cross(q.xyz, inner);
    return r;
}
)";

// The constant is built by position, so member order and array sizes must agree with
// AppendConstantProgram. control.x is the number of active slots, control.y a configuration value,
// control.z selects which alphas receive the Fresnel term, and control.w holds the highlight,
// shadow and bump flags. In lights, x is the light's index into the uniform arrays and y its
// flags. In luts, x selects the input, y nonzero means an unsigned index, z is the output scale
// and w nonzero enables the table.
constexpr std::string_view kProgramStructure = R"(struct PicaLightingProgram {
    uvec4 control;
    uvec4 lights[8];
    vec4 luts[7];
};
)";

// Texel (entry, table); the red channel holds the 24-bit entry: value in bits 0-11, the difference to
// the next entry in bits 12-22 and its sign in bit 23.
constexpr std::string_view kLutLookups = R"(layout(set=0,binding=13) uniform usampler2D pica_lighting_lut;
float pica_lighting_lut_lookup(int table, int entry, float delta) {
    uint raw = texelFetch(pica_lighting_lut, ivec2(entry, table), 0).r;
    float value = float(raw & 0xFFFu) / 4095.0;
    float difference = float((raw >> 12u) & 0x7FFu) / 2047.0;
    if ((raw & 0x800000u) != 0u) difference = -difference;
    return value + difference * delta;
}
float pica_lighting_lut_unsigned(int table, float position) {
    float entry = clamp(floor(position * 256.0), 0.0, 255.0);
    return pica_lighting_lut_lookup(table, int(entry), position * 256.0 - entry);
}
float pica_lighting_lut_signed(int table, float position) {
    float index = clamp(floor(position * 128.0), -128.0, 127.0);
    float delta = position * 128.0 - index;
    int entry = index < 0.0 ? int(index) + 256 : int(index);
    return pica_lighting_lut_lookup(table, entry, delta);
}
)";

// Same signatures as the real lookups, so the functions and the loop compile unchanged while the
// program declares no sampler at binding 13. A result of 1.0 is neutral in the products.
constexpr std::string_view kLutStubs = R"(float pica_lighting_lut_unsigned(int t, float p) { return 1.0; }
float pica_lighting_lut_signed(int t, float p) { return 1.0; }
)";

// Bump mode 1 perturbs the normal and mode 2 the tangent; any other mode keeps the default axes.
// When z is rebuilt from x and y, the max keeps the square root away from negative values that
// rounding or a long xy vector can produce. pica_program_lut normalises the half vector itself,
// because the caller passes the raw sum. An unmatched selector, or selector 5 outside
// configuration 8, looks up position 0. Signed tables store negative positions in their upper
// half: -0.25 becomes index -32 and reads entry 224.
constexpr std::string_view kProgramFunctions =
    R"(void pica_program_surface(PicaLightingProgram p, vec4 bump, vec4 shadow_sample, out vec3 n, out vec3 t,
                          out vec4 shadow) {
    n = vec3(0.0, 0.0, 1.0);
    t = vec3(1.0, 0.0, 0.0);
    uint mode = (p.control.w >> 4u) & 3u;
    if (mode == 1u) {
        n = 2.0 * bump.rgb - 1.0;
        if ((p.control.w & 64u) != 0u) n.z = sqrt(max(1.0 - pica_lighting_dot(n.xy, n.xy), 0.0));
    } else if (mode == 2u) {
        t = 2.0 * bump.rgb - 1.0;
    }
    shadow = vec4(1.0);
    if ((p.control.w & 128u) != 0u) shadow = (p.control.w & 256u) != 0u ? vec4(1.0) - shadow_sample : shadow_sample;
}
float pica_program_lut(PicaLightingProgram p, int sampler_index, int table, bool two_sided, vec3 n, vec3 t, vec3 v,
                       vec3 l, vec3 h, vec3 spot) {
    vec4 c = p.luts[sampler_index];
    vec3 half_vector = pica_lighting_normalize(h);
    float x = 0.0;
    switch (int(c.x)) {
    case 0: x = pica_lighting_dot(n, half_vector); break;
    case 1: x = pica_lighting_dot(v, half_vector); break;
    case 2: x = pica_lighting_dot(n, v); break;
    case 3: x = pica_lighting_dot(l, n); break;
    case 4: x = pica_lighting_dot(l, spot); break;
    case 5:
        if (p.control.y == 8u) x = pica_lighting_dot(half_vector - n * pica_lighting_dot(n, half_vector), t);
        break;
    default: break;
    }
    if (c.y != 0.0) {
        x = two_sided ? abs(x) : max(x, 0.0);
        return c.z * pica_lighting_lut_unsigned(table, x);
    }
    return c.z * pica_lighting_lut_signed(table, x);
}
)";

// The interpolated quaternion is normalised first, since the rotation formula holds only for unit
// quaternions. The light loop relies on the names normal, tangent and pica_normalized_view
// declared here.
constexpr std::string_view kFrame = R"(    vec4 pica_normal_quaternion = pica_lighting_normalize(pica_normquat);
    vec3 pica_lighting_normal = pica_quaternion_rotate(pica_normal_quaternion, pica_surface_normal);
    vec3 pica_lighting_tangent = pica_quaternion_rotate(pica_normal_quaternion, pica_surface_tangent);
    vec3 normal = pica_lighting_normal;
    vec3 tangent = pica_lighting_tangent;
    vec3 pica_normalized_view = pica_lighting_normalize(pica_view);
)";

// Written against the uniform program; the generator substitutes the constant in specialised text.
constexpr std::string_view kLightLoop =
    R"(    for (uint pica_slot = 0u; pica_slot < fragment_uniforms.lighting_program.control.x; ++pica_slot) {
        uint pica_light = fragment_uniforms.lighting_program.lights[pica_slot].x;
        uint pica_light_flags = fragment_uniforms.lighting_program.lights[pica_slot].y;
        bool pica_two_sided = (pica_light_flags & 2u) != 0u;
        vec3 pica_light_vector = fragment_uniforms.lighting_position[pica_light].xyz;
        if ((pica_light_flags & 1u) == 0u) pica_light_vector += pica_view;
        float pica_light_distance = pica_lighting_length(pica_light_vector);
        pica_light_vector = pica_lighting_normalize(pica_light_vector);
        vec3 pica_spot = fragment_uniforms.lighting_spot_direction[pica_light].xyz;
        vec3 pica_half = pica_normalized_view + pica_light_vector;
        float pica_ndotl = pica_lighting_dot(pica_light_vector, normal);
        pica_ndotl = pica_two_sided ? abs(pica_ndotl) : max(pica_ndotl, 0.0);
        float pica_highlight = (fragment_uniforms.lighting_program.control.w & 1u) != 0u ? sign(pica_ndotl) : 1.0;
        float pica_geometric = 0.0;
        if ((pica_light_flags & 12u) != 0u) {
            float pica_half_square = pica_lighting_dot(pica_half, pica_half);
            pica_geometric = pica_half_square == 0.0 ? 0.0 : min(pica_ndotl / pica_half_square, 1.0);
        }
        float pica_spot_attenuation = 1.0;
        if ((pica_light_flags & 32u) != 0u) {
            pica_spot_attenuation = pica_program_lut(fragment_uniforms.lighting_program, 2, 8 + int(pica_light),
                pica_two_sided, normal, tangent, pica_normalized_view, pica_light_vector, pica_half, pica_spot);
        }
        float pica_distance_attenuation = 1.0;
        if ((pica_light_flags & 64u) != 0u) {
            vec4 pica_attenuation_terms = fragment_uniforms.lighting_attenuation[pica_light];
            pica_distance_attenuation = pica_lighting_lut_unsigned(16 + int(pica_light),
                clamp(pica_attenuation_terms.y * pica_light_distance + pica_attenuation_terms.x, 0.0, 1.0));
        }
        float pica_attenuation = pica_spot_attenuation * pica_distance_attenuation;
        float pica_d0 = fragment_uniforms.lighting_program.luts[0].w != 0.0
            ? pica_program_lut(fragment_uniforms.lighting_program, 0, 0, pica_two_sided, normal, tangent,
                               pica_normalized_view, pica_light_vector, pica_half, pica_spot)
            : 1.0;
        vec3 pica_specular0 = fragment_uniforms.lighting_specular0[pica_light].rgb * pica_d0;
        if ((pica_light_flags & 4u) != 0u) pica_specular0 *= pica_geometric;
        float pica_red = fragment_uniforms.lighting_program.luts[6].w != 0.0
            ? pica_program_lut(fragment_uniforms.lighting_program, 6, 6, pica_two_sided, normal, tangent,
                               pica_normalized_view, pica_light_vector, pica_half, pica_spot)
            : 1.0;
        float pica_green = fragment_uniforms.lighting_program.luts[5].w != 0.0
            ? pica_program_lut(fragment_uniforms.lighting_program, 5, 5, pica_two_sided, normal, tangent,
                               pica_normalized_view, pica_light_vector, pica_half, pica_spot)
            : pica_red;
        float pica_blue = fragment_uniforms.lighting_program.luts[4].w != 0.0
            ? pica_program_lut(fragment_uniforms.lighting_program, 4, 4, pica_two_sided, normal, tangent,
                               pica_normalized_view, pica_light_vector, pica_half, pica_spot)
            : pica_red;
        float pica_d1 = fragment_uniforms.lighting_program.luts[1].w != 0.0
            ? pica_program_lut(fragment_uniforms.lighting_program, 1, 1, pica_two_sided, normal, tangent,
                               pica_normalized_view, pica_light_vector, pica_half, pica_spot)
            : 1.0;
        vec3 pica_specular1 = fragment_uniforms.lighting_specular1[pica_light].rgb *
            vec3(pica_red, pica_green, pica_blue) * pica_d1;
        if ((pica_light_flags & 8u) != 0u) pica_specular1 *= pica_geometric;
        if (pica_slot + 1u == fragment_uniforms.lighting_program.control.x &&
            fragment_uniforms.lighting_program.luts[3].w != 0.0) {
            float pica_fresnel = pica_program_lut(fragment_uniforms.lighting_program, 3, 3, pica_two_sided, normal,
                tangent, pica_normalized_view, pica_light_vector, pica_half, pica_spot);
            if ((fragment_uniforms.lighting_program.control.z & 1u) != 0u) pica_diffuse_sum.a = pica_fresnel;
            if ((fragment_uniforms.lighting_program.control.z & 2u) != 0u) pica_specular_sum.a = pica_fresnel;
        }
        bool pica_light_shadowed = (pica_light_flags & 16u) != 0u;
        vec3 pica_diffuse = fragment_uniforms.lighting_diffuse[pica_light].rgb * pica_ndotl;
        if ((fragment_uniforms.lighting_program.control.w & 2u) != 0u && pica_light_shadowed) {
            pica_diffuse *= pica_shadow_factor.rgb;
        }
        pica_diffuse_sum.rgb += pica_diffuse * pica_attenuation +
            fragment_uniforms.lighting_ambient[pica_light].rgb * pica_attenuation;
        vec3 pica_specular = (pica_specular0 + pica_specular1) * pica_highlight * pica_attenuation;
        if ((fragment_uniforms.lighting_program.control.w & 4u) != 0u && pica_light_shadowed) {
            pica_specular *= pica_shadow_factor.rgb;
        }
        pica_specular_sum.rgb += pica_specular;
    }
    if ((fragment_uniforms.lighting_program.control.w & 8u) != 0u) {
        if ((fragment_uniforms.lighting_program.control.z & 1u) != 0u) pica_diffuse_sum.a *= pica_shadow_factor.a;
        if ((fragment_uniforms.lighting_program.control.z & 2u) != 0u) pica_specular_sum.a *= pica_shadow_factor.a;
    }
)";

// Global ambient is added once, after the loop, so neither shadow nor attenuation affects it.
// Clamping waits until here, which lets the sums pass 1.0 while lights accumulate. Both targets
// must already be declared in main.
constexpr std::string_view kEpilogue = R"(    pica_diffuse_sum.rgb += fragment_uniforms.lighting_global_ambient.rgb;
    primary_fragment_color = clamp(pica_diffuse_sum, vec4(0.0), vec4(1.0));
    secondary_fragment_color = clamp(pica_specular_sum, vec4(0.0), vec4(1.0));
)";

// Copies text to out with each occurrence of from replaced, in one pass from left to right.
// Inserted text is not searched again, so a replacement that contains the key cannot loop, and
// equal from and to yield a plain copy. from must not be empty, because the position advances by
// its length.
void AppendReplacing(std::string& out, std::string_view text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(from, at);
        if (found == std::string_view::npos) {
            out.append(text.substr(at));
            return;
        }
        out.append(text.substr(at, found - at));
        out.append(to);
        at = found + from.size();
    }
}

// The "u" suffix keeps each literal unsigned, matching the uvec4 members and allowing values with
// bit 31 set.
void AppendUvec4(std::string& out, const std::array<std::uint32_t, 4>& v) {
    fmt::format_to(std::back_inserter(out), "uvec4({}u, {}u, {}u, {}u)", v[0], v[1], v[2], v[3]);
}

// Writes the whole program as one constant in main. Its values are known when the shader is
// compiled, so branches on its flags can be folded. The literal sizes 8 and 7 in the text must
// equal the lengths of the arrays walked here, or the GLSL constructor will not match.
void AppendConstantProgram(std::string& out, const Fast::Renderer3ds::PicaLightingProgram& program) {
    using FragmentLightingText::FloatLiteral;
    out += "    const PicaLightingProgram pica_lighting_constant_program = PicaLightingProgram(";
    AppendUvec4(out, program.control);
    out += ", uvec4[8](";
    for (std::size_t i = 0; i < program.lights.size(); ++i) {
        if (i != 0) out += ", ";
        AppendUvec4(out, program.lights[i]);
    }
    out += "), vec4[7](";
    for (std::size_t i = 0; i < program.luts.size(); ++i) {
        const auto& lut = program.luts[i];
        if (i != 0) out += ", ";
        fmt::format_to(std::back_inserter(out), "vec4({}, {}, {}, {})", FloatLiteral(lut[0]), FloatLiteral(lut[1]),
                       FloatLiteral(lut[2]), FloatLiteral(lut[3]));
    }
    out += "));\n";
}

}  // namespace

namespace FragmentLightingText {

// Gives the shortest decimal text that parses back to the same float, independent of the locale.
// 1.0f is converted to "1" and leaves as "1.0", 16777216 becomes "16777216.0", while 0.1 and
// exponent forms such as "1e+20" stay as they are.
std::string FloatLiteral(float value) {
    // Text such as "inf" would not compile.
    if (!std::isfinite(value)) {
        // NaN arrives here as well as infinity and is replaced by the largest or lowest finite
        // value according to its sign bit.
        value = std::signbit(value) ? std::numeric_limits<float>::lowest() : std::numeric_limits<float>::max();
    }
    // The shortest form of a float needs about 15 characters at most, as in "-1.1754944e-38", so
    // 32 leave ample room.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Without a point or exponent GLSL would read the digits as an integer literal.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace FragmentLightingText

// Returns true with both strings empty when lighting is off, and false, also with empty strings,
// when the configuration is not supported; error and purpose are only passed on to that check. On
// success the caller places declarations before main and body inside it, after the locals the
// epilogue assigns. The two expressions are GLSL text evaluated in main, and an empty one means no
// such input. A parametric caller must have declared PicaLightingProgram and the tev-independent
// uniform member lighting_program beforehand.
bool GenerateTavroPicaFragmentLightingSource(const TavroPicaDrawPacket& packet, std::string_view bump_expression,
                                             std::string_view shadow_expression, std::string& declarations,
                                             std::string& body, std::string* error,
                                             TavroPicaShaderBuildPurpose purpose, bool parametric) {
    // Cleared before any return, so that text from an earlier call cannot survive in reused
    // strings.
    declarations.clear();
    body.clear();
    const Fast::Tavro::PicaFragmentLightingState state = Fast::Tavro::DecodePicaFragmentLighting(packet.registers);
    if (!state.enabled) return true;
    if (!TavroPicaFragmentLightingConfigurationSupported(packet, error, purpose)) return false;
    const std::string_view program = parametric ? kUniformProgram : kConstantProgram;

    declarations += kMathHelpers;
    // In parametric programs the uniform block already needs this structure, and a second
    // definition would not compile.
    if (!parametric) declarations += kProgramStructure;
    // This choice follows the decoded state in parametric mode too, so two parametric sources can
    // still differ in whether they use tables.
    declarations += Fast::Tavro::PicaLightingUsesLuts(state) ? kLutLookups : kLutStubs;
    // Follows the lookups because GLSL requires a function to be declared before it is called.
    declarations += kProgramFunctions;

    // Alpha starts at 1.0 and keeps that value unless the Fresnel term replaces it or the shadow
    // alpha scales it.
    body += "    precise vec4 pica_diffuse_sum = vec4(0.0, 0.0, 0.0, 1.0);\n";
    body += "    precise vec4 pica_specular_sum = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // Has to precede the surface call below, which already names the constant.
    if (!parametric) AppendConstantProgram(body, Fast::Tavro::BuildPicaLightingProgram(state));
    body += "    vec3 pica_surface_normal, pica_surface_tangent;\n";
    body += "    vec4 pica_shadow_factor;\n";
    // The shadow default of 1.0 leaves light unchanged, provided the program does not invert it.
    // The bump default matters only in modes 1 and 2, where zero would decode to -1 in each
    // component.
    fmt::format_to(std::back_inserter(body),
                   "    pica_program_surface({}, {}, {}, pica_surface_normal, pica_surface_tangent, "
                   "pica_shadow_factor);\n",
                   program, bump_expression.empty() ? "vec4(0.0)" : bump_expression,
                   shadow_expression.empty() ? "vec4(1.0)" : shadow_expression);
    // Reads the surface vectors, so it must come after the call that fills them.
    body += kFrame;
    // In the loop, flag bit 0 marks a light whose position is used as a direction, without adding
    // the view vector. Spot tables start at 8 and distance tables at 16, so light 3 reads tables
    // 11 and 19. Green and blue reflection fall back to red when their own table is disabled. The
    // Fresnel term is taken from the last active slot only, which makes the slot order
    // significant. Shadow affects diffuse and specular light per flagged light, but not the
    // ambient part, and alpha is shadowed once after the loop.
    AppendReplacing(body, kLightLoop, kUniformProgram, program);
    body += kEpilogue;
    return true;
}

}  // namespace TavroNativeGame
