/*
 * Turns a generated fragment program into a toon-shaded one and derives a key for the result. A
 * draw is classified first, and a rejected draw keeps its base key and gets no text. An accepted
 * draw gets declarations (the shading functions, a function that yields the style, then functions
 * that read the program's own variables) and a short body that calls them, placed at the lighting
 * results or behind the combiners. In the constant form text and key come from the same style, so
 * a style field that newly reaches the text has to reach the key too.
 */
#include "fast/tavro/shaders/variants/pica_toon_variant.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/analysis/pica_shader_hook_layout_usability.h"

namespace Fast::Tavro {

namespace {

using Renderer3ds::kPicaShaderOffsetNone;
namespace Flag = PicaShaderHookFlag;

// The guide is the luminance of the lighting, and control.x holds the number of steps, one less
// than the bands. With four even bands and no softness, a guide of 0.6 scales to 1.8, whose
// fraction passes 0.5, so the band is 2 / 3 and a lit colour is multiplied by 0.667 / 0.6, about
// 1.11. The divisor stays at 0.05 or more and the factor at 2 or less, so dark pixels do not blow
// up. Custom bands add one rise per threshold; the loop runs five times whatever the count and
// discards the surplus rounds.
constexpr std::string_view kLibrary = R"(
struct ToonSurfaceParameters {
    vec4 control;
    vec4 shadow;
    vec4 rim;
    vec4 flags;
    vec4 levels[2];
    vec4 thresholds[2];
};
// Selects, never branches, on the style: the software device builds and keeps a new program for every
// draw whose uniform block it sees bound again when a branch tests only uniforms (a loop bound counts).
float tavro_toon_transition(float edge, float softness, float guide) {
    return softness > 0.0 ? smoothstep(edge - softness, edge + softness, guide) : step(edge, guide);
}
float tavro_toon_level(ToonSurfaceParameters p, int k) {
    return p.levels[k / 4][k % 4];
}
float tavro_toon_threshold(ToonSurfaceParameters p, int k) {
    return p.thresholds[k / 4][k % 4];
}
float tavro_toon_band_luminance(float guide, ToonSurfaceParameters p) {
    float n = p.control.x;
    float softness = p.control.y;
    float scaled = guide * n;
    float even = (floor(scaled) + tavro_toon_transition(0.5, softness, fract(scaled))) / n;
    int count = int(n);
    float result = tavro_toon_level(p, 0);
    // Five edges at most: six bands.
    for (int i = 0; i < 5; ++i) {
        float threshold = tavro_toon_threshold(p, i);
        float ahead = abs(tavro_toon_threshold(p, i + 1) - threshold);
        float behind = abs(threshold - tavro_toon_threshold(p, max(i - 1, 0)));
        float inner = i == 0 ? ahead : i == count - 1 ? behind : min(ahead, behind);
        float spacing = count > 1 ? inner : 1.0;
        float rise = tavro_toon_level(p, i + 1) - tavro_toon_level(p, i);
        float raised = result + rise * tavro_toon_transition(threshold, softness * max(spacing, 0.001), guide);
        result = i < count ? raised : result;
    }
    return p.control.w < 0.5 ? even : clamp(result, 0.0, 1.0);
}
vec3 tavro_toon_banded_color(vec3 source, vec3 lighting, float hasLighting, bool shadowTint,
                             ToonSurfaceParameters p) {
    const vec3 weights = vec3(0.2126, 0.7152, 0.0722);
    float guide = clamp(dot(lighting, weights), 0.0, 1.0);
    float band = tavro_toon_band_luminance(guide, p);
    float scale = mix(1.0, clamp(band / max(guide, 0.05), 0.0, 2.0), hasLighting);
    vec3 c = source * scale;
    c = mix(vec3(dot(c, weights)), c, p.control.z);
    if (shadowTint) {
        float mask = (1.0 - smoothstep(0.0, 0.55, band)) * hasLighting;
        c = mix(c, c * p.shadow.rgb, mask * p.shadow.w);
    }
    return c;
}
vec3 tavro_toon_direction(vec3 v) {
    return dot(v, v) <= 0.000001 ? vec3(0.0, 0.0, 1.0) : normalize(v);
}
vec3 tavro_toon_rim(vec3 normal, vec3 view, ToonSurfaceParameters p) {
    float facing = abs(dot(tavro_toon_direction(normal), tavro_toon_direction(view)));
    float rim = pow(clamp(1.0 - facing, 0.0, 1.0), p.flags.z);
    return p.rim.rgb * rim * p.rim.w;
}
vec3 tavro_toon_surface_response(vec3 source, vec3 lighting, vec3 normal, vec3 view, ToonSurfaceParameters p) {
    vec3 banded = tavro_toon_banded_color(source, lighting, p.flags.y, true, p);
    vec3 toon = clamp(banded + tavro_toon_rim(normal, view, p), 0.0, 1.0);
    return p.flags.x < 0.5 ? source : toon;
}
vec3 tavro_toon_diffuse_response(vec3 source, vec3 lighting, ToonSurfaceParameters p) {
    vec3 toon = clamp(tavro_toon_banded_color(source, lighting, p.flags.y, true, p), 0.0, 1.0);
    return p.flags.x < 0.5 ? source : toon;
}
)";

// Names pica_primary_color, pica_normquat and pica_view directly, so a program without one of them
// would not compile with this text. It also calls tavro_toon_parameters, which has to be declared
// in front of it. A quaternion of nearly zero length cannot be normalized and gives the +z axis.
// tavro_material_bands passes the light as its own source colour, so the result is the banded
// light itself.
constexpr std::string_view kApplication = R"(vec3 tavro_toon_rotate_z(vec4 q) {
    if (dot(q, q) < 0.000001) {
        return vec3(0.0, 0.0, 1.0);
    }
    q = normalize(q);
    return vec3(2.0 * (q.x * q.z + q.w * q.y), 2.0 * (q.y * q.z - q.w * q.x), 1.0 - 2.0 * (q.x * q.x + q.y * q.y));
}
vec3 tavro_apply_toon(vec3 source) {
    return tavro_toon_surface_response(source, pica_primary_color.rgb, tavro_toon_rotate_z(pica_normquat), pica_view,
                                       tavro_toon_parameters());
}
vec3 tavro_material_bands(vec3 lighting, bool shadow_tint) {
    return clamp(tavro_toon_banded_color(lighting, lighting, 1.0, shadow_tint, tavro_toon_parameters()), 0.0, 1.0);
}
vec3 tavro_material_rim(vec3 normal) {
    return tavro_toon_rim(normal, pica_view, tavro_toon_parameters());
}
)";

