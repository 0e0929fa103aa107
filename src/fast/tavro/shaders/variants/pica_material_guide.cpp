// The material guide: reflectivity, roughness and reflection weight for screen-space reflections,
// or a zero baseline for draws whose reactive mask or reflection needs the slot.

#include <bit>
#include <cmath>
#include <optional>

#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_build.h"
#include "fast/tavro/shaders/variants/pica_fragment_guide_texts.h"
#include "fast/tavro/shaders/variants/pica_reflection_material_variant.h"

namespace Fast::Tavro::Instrumentation {
namespace {

using Feature = PicaShaderInstrumentationFeature;

// Scales the range 0 to 2 into a channel that holds 0 to 1: weight 1 is stored as 127/255 and
// weight 2 as 254/255. Decoding multiplies by 255/127, so both factors must change together.
constexpr std::string_view kWeightHelpers =
    "\nfloat pica_encode_reflection_weight(float weight) {\n    return clamp(weight, 0.0, 2.0) * (127.0 / 255.0);\n}\n"
    "float pica_reflection_weight(vec4 material) {\n    return material.b * (255.0 / 127.0);\n}\n";

// Derives the material from the strength of the secondary colour. At or below 0.015 the response
// is 0, which gives reflectivity 0.12 and roughness 0.72; from 0.3 up it is 1, which gives 1.0 and
// 0.16. Halfway, at 0.1575, the results are 0.56 and 0.44. The constant 127/255 is an encoded
// weight of 1.
constexpr std::string_view kCalibratedSpecular =
    "    float tavro_specular_peak = max(secondary_fragment_color.r, max(secondary_fragment_color.g, "
    "secondary_fragment_color.b));\n"
    "    float tavro_specular_energy = dot(secondary_fragment_color.rgb, vec3(0.2126, 0.7152, 0.0722));\n"
    "    float tavro_specular_response = smoothstep(0.015, 0.300, max(tavro_specular_peak, tavro_specular_energy));\n"
    "    float tavro_material_reflectivity = mix(0.120, 1.0, tavro_specular_response);\n"
    "    float tavro_material_roughness = mix(0.720, 0.160, tavro_specular_response);\n"
    "    pica_material_guide = vec4(tavro_material_reflectivity, tavro_material_roughness, (127.0 / 255.0), 0.0); "
    "// TAVRO calibrated specular material\n";

// A NaN or an infinity takes the fallback and not the nearer limit, so an infinite reflectivity
// becomes 0 rather than 1. The result is finite, as it must be to be printed as a GLSL literal.
float Clamped(float value, float low, float high, float fallback) {
    return std::isfinite(value) ? std::fmin(std::fmax(value, low), high) : fallback;
}

}  // namespace

std::string_view ReflectionWeightFunctions() { return kWeightHelpers; }

std::string_view CalibratedSpecularMaterial() { return kCalibratedSpecular; }

// Declares the output and a zero value once, and later calls return true without adding text. The
// first caller is the one recorded as material_source. On false nothing has been added, so the
// caller can simply give up the guide.
bool MakeMaterialGuidePresent(Build& build, PicaEffectDecisions::MaterialWriter writer) {
    if (build.material_guide_present) return true;
    if (!build.usable || !build.LocationFree(2)) return false;
    build.declarations += "layout(location=2) out vec4 pica_material_guide;\n";
    build.epilogue += "    pica_material_guide = vec4(0.0); // TAVRO material guide baseline\n";
    build.variant.decisions.material_source = writer;
    build.material_guide_present = true;
    return true;
}

// Classifies the draw first and writes the guide only for the specular and explicit classes. The
// material then comes from the PBR shading, the request's explicit values or the calibrated
// specular estimate, in that order of preference.
void ReflectionMaterialGuide(Build& build) {
    const auto& request = build.request;
    auto& variant = build.variant;
    const PicaReflectionMaterialDrawInfo info{request.color_target, request.fragment_operation_mode, request.depth_test,
                                              request.depth_write, request.color_write_mask};
    std::optional<ReflectionMaterialParameters> material;
    if (request.reflection_material != nullptr) material = *request.reflection_material;
    variant.reflection_class = ClassifyPicaReflectionMaterialDraw(variant.hooks, info, true, material);
    // A PBR draw that tests and writes depth, writes colour and runs in mode 0 counts as specular
    // whatever the classifier said, because its own shading supplies reflectivity and roughness.
    if (build.pbr && request.depth_test != 0 && request.depth_write != 0 && request.fragment_operation_mode == 0 &&
        build.ColorWritten())
        variant.reflection_class = PicaReflectionClass::kSpecular;
    if (variant.reflection_class != PicaReflectionClass::kSpecular &&
        variant.reflection_class != PicaReflectionClass::kExplicit)
        return;
    // When the output cannot be had, the reported class changes too, so the variant does not claim
    // a reflective material that its text never writes.
    if (!MakeMaterialGuidePresent(build, PicaEffectDecisions::MaterialWriter::ReflectionMaterial)) {
        variant.reflection_class = PicaReflectionClass::kMissingHooks;
        return;
    }
    build.declarations += kWeightHelpers;
    build.Flag(0x1000000);
    if (build.pbr) {
        build.Flag(0x4000000);
        build.epilogue += "    pica_material_guide = vec4(pbr_reflectivity, pbr_roughness, "
                          "pica_encode_reflection_weight(pbr_material.specular_reflection_weight.y), 0.0);\n";
        // The other two forms change the key; without this one a PBR draw with and without reflections
        // would share a key for two texts.
        build.Salt("PICA_PBR_REFLECTION_MATERIAL_V1");
    } else if (request.reflection_material != nullptr) {
        // Non-finite inputs fall back to the least reflective material: reflectivity 0 and
        // roughness 1.
        const float r = Clamped(request.reflection_material->reflectivity, 0.0f, 1.0f, 0.0f);
        const float g = Clamped(request.reflection_material->roughness, 0.02f, 1.0f, 1.0f);
        build.Flag(0x2000000);
        variant.decisions.material_reflectivity = LiteralValue(r);
        variant.decisions.material_roughness = LiteralValue(g);
        build.epilogue += "    pica_material_guide = vec4(" + LiteralText(r) + ", " + LiteralText(g) +
                          ", (127.0 / 255.0), 0.0); // TAVRO explicit texture material\n";
        // Both values are printed into the text, so both enter the key. The multiplication between
        // them keeps equal values from cancelling, as they would in a plain xor, where 0.5 with
        // 0.5 and 1 with 1 would give the same key.
        std::uint64_t key = variant.key ^ std::bit_cast<std::uint32_t>(r) ^ 0x7265666C74787402ull;
        key = (key * kFnvPrime) ^ std::bit_cast<std::uint32_t>(g);
        variant.key = key * kFnvPrime;
    } else {
        // This text is the same for every draw that uses it, so one constant in the key is enough.
        build.epilogue += kCalibratedSpecular;
        variant.key ^= 0x7265666C6D617402ull;
    }
    build.Apply(Feature::ReflectionMaterial);
}

// Belongs after ReflectionMaterialGuide: a guide already present ends the stage here, whereas
// running first would record Baseline as the material source and alter the key of reflective draws
// as well.
void BaselineMaterialGuideStage(Build& build) {
    const auto& request = build.request;
    if (!(build.Wants(Feature::ReflectionMaterial) || build.Wants(Feature::ReactiveMask)) || build.material_guide_present)
        return;
    // A draw that leaves depth or colour alone gets no baseline, so it does not declare the output
    // for this stage's sake.
    if (request.depth_test == 0 || request.depth_write == 0 || !build.ColorWritten()) return;
    if (!MakeMaterialGuidePresent(build, PicaEffectDecisions::MaterialWriter::Baseline)) return;
    build.variant.key ^= 0x6D61746C62617365ull;
    build.Apply(Feature::MaterialGuideBaseline);
}

}  // namespace Fast::Tavro::Instrumentation
