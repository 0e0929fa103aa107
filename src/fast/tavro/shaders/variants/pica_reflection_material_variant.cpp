/*
 * Sorts draws by whether and how they can fill pica_material_guide, then rewrites the statement
 * that fills it. Both classifiers run the same draw checks first; one then reads hook flags, the
 * other searches the program text. BuildPicaReflectionMaterialShaderVariant uses the text form and
 * either writes constants from explicit parameters or swaps in a calibrated specular formula. The
 * searched strings must match the emitted program text character for character, or the draw is
 * reported as kMissingHooks or kNoSpecularSignal.
 */
#include "fast/tavro/shaders/variants/pica_reflection_material_variant.h"

#include <bit>
#include <cmath>
#include <utility>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/analysis/pica_shader_hook_layout_usability.h"
#include "fast/tavro/shaders/variants/pica_toon_variant.h"

namespace Fast::Tavro {

namespace {

namespace Class = PicaReflectionClass;

constexpr std::string_view kMaterialGuide = "pica_material_guide";
constexpr std::string_view kReflectionSpecularLine =
    "    float tavro_specular_signal = clamp(max(max(secondary_fragment_color.r, secondary_fragment_color.g), "
    "secondary_fragment_color.b) * 4.0, 0.0, 1.0);\n";
constexpr std::string_view kReflectionToonMarker = "    // TAVRO_PICA_MATERIAL_TOON_POINT";
// Must directly follow kReflectionSpecularLine in the program, since the rewrite searches for the
// two as one string. A strongest channel of 0.1 gives a signal of 0.4 and a second component of
// 0.7.
constexpr std::string_view kMaterialLine =
    "    pica_material_guide = vec4(tavro_specular_signal, clamp(1.0 - tavro_specular_signal * 0.75, 0.08, 1.0), "
    "1.0, 0.0);\n";
// Replaces both lines above, including the declaration of tavro_specular_signal, so no later
// statement may read that variable. A strongest channel up to 0.015 gives reflectivity 0.12 and
// roughness 0.72, one of 0.3 or more gives 1.0 and 0.16, and the midpoint 0.1575 gives 0.56 and
// 0.44.
constexpr std::string_view kCalibratedSpecular =
    "    float tavro_specular_peak = max(max(secondary_fragment_color.r, secondary_fragment_color.g), "
    "secondary_fragment_color.b);\n"
    "    float tavro_specular_energy = dot(secondary_fragment_color.rgb, vec3(0.2126, 0.7152, 0.0722));\n"
    "    float tavro_specular_response = smoothstep(0.015, 0.300, max(tavro_specular_peak, tavro_specular_energy));\n"
    "    float tavro_material_reflectivity = mix(0.120, 1.0, tavro_specular_response);\n"
    "    float tavro_material_roughness = mix(0.720, 0.160, tavro_specular_response);\n"
    "    pica_material_guide = vec4(tavro_material_reflectivity, tavro_material_roughness, (127.0 / 255.0), 0.0); "
    "// TAVRO calibrated specular material\n";

// Each rewrite has its own salt. The calibrated text has no parameters, so a plain XOR is enough
// for it; the explicit key also has to mix in both material values.
constexpr std::uint64_t kExplicitSalt = 0x7265666c74787402ull;
constexpr std::uint64_t kCalibratedSalt = 0x7265666c6d617402ull;
constexpr std::uint64_t kReflectionFnvPrime = 0x100000001b3ull;

// The checks both forms share; none when they pass.
std::optional<std::uint8_t> ClassifyDraw(const PicaReflectionMaterialDrawInfo& info, bool enabled) {
    // The order decides which reason is reported when several apply: a disabled draw without a
    // colour target yields kDisabled.
    if (!enabled) return Class::kDisabled;
    if (info.color_target != 1) return Class::kNoColorTarget;
    if (info.fragment_operation_mode != 0) return Class::kOperationMode;
    if (info.depth_test != 1 || info.depth_write == 0) return Class::kNoDepth;
    if ((info.color_write_mask & 0x7u) == 0) return Class::kNoColorWrites;
    return std::nullopt;
}

// Anything non-finite becomes 0, positive infinity included, so a bad parameter switches
// reflection off instead of raising it to full.
float ClampReflectivity(float value) {
    if (!std::isfinite(value) || value < 0.0f) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// Non-finite input falls back to fully rough, while finite values below 0.02, negative ones too,
// are raised to 0.02.
float ClampRoughness(float value) {
    if (!std::isfinite(value) || value > 1.0f) return 1.0f;
    return value < 0.02f ? 0.02f : value;
}

// The last "pica_material_guide =" statement up to its ";": start and end, or none.
std::optional<std::pair<std::size_t, std::size_t>> LastMaterialStatement(std::string_view source) {
    // The space before the equals sign keeps component writes such as "pica_material_guide.a ="
    // from matching. The search runs backwards because the last whole assignment is the one that
    // takes effect.
    constexpr std::string_view kAssignment = "pica_material_guide =";
    const std::size_t start = source.rfind(kAssignment);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t end = source.find(';', start + kAssignment.size());
    if (end == std::string_view::npos) return std::nullopt;
    return std::pair{start, end + 1};
}

}  // namespace

std::uint8_t ClassifyPicaReflectionMaterialDraw(const Renderer3ds::PicaShaderHookLayout& hooks,
                                                const PicaReflectionMaterialDrawInfo& info, bool enabled,
                                                const std::optional<ReflectionMaterialParameters>& explicit_material) {
    if (const auto refused = ClassifyDraw(info, enabled)) return *refused;
    if (!PicaShaderHookLayoutUsable(hooks)) return Class::kMissingHooks;
    // Explicit parameters need no specular signal, so they are accepted before the flag is looked
    // at.
    if (explicit_material) return Class::kExplicit;
    return (hooks.flags & PicaShaderHookFlag::kSecondaryBeforeSpecular) != 0 ? Class::kSpecular
                                                                             : Class::kNoSpecularSignal;
}

std::uint8_t ClassifyPicaReflectionMaterialDraw(std::string_view source, const PicaReflectionMaterialDrawInfo& info,
                                                bool enabled,
                                                const std::optional<ReflectionMaterialParameters>& explicit_material) {
    if (const auto refused = ClassifyDraw(info, enabled)) return *refused;
    // The guide's name has 19 characters, so a text of 18 or fewer cannot contain it.
    if (source.size() <= 18 || source.find(kMaterialGuide) == std::string_view::npos) return Class::kMissingHooks;
    if (explicit_material) return Class::kExplicit;
    const std::size_t specular = source.find(kReflectionSpecularLine);
    if (specular == std::string_view::npos) return Class::kNoSpecularSignal;
    const std::size_t marker = source.find(kReflectionToonMarker);
    if (marker == std::string_view::npos || source.find(kMaterialLine) == std::string_view::npos) {
        return Class::kMissingHooks;
    }
    const std::size_t after_marker = marker + kReflectionToonMarker.size();
    // Also protects the subtraction below, which would wrap around if the marker came after the
    // specular line.
    if (after_marker > specular) return Class::kNoSpecularSignal;
    const std::string_view between = source.substr(after_marker, specular - after_marker);
    // The specular line itself names secondary_fragment_color, so the searched range ends before
    // it; only a mention between marker and line counts as a signal.
    return between.find("secondary_fragment_color") != std::string_view::npos ? Class::kSpecular
                                                                              : Class::kNoSpecularSignal;
}

PicaReflectionMaterialShaderVariant BuildPicaReflectionMaterialShaderVariant(
    std::string_view source, std::uint64_t base_key, const PicaReflectionMaterialDrawInfo& info, bool enabled,
    const std::optional<ReflectionMaterialParameters>& explicit_material) {
    PicaReflectionMaterialShaderVariant result;
    result.key = base_key;
    result.reflection_class = ClassifyPicaReflectionMaterialDraw(source, info, enabled, explicit_material);
    if (result.reflection_class == Class::kExplicit) {
        // Classification only proved that the guide's name occurs somewhere. Without a complete
        // assignment the class is lowered to kMissingHooks, with the base key and empty source
        // kept.
        const auto statement = LastMaterialStatement(source);
        if (!statement) {
            result.reflection_class = Class::kMissingHooks;
            return result;
        }
        // The clamped values feed both text and key, so reflectivities of 1.0 and 1.5 lead to the
        // same variant.
        const float reflectivity = ClampReflectivity(explicit_material->reflectivity);
        const float roughness = ClampRoughness(explicit_material->roughness);
        std::string text(source.substr(0, statement->first));
        // The new text ends in a line comment without a line break, so whatever follows the old
        // semicolon on its line becomes part of that comment; the statement must be the last code
        // on its line.
        text += "pica_material_guide = vec4(" + PicaToonDetail::Float(reflectivity) + ", " +
                PicaToonDetail::Float(roughness) + ", (127.0 / 255.0), 0.0); // TAVRO explicit texture material";
        text += source.substr(statement->second);
        result.source = std::move(text);
        // Mixes the float bit patterns one after the other. The prime is odd, so multiplying
        // modulo 2^64 maps different intermediate values to different results.
        std::uint64_t key = (base_key ^ kExplicitSalt ^ std::bit_cast<std::uint32_t>(reflectivity)) * kReflectionFnvPrime;
        result.key = (key ^ std::bit_cast<std::uint32_t>(roughness)) * kReflectionFnvPrime;
    } else if (result.reflection_class == Class::kSpecular) {
        std::string specular_pair(kReflectionSpecularLine);
        specular_pair += kMaterialLine;
        // The classifier found the two lines separately; here they must be adjacent, otherwise
        // nothing is replaced.
        const std::size_t at = source.find(specular_pair);
        if (at == std::string_view::npos) {
            result.reflection_class = Class::kMissingHooks;
            return result;
        }
        std::string text(source.substr(0, at));
        text += kCalibratedSpecular;
        text += source.substr(at + specular_pair.size());
        result.source = std::move(text);
        result.key = base_key ^ kCalibratedSalt;
    }
    return result;
}

}  // namespace Fast::Tavro