constexpr std::string_view kToonMain = "void main()";
constexpr std::string_view kToonDepthLine = "    float pica_z_over_w = -gl_FragCoord.z;";
constexpr std::string_view kToonVariantMarker = "    // TAVRO_PICA_MATERIAL_TOON_POINT";
// Starts with a newline and ends without one because it is inserted directly behind the marker
// text, whose own line end then closes the last statement. The rim is added to the secondary
// colour alone.
constexpr std::string_view kMaterialBody =
    "\n    primary_fragment_color.rgb = tavro_material_bands(primary_fragment_color.rgb, true);"
    "\n    secondary_fragment_color.rgb = clamp(tavro_material_bands(secondary_fragment_color.rgb, false) + "
    "tavro_material_rim(normal), 0.0, 1.0);";
constexpr std::string_view kCombinerBody = "    combiner_output.rgb = tavro_apply_toon(combiner_output.rgb);\n";

constexpr std::uint64_t kKeyBasis = 0xf15eee8fda36b811ull;
constexpr std::uint64_t kKeyMultiplier = 0x9ffaac085635bc91ull;
constexpr std::uint64_t kToonFnvPrime = 0x100000001b3ull;

// Band counts below 3 give two flat levels; more than six are not representable.
std::uint32_t BandCount(const ToonStyleSettings& style) {
    // The lower limit keeps the step count, bands minus one, at 1 or more, and the shader divides
    // by it. A setting of 0 or 1 acts like 2.
    return std::clamp<std::uint32_t>(style.LightBands, 2, static_cast<std::uint32_t>(kMaximumToonLightBands));
}

