/*
 * Generates the GLSL text of combiner shaders by running a template through the prism preprocessor
 * with variables derived from the decoded features. One template per shader id serves both stages,
 * and VERTEX_SHADER tells it which to emit. The template calls back into this code: append_formula
 * writes the combiner arithmetic and update_floats adds up the vertex size in numFloats. The
 * attribute and sampler lists are built separately from the same features, so their names, order
 * and conditions must stay in step with the templates.
 */
#include "fast/backends/opengl/ogl_combiner_shader_builder.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <variant>

#include "fast/prism/prism_processor.h"
#include "vorn/Context.h"
#include "vorn/resource/ResourceInitData.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/resource/type/Shader.h"

namespace Fast {

// Floats per vertex of the vertex template rendered last. RenderVsTemplate restarts it,
// UpdateFloats adds to it and CreateAndLoadNewShader copies it into the record, so it has to be
// read before the next vertex template is rendered.
int numFloats = 0;

namespace {

// Never null: the setter puts gfx_get_shader back when given a null pointer, so
// CombinerTemplatePath calls it unchecked.
ShaderPathLookup gShaderPathLookup = gfx_get_shader;

constexpr std::uint32_t kShaderResourceType = 0x53484144;  // "SHAD"

const char* const kNoise = "((random(vec3(floor(gl_FragCoord.xy * noise_scale), float(frame_count))) + 1.0) / 2.0)";

bool IsAny(std::int16_t id, std::initializer_list<std::int16_t> ids) {
    for (std::int16_t candidate : ids) {
        if (id == candidate) return true;
    }
    return false;
}

// The values are int, 0 or 1, because they go into prism::Value as they are, like the results of
// Flag.
struct PicaFlags {
    int textureEnvClamp;
    int textureEnvPostMultiply;
    int texture2MultAdd;
    int shadow2d;
    int fog;
    int alphaTest;
    int nativeTransform;
};

// Fog and alpha test need both a listed id and the matching feature bit, while the others depend
// on the id alone. Id -4 with fog on and no alpha threshold sets clamp, post-multiply, fog and
// native transform and leaves alpha test 0. Id -8 gets the native transform but is in none of the
// clamp, fog or alpha-test lists.
PicaFlags PicaFlagsOf(const CCFeatures& f) {
    const std::int16_t id = f.shader_id;
    return PicaFlags{
        IsAny(id, {-7, -4, -3, -2}) ? 1 : 0,
        id == -4 ? 1 : 0,
        id == ShaderId::kTexture2MultAdd ? 1 : 0,
        id == ShaderId::kShadow2d ? 1 : 0,
        f.opt_fog && IsAny(id, {-7, -5, -4, -3, -2}) ? 1 : 0,
        f.opt_alpha_threshold && IsAny(id, {-7, -6, -5, -4, -3, -2}) ? 1 : 0,
        id >= -8 && id <= -2 ? 1 : 0,
    };
}

prism::Value Flag(bool value) { return value ? 1 : 0; }

// Views onto the caller's copy of the record, which outlives the rendering.
prism::Value Bools(bool* data, std::vector<std::uint64_t> shape) { return prism::MTDArray<bool>{data, std::move(shape)}; }

std::string RenderTemplate(const std::unordered_map<std::string, prism::Value>& variables, const std::string& text) {
    prism::Processor processor;
    processor.populate(variables);
    processor.load(text);
    // Includes inside a template are read by the same function that loaded the template itself, so
    // both come from the resource manager.
    processor.include_loader = opengl_include_fs;
    return processor.process();
}

std::string LoadTemplateOrThrow(std::int16_t shaderId, const char* missingMessage) {
    std::optional<std::string> text = opengl_include_fs(CombinerTemplatePath(shaderId));
    if (!text) {
        SPDLOG_ERROR("{}", missingMessage);
        throw std::runtime_error(missingMessage);
    }
    return std::move(*text);
}

}  // namespace

// True only for an int equal to 1. An int of 2, or a value holding another type, reads as false
// and does not throw.
bool get_bool(const prism::Value& value) {
    const int* integer = std::get_if<int>(&value);
    return integer != nullptr && *integer == 1;
}

// Gives the GLSL expression for one combiner operand, shaped to suit its place: a scalar for the
// alpha channel, otherwise a vec4 or vec3 depending on withAlpha. SHADER_TEXEL0 without alpha is
// "texVal0.rgb" in the first cycle and "texVal1.rgb" in the second. An item not listed gives an
// empty string.
std::string shader_item_to_str(std::uint32_t item, bool withAlpha, bool onlyAlpha, bool inputsHaveAlpha,
                               bool firstCycle, bool multiplier) {
    // The texel a cycle calls its first texture; the second cycle sees the pair swapped.
    const char* own = firstCycle ? "texVal0" : "texVal1";
    const char* other = firstCycle ? "texVal1" : "texVal0";
    // Alpha expressions are all scalars, so withAlpha, inputsHaveAlpha and multiplier play no part
    // in this branch.
    if (onlyAlpha) {
        switch (item) {
            case SHADER_0: return "0.0";
            case SHADER_INPUT_1:
            case SHADER_INPUT_2:
            case SHADER_INPUT_3:
            case SHADER_INPUT_4:
            case SHADER_INPUT_5:
            case SHADER_INPUT_6:
            case SHADER_INPUT_7: return "vInput" + std::to_string(item) + ".a";
            case SHADER_TEXEL0:
            case SHADER_TEXEL0A: return std::string(own) + ".a";
            case SHADER_TEXEL1:
            case SHADER_TEXEL1A: return std::string(other) + ".a";
            case SHADER_1: return "1.0";
            case SHADER_COMBINED: return "texel.a";
            case SHADER_NOISE: return kNoise;
            default: return "";
        }
    }
    auto texel = [&](const char* name) { return withAlpha ? std::string(name) : std::string(name) + ".rgb"; };
    auto texelAlpha = [&](const char* name) {
        const std::string a = std::string(name) + ".a";
        // GLSL multiplies a vector by a scalar component by component, so a factor can stay
        // scalar. In the other positions the alpha is repeated: SHADER_TEXEL0A without alpha
        // becomes "vec3(texVal0.a, texVal0.a, texVal0.a)", but as a factor just "texVal0.a".
        if (multiplier) return a;
        return withAlpha ? "vec4(" + a + ", " + a + ", " + a + ", " + a + ")" : "vec3(" + a + ", " + a + ", " + a + ")";
    };
    switch (item) {
        case SHADER_0: return withAlpha ? "vec4(0.0, 0.0, 0.0, 0.0)" : "vec3(0.0, 0.0, 0.0)";
        case SHADER_INPUT_1:
        case SHADER_INPUT_2:
        case SHADER_INPUT_3:
        case SHADER_INPUT_4:
        case SHADER_INPUT_5:
        case SHADER_INPUT_6:
        case SHADER_INPUT_7: {
            const std::string name = "vInput" + std::to_string(item);
            // The number in the name is the item's own value, which must match the inputs the
            // template declares. The ".rgb" is added only where a four-component input feeds a
            // colour-only formula; a three-component input already fits.
            return !withAlpha && inputsHaveAlpha ? name + ".rgb" : name;
        }
        case SHADER_TEXEL0: return texel(own);
        case SHADER_TEXEL0A: return texelAlpha(own);
        case SHADER_TEXEL1: return texel(other);
        case SHADER_TEXEL1A: return texelAlpha(other);
        case SHADER_1: return withAlpha ? "vec4(1.0, 1.0, 1.0, 1.0)" : "vec3(1.0, 1.0, 1.0)";
        case SHADER_COMBINED: return withAlpha ? "texel" : "texel.rgb";
        case SHADER_NOISE: {
            const std::string n = kNoise;
            return withAlpha ? "vec4(" + n + ", " + n + ", " + n + ", " + n + ")" : "vec3(" + n + ", " + n + ", " + n + ")";
        }
        default: return "";
    }
}

// Called from the template to write one combiner formula. The eight arguments are a table of
// operands and seven flags read by get_bool. Too few arguments raise the same exception as an
// operand table of the wrong type.
prism::Value* append_formula(prism::Processor*, prism::Value* const* arguments, std::size_t count) {
    if (count < 8) throw std::bad_variant_access();
    const prism::MTDArray<int> items = std::get<prism::MTDArray<int>>(*arguments[0]);
    const bool single = get_bool(*arguments[1]);
    const bool multiply = get_bool(*arguments[2]);
    const bool mix = get_bool(*arguments[3]);
    const bool withAlpha = get_bool(*arguments[4]);
    const bool onlyAlpha = get_bool(*arguments[5]);
    const bool inputsHaveAlpha = get_bool(*arguments[6]);
    const bool firstCycle = get_bool(*arguments[7]);
    // Row 0 of the operand table holds the colour operands and row 1 the alpha operands, four in
    // each.
    const int channel = onlyAlpha ? 1 : 0;
    auto x = [&](int k) {
        // at() refuses a slice of the wrong shape instead of reading past it.
        const auto item = static_cast<std::uint32_t>(items.at(channel, k));
        // Operand 2 is the factor in each form that uses it, so it alone may come back as a
        // scalar.
        return shader_item_to_str(item, withAlpha, onlyAlpha, inputsHaveAlpha, firstCycle, k == 2);
    };
    std::string formula;
    // The flags are tested in order, so single wins over multiply and multiply over mix; the last
    // form is the general one. mix(b, a, c) equals (a - b) * c + b, so it fits the case where
    // operand 3 equals operand 1: a = 0.8, b = 0.2, c = 0.5 gives 0.5 either way.
    if (single) {
        formula = x(3);
    } else if (multiply) {
        formula = x(0) + " * " + x(2);
    } else if (mix) {
        formula = "mix(" + x(1) + ", " + x(0) + ", " + x(2) + ")";
    } else {
        formula = "(" + x(0) + " - " + x(1) + ") * " + x(2) + " + " + x(3);
    }
    return new prism::Value(std::move(formula));
}

// Runs while the vertex template is processed, so numFloats is complete only after rendering ends.
// A null result means the call yields no value.
prism::Value* UpdateFloats(prism::Processor*, prism::Value* const* arguments, std::size_t count) {
    if (count < 1) throw std::bad_variant_access();
    numFloats += std::get<int>(*arguments[0]);
    return nullptr;
}

// Returns nullopt when there is no context, no resource manager, or the path does not load as a
// Shader; the caller decides whether that is an error.
std::optional<std::string> opengl_include_fs(const std::string& path) {
    Vorn::Context* context = Vorn::Context::GetRawInstance();
    if (context == nullptr) return std::nullopt;
    const std::shared_ptr<Vorn::ResourceManager> manager = context->GetResourceManager();
    if (manager == nullptr) return std::nullopt;
    auto initData = std::make_shared<Vorn::ResourceInitData>();
    initData->Type = kShaderResourceType;
    initData->Format = 0;
    const auto shader = std::dynamic_pointer_cast<Vorn::Shader>(manager->LoadResource(path, true, initData));
    if (shader == nullptr) return std::nullopt;
    // Trimming works on a copy, because the loaded resource is held by shared pointer and may have
    // other users.
    std::string text = shader->Text;
    // The file's terminating zero byte is not template text.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

void SetShaderPathLookupForTesting(ShaderPathLookup lookup) { gShaderPathLookup = lookup != nullptr ? lookup : gfx_get_shader; }

// A custom path comes without its extension: "a/b" becomes "a/b.glsl". The default path is used
// exactly as it stands.
std::string CombinerTemplatePath(std::int16_t shaderId) {
    const char* custom = gShaderPathLookup(shaderId);
    return custom != nullptr ? std::string(custom) + ".glsl" : std::string(kDefaultCombinerTemplatePath);
}

// Loads the template, then leaves the work to RenderFsTemplate, which takes the text as an
// argument and so can also render text that did not come from the resource manager.
std::string BuildFsShader(const CCFeatures& features, bool srgbMode, bool threePointFiltering) {
    const std::string text =
        LoadTemplateOrThrow(features.shader_id, "Failed to load default fragment shader, missing f3d.vkz?");
    return RenderFsTemplate(features, srgbMode, threePointFiltering, text);
}

std::string RenderFsTemplate(const CCFeatures& features, bool srgbMode, bool threePointFiltering,
                             const std::string& text) {
    // The array views need non-const pointers, which the const parameter cannot give.
    CCFeatures f = features;
    const PicaFlags pica = PicaFlagsOf(f);
    // The keys are the names the templates use, so renaming one here means renaming it there. o_c
    // is indexed by cycle, then colour or alpha, then operand, giving 2 x 2 x 4 entries. The
    // SHADER_ constants are passed too, so template comparisons use the same values as
    // shader_item_to_str.
    const std::unordered_map<std::string, prism::Value> variables{
        {"VERTEX_SHADER", 0},
        {"o_c", prism::MTDArray<int>{&f.c[0][0][0], {2, 2, 4}}},
        {"o_alpha", Flag(f.opt_alpha)},
        {"o_fog", Flag(f.opt_fog)},
        {"o_texture_edge", Flag(f.opt_texture_edge)},
        {"o_noise", Flag(f.opt_noise)},
        {"o_2cyc", Flag(f.opt_2cyc)},
        {"o_alpha_threshold", Flag(f.opt_alpha_threshold)},
        {"o_invisible", Flag(f.opt_invisible)},
        {"o_grayscale", Flag(f.opt_grayscale)},
        {"o_prim_depth", Flag(f.opt_prim_depth)},
        {"o_textures", Bools(f.used_textures, {2})},
        {"o_masks", Bools(f.used_masks, {2})},
        {"o_blend", Bools(f.used_blend, {2})},
        {"o_clamp", Bools(&f.clamp[0][0], {2, 2})},
        {"o_inputs", f.num_inputs},
        {"o_do_mix", Bools(&f.do_mix[0][0], {2, 2})},
        {"o_do_single", Bools(&f.do_single[0][0], {2, 2})},
        {"o_do_multiply", Bools(&f.do_multiply[0][0], {2, 2})},
        {"o_color_alpha_same", Bools(f.color_alpha_same, {2})},
        {"o_pica_texture_env_clamp", pica.textureEnvClamp},
        {"o_pica_texture_env_post_multiply", pica.textureEnvPostMultiply},
        {"o_tavro_pica_texture2_mult_add", pica.texture2MultAdd},
        {"o_tavro_pica_shadow2d", pica.shadow2d},
        {"o_tavro_pica_fog", pica.fog},
        {"o_tavro_pica_alpha_test", pica.alphaTest},
        {"FILTER_THREE_POINT", 0},
        {"FILTER_LINEAR", 1},
        {"FILTER_NONE", 2},
        {"srgb_mode", Flag(srgbMode)},
        {"SHADER_0", SHADER_0},
        {"SHADER_INPUT_1", SHADER_INPUT_1},
        {"SHADER_INPUT_2", SHADER_INPUT_2},
        {"SHADER_INPUT_3", SHADER_INPUT_3},
        {"SHADER_INPUT_4", SHADER_INPUT_4},
        {"SHADER_INPUT_5", SHADER_INPUT_5},
        {"SHADER_INPUT_6", SHADER_INPUT_6},
        {"SHADER_INPUT_7", SHADER_INPUT_7},
        {"SHADER_TEXEL0", SHADER_TEXEL0},
        {"SHADER_TEXEL0A", SHADER_TEXEL0A},
        {"SHADER_TEXEL1", SHADER_TEXEL1},
        {"SHADER_TEXEL1A", SHADER_TEXEL1A},
        {"SHADER_1", SHADER_1},
        {"SHADER_COMBINED", SHADER_COMBINED},
        {"SHADER_NOISE", SHADER_NOISE},
        {"o_three_point_filtering", Flag(threePointFiltering)},
        {"append_formula", prism::HostFunction{append_formula}},
        {"GLSL_VERSION", std::string("#version 130")},
        {"attr", std::string("varying")},
        {"opengles", 0},
        {"core_opengl", 0},
        {"texture", std::string("texture2D")},
        {"vOutColor", std::string("gl_FragColor")},
    };
    return RenderTemplate(variables, text);
}

std::string BuildVsShader(const CCFeatures& features) {
    const std::string text =
        LoadTemplateOrThrow(features.shader_id, "Failed to load default vertex shader, missing f3d.vkz?");
    return RenderVsTemplate(features, text);
}

std::string RenderVsTemplate(const CCFeatures& features, const std::string& text) {
    CCFeatures f = features;
    const PicaFlags pica = PicaFlagsOf(f);
    // Restarts at 4 for the position, aVtxPos, before the template adds the rest. A template that
    // calls update_floats with 2 and then 4 ends at 10. Without the restart the count would carry
    // over from the previous shader.
    numFloats = 4;
    // Shares the feature names with the fragment stage but not the whole set: the native transform
    // flag exists only here, and the alpha test flag only there.
    const std::unordered_map<std::string, prism::Value> variables{
        {"VERTEX_SHADER", 1},
        {"o_textures", Bools(f.used_textures, {2})},
        {"o_clamp", Bools(&f.clamp[0][0], {2, 2})},
        {"o_fog", Flag(f.opt_fog)},
        {"o_grayscale", Flag(f.opt_grayscale)},
        {"o_alpha", Flag(f.opt_alpha)},
        {"o_inputs", f.num_inputs},
        {"o_pica_texture_env_clamp", pica.textureEnvClamp},
        {"o_pica_texture_env_post_multiply", pica.textureEnvPostMultiply},
        {"o_tavro_pica_texture2_mult_add", pica.texture2MultAdd},
        {"o_tavro_pica_shadow2d", pica.shadow2d},
        {"o_tavro_pica_fog", pica.fog},
        {"o_tavro_native_transform", pica.nativeTransform},
        {"update_floats", prism::HostFunction{UpdateFloats}},
        {"GLSL_VERSION", std::string("#version 110")},
        {"attr", std::string("attribute")},
        {"out", std::string("varying")},
        {"opengles", 0},
    };
    return RenderTemplate(variables, text);
}

// Lists the vertex attributes in the order their floats lie in the vertex data, so the order of
// the add calls is part of the format. With texture 0 clamped in S, fog, and one input with alpha,
// the sizes are 4, 2, 1, 4 and 4, or 15 floats.
std::vector<CombinerAttribute> CombinerAttributeLayout(const CCFeatures& f) {
    std::vector<CombinerAttribute> layout;
    auto add = [&](std::string name, std::uint8_t size) {
        // Tested before the push, so 16 entries are accepted and the 17th throws. Position and two
        // textures clamped on both axes make 7, fog and grayscale 9, and seven inputs 16; an
        // attribute for a special shader id would then be one too many.
        if (layout.size() == 16) throw std::runtime_error("OpenGL combiner layout exceeds 16 attributes");
        layout.push_back({std::move(name), size});
    };
    add("aVtxPos", 4);
    for (int t = 0; t < 2; ++t) {
        // The clamp flags of an unused texture are skipped along with its coordinates.
        if (!f.used_textures[t]) continue;
        add("aTexCoord" + std::to_string(t), 2);
        for (int axis = 0; axis < 2; ++axis) {
            if (f.clamp[t][axis]) add(std::string("aTexClamp") + (axis == 0 ? "S" : "T") + std::to_string(t), 1);
        }
    }
    if (f.shader_id == ShaderId::kTexture2MultAdd) add("aTavroPicaTexCoord2", 2);
    if (f.opt_fog) add("aFog", 4);
    if (f.opt_grayscale) add("aGrayscaleColor", 4);
    // Inputs are numbered from 1, and each is one float wider when the shader works with alpha.
    for (int i = 1; i <= f.num_inputs; ++i) add("aInput" + std::to_string(i), f.opt_alpha ? 4 : 3);
    if (f.shader_id == ShaderId::kShadow2d) add("aTavroShadowTexCoord", 3);
    return layout;
}

// Each sampler has a fixed unit, and gaps are not closed: both textures plus mask 1 use units 0, 1
// and 3. Code that binds textures relies on these numbers. The shadow sampler's unit 6 lies past
// the six units whose bindings GfxRenderingAPIOGL tracks.
std::vector<CombinerSampler> CombinerSamplerUnits(const CCFeatures& f) {
    std::vector<CombinerSampler> samplers;
    if (f.used_textures[0]) samplers.push_back({"uTex0", 0});
    if (f.used_textures[1]) samplers.push_back({"uTex1", 1});
    if (f.shader_id == ShaderId::kTexture2MultAdd) samplers.push_back({"uTavroPicaTex2", 2});
    if (f.used_masks[0]) samplers.push_back({"uTexMask0", 2});
    if (f.used_masks[1]) samplers.push_back({"uTexMask1", 3});
    if (f.used_blend[0]) samplers.push_back({"uTexBlend0", 4});
    if (f.used_blend[1]) samplers.push_back({"uTexBlend1", 5});
    if (f.shader_id == ShaderId::kShadow2d) samplers.push_back({"uTavroShadow2d", 6});
    return samplers;
}

}  // namespace Fast