// Running 64-bit hash in which the order of the calls matters. Bytes takes the low byte first, xor
// then multiply as in FNV-1a; Mix folds in a whole word at once with a different multiplier.
class KeyHash {
public:
    explicit KeyHash(std::uint64_t value) : value_(value) {}
    void Bytes(std::uint64_t bits, int count) {
        for (int i = 0; i < count; ++i) {
            value_ = (value_ ^ ((bits >> (8 * i)) & 0xFFu)) * kToonFnvPrime;
        }
    }
    // Hashes the bit pattern and not the numeric value, so 0.0 and -0.0 give different keys
    // although they compare equal.
    void Float(float value) { Bytes(std::bit_cast<std::uint32_t>(value), 4); }
    void Mix(std::uint64_t value) { value_ = (value_ ^ value) * kKeyMultiplier; }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_;
};

std::string GlslVec4(float x, float y, float z, float w) {
    using PicaToonDetail::Float;
    return "vec4(" + Float(x) + ", " + Float(y) + ", " + Float(z) + ", " + Float(w) + ")";
}

// GLSL matches constructor arguments by position, so they have to follow the member order of
// ToonSurfaceParameters in kLibrary: control, shadow, rim, flags, levels, thresholds.
std::string ConstantParameters(const ToonStyleSettings& style, bool has_lighting) {
    const auto& levels = style.LightBandLevels;
    const auto& thresholds = style.LightBandThresholds;
    std::string text = "\nToonSurfaceParameters tavro_toon_parameters() {\n    return ToonSurfaceParameters(";
    // control.x is the number of steps between bands, not the number of bands: four bands write
    // 3.000000.
    text += GlslVec4(static_cast<float>(BandCount(style) - 1), style.BandSoftness, style.Saturation,
                     style.CustomLightBands ? 1.0f : 0.0f);
    text += ", " + GlslVec4(style.ShadowTint[0], style.ShadowTint[1], style.ShadowTint[2], style.ShadowStrength);
    text += ", " + GlslVec4(style.RimTint[0], style.RimTint[1], style.RimTint[2], style.RimStrength);
    // flags.x at 1 switches the response functions on, which return the source colour unchanged
    // below 0.5. flags.y tells whether the primary colour carries lighting, and flags.z is the
    // exponent of the rim.
    text += ", " + GlslVec4(1.0f, has_lighting ? 1.0f : 0.0f, style.RimWidth, 0.0f);
    text += ", vec4[2](" + GlslVec4(levels[0], levels[1], levels[2], levels[3]) + ", " +
            GlslVec4(levels[4], levels[5], 0.0f, 0.0f) + ")";
    text += ", vec4[2](" + GlslVec4(thresholds[0], thresholds[1], thresholds[2], thresholds[3]) + ", " +
            GlslVec4(thresholds[4], 0.0f, 0.0f, 0.0f);
    text += "));\n}\n";
    return text;
}

std::string UniformParameters(bool has_lighting) {
    std::string text =
        "\nlayout(set=0,binding=15,std140) uniform TavroToonSurface {\n    ToonSurfaceParameters parameters;\n"
        "} tavro_toon_uniforms;\nToonSurfaceParameters tavro_toon_parameters() {\n"
        "    ToonSurfaceParameters p = tavro_toon_uniforms.parameters;\n    p.flags.y = ";
    text += has_lighting ? "1.0" : "0.0";
    text += ";\n    return p;\n}\n";
    return text;
}

// The style whose key stands for every style of the uniform-driven form.
ToonStyleSettings UniformKeyStyle() {
    ToonStyleSettings style;
    style.LightBands = 4;
    // With custom bands off, VariantKey skips the level and threshold arrays, so they need no
    // values here. This style feeds the key alone and never the shader text.
    style.CustomLightBands = false;
    style.BandSoftness = 0.228f;
    style.Saturation = 1.09f;
    style.ShadowTint = {0.48f, 0.56f, 0.72f};
    style.ShadowStrength = 1.0f;
    style.RimStrength = 0.34f;
    style.RimWidth = 3.17f;
    style.RimTint = {1.0f, 0.93f, 0.72f};
    return style;
}

// Stops at the limit, so a limit of 2 answers whether a name repeats without counting further. The
// search resumes one character after the start of a match, so overlapping matches count too: aa
// occurs twice in aaa.
std::size_t CountToonOccurrences(std::string_view text, std::string_view needle, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos && count < limit;
         at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

namespace PicaToonDetail {

std::string Float(float value) {
    // to_chars never consults the locale; 64 bytes hold any float in fixed notation with six decimals.
    std::array<char, 64> buffer{};
    // The largest finite float has 39 digits before the point; with sign, point and six decimals
    // that makes 47 characters, so the buffer cannot run out.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
    return std::string(buffer.data(), result.ptr);
}

std::string Declarations(const ToonStyleSettings& style, bool has_lighting, bool uniform_driven) {
    std::string text(kLibrary);
    text += uniform_driven ? UniformParameters(has_lighting) : ConstantParameters(style, has_lighting);
    text += kApplication;
    return text;
}

std::uint64_t VariantKey(std::uint64_t base_key, ToonMode mode, const ToonStyleSettings& style) {
    KeyHash hash(kKeyBasis);
    hash.Bytes(base_key, 8);
    const std::uint32_t bands = BandCount(style);
    hash.Mix(static_cast<std::uint8_t>(mode));
    hash.Mix(bands);
    hash.Mix(style.CustomLightBands ? 1u : 0u);
    // Just the entries in use are hashed: four custom bands take four levels and three thresholds.
    // The constant text still carries the rest, but the shader's loop drops them, so styles that
    // differ only there can share a key.
    if (style.CustomLightBands) {
        for (std::uint32_t i = 0; i < bands; ++i) hash.Float(style.LightBandLevels[i]);
        for (std::uint32_t i = 0; i + 1 < bands; ++i) hash.Float(style.LightBandThresholds[i]);
    }
    for (const float value : {style.BandSoftness, style.Saturation, style.ShadowTint[0], style.ShadowTint[1],
                              style.ShadowTint[2], style.ShadowStrength, style.RimStrength, style.RimWidth,
                              style.RimTint[0], style.RimTint[1], style.RimTint[2]}) {
        hash.Float(value);
    }
    return hash.value();
}

}  // namespace PicaToonDetail

std::string_view ToonSurfaceLibraryText() { return kLibrary; }

PicaToonEligibility ClassifyPicaToonDraw(const PicaToonDrawInfo& info, ToonMode mode) {
    if (mode == ToonMode::Off) return PicaToonEligibility::ToonOff;
    if (info.color_target != 1) return PicaToonEligibility::NoColorTarget;
    if (info.depth_test == 0 || info.depth_write == 0) return PicaToonEligibility::NoDepth;
    // Alpha does not count: a mask of 0x8 leaves 0 here and is refused, while 0x9 passes.
    if ((info.color_write_mask & 0x7u) == 0) return PicaToonEligibility::NoColorWrites;
    return PicaToonEligibility::Eligible;
}

// Chooses the body and its place from the layout's flags without seeing the program text;
// inserting the two texts is left to the caller. On each early return the key is still the base
// key and both texts are empty.
PicaToonInstrumentation BuildPicaToonInstrumentation(std::uint64_t base_key, const PicaToonDrawInfo& info,
                                                     ToonMode mode, const ToonStyleSettings& style,
                                                     const Renderer3ds::PicaShaderHookLayout& hooks,
                                                     bool uniform_driven) {
    PicaToonInstrumentation result;
    result.key = base_key;
    const PicaToonEligibility eligibility = ClassifyPicaToonDraw(info, mode);
    result.eligibility = static_cast<std::uint8_t>(eligibility);
    if (eligibility != PicaToonEligibility::Eligible) return result;

    const auto missing_hooks = [&result] {
        result.eligibility = static_cast<std::uint8_t>(PicaToonEligibility::MissingHooks);
        return result;
    };
    const auto has = [&hooks](std::uint32_t flags) { return (hooks.flags & flags) == flags; };
    // These three flags cover the inputs that kApplication names, so both placements depend on
    // them.
    if (!PicaShaderHookLayoutUsable(hooks) || !has(Flag::kNormalQuaternion | Flag::kPrimaryColor | Flag::kViewVector)) {
        return missing_hooks();
    }
    // A program that lacks one of these is not refused yet: it can still take the combiner form,
    // with material_point left at 0.
    if (mode == ToonMode::PicaMaterial &&
        has(Flag::kCombinerOutput | Flag::kNormalValue | Flag::kToonPoint | Flag::kSecondaryColor) &&
        hooks.lighting_offset != kPicaShaderOffsetNone) {
        result.body = kMaterialBody;
        result.hook_offset = kPicaToonLightingHook;
        result.material_point = 1;
    } else if (has(Flag::kCombinerOutput) && hooks.depth_line_offset != kPicaShaderOffsetNone) {
        result.body = kCombinerBody;
        result.hook_offset = kPicaToonDepthLineHook;
    } else {
        return missing_hooks();
    }
    result.declarations = PicaToonDetail::Declarations(style, has(Flag::kRoundedPrimaryReused), uniform_driven);
    // The caller's style stays out of the uniform-driven key because its values come from the
    // bound block. The extra xor and multiply keep that key apart from the constant form of a draw
    // whose style has the same values.
    result.key = uniform_driven
                     ? (PicaToonDetail::VariantKey(base_key, mode, UniformKeyStyle()) ^ 0xFu) * kKeyMultiplier
                     : PicaToonDetail::VariantKey(base_key, mode, style);
    return result;
}

PicaToonShaderVariant BuildPicaToonShaderVariant(std::string_view source, std::uint64_t base_key,
                                                 const PicaToonDrawInfo& info, ToonMode mode,
                                                 const ToonStyleSettings& style) {
    PicaToonShaderVariant result;
    result.key = base_key;
    const PicaToonEligibility eligibility = ClassifyPicaToonDraw(info, mode);
    result.eligibility = static_cast<std::uint8_t>(eligibility);
    if (eligibility != PicaToonEligibility::Eligible) return result;

    // Without main the body stays empty, so the depth line search fails too and one test covers
    // both cases. Offsets found in body count from main, not from the start of the source.
    const std::size_t main = source.find(kToonMain);
    const std::string_view body = main == std::string_view::npos ? std::string_view{} : source.substr(main);
    const std::size_t depth_line = body.find(kToonDepthLine);
    if (depth_line == std::string_view::npos) {
        result.eligibility = static_cast<std::uint8_t>(PicaToonEligibility::MissingHooks);
        return result;
    }
    const std::size_t marker = body.find(kToonVariantMarker);
    result.material_point = marker != std::string_view::npos && mode == ToonMode::PicaMaterial ? 1 : 0;
    // A single occurrence counts as unlit; the name has to turn up a second time, beyond the place
    // that introduces it.
    const bool has_lighting = CountToonOccurrences(source, "rounded_primary_color", 2) >= 2;

    std::string text(source.substr(0, main));
    text += PicaToonDetail::Declarations(style, has_lighting, false);
    if (result.material_point != 0) {
        const std::size_t insert_at = marker + kToonVariantMarker.size();
        text += body.substr(0, insert_at);
        text += kMaterialBody;
        text += body.substr(insert_at);
    } else {
        text += body.substr(0, depth_line);
        text += kCombinerBody;
        text += body.substr(depth_line);
    }
    result.source = std::move(text);
    result.key = PicaToonDetail::VariantKey(base_key, mode, style);
    return result;
}

// The block has to declare an instance called tavro_uber with a toon member, and it goes behind
// the library because it names ToonSurfaceParameters. lighting_expression is pasted as the right
// side of a float assignment, so a conditional needs no parentheses, but a macro it uses has to be
// defined ahead of this text.
std::string PicaToonUberDeclarations(std::string_view block, std::string_view lighting_expression) {
    std::string text(kLibrary);
    text += block;
    text += "ToonSurfaceParameters tavro_toon_parameters() {\n    ToonSurfaceParameters p = tavro_uber.toon;\n"
            "    p.flags.y = ";
    text += lighting_expression;
    text += ";\n    return p;\n}\n";
    text += kApplication;
    return text;
}

}  // namespace Fast::Tavro
