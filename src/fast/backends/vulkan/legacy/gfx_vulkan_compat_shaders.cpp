/*
 * Generates GLSL source for a vertex and fragment shader pair from a CCFeatures description of a
 * colour combiner. The fragment shader evaluates one or two combiner cycles into a variable called
 * texel, then applies clamping, fog, alpha tests and output conversion in a fixed order. Certain
 * negative shader_id values select special modes that change rounding, fog, alpha testing or the
 * final step. Both builders use fixed locations, so a varying or binding changed in one place has
 * to be changed in the other and in whatever supplies the data.
 */
#include "fast/backends/vulkan/legacy/gfx_vulkan_compat_shaders.h"

namespace Fast::Renderer {

namespace {

constexpr std::int16_t kModeByteClamp = -2;
constexpr std::int16_t kModeShadow2d = -3;
constexpr std::int16_t kModePostMultiply = -4;
constexpr std::int16_t kModeWrapPicaFog = -5;
constexpr std::int16_t kModeWrapVertexFog = -6;
constexpr std::int16_t kModeTexture2MultAdd = -7;

// The three predicates nest: each accepts all modes of the one before it and adds one. Mode -5
// therefore gets the fog table and the configurable alpha test but not byte rounding, and mode -6
// gets only the alpha test.
bool ByteRounding(std::int16_t mode) {
    return mode == kModeByteClamp || mode == kModeShadow2d || mode == kModePostMultiply ||
           mode == kModeTexture2MultAdd;
}

bool PicaFogTable(std::int16_t mode) { return ByteRounding(mode) || mode == kModeWrapPicaFog; }

bool PicaAlphaComparison(std::int16_t mode) { return PicaFogTable(mode) || mode == kModeWrapVertexFog; }

const char* VectorSize(bool alpha) { return alpha ? "4" : "3"; }

// The wrap-around clamp keeps a combined result, which may run to -1.0, from wrapping.
const char* WrapOffset(std::int32_t slotC) { return slotC == SHADER_COMBINED ? "-1.01" : "-0.51"; }

// The host must fill this std430 block byte for byte: three ivec4 take 48 bytes and eleven 4-byte
// scalars follow, so fogLut starts at byte 92. Each fog word holds an 11-bit value above a 13-bit
// signed slope, both in units of 1/2048: low bits of 2048 decode to 1.0, and 4096 to -2.0. A depth
// of 0.5 gives index 64 exactly, the plain value of entry 64. A depth of 1.0 gives index 128,
// which is clamped to entry 127 with a full step of its slope.
constexpr const char* kDrawBlockAndHelpers = R"(layout(std430, set = 0, binding = 4) readonly buffer DrawUniformState {
    ivec4 textureWidth;
    ivec4 textureHeight;
    ivec4 textureFiltering;
    uint frameCount;
    float noiseScale;
    float primDepth;
    int fogFlip;
    int alphaTestEnabled;
    int alphaTestFunction;
    int alphaTestReference;
    int shadowTextureBias;
    int shadowOrthographic;
    int shadowInvert;
    int reserved;
    uint fogLut[128];
} draw;
layout(location = 0) out vec4 outColor;

float randomValue(vec3 v) {
    return fract(sin(dot(sin(v), vec3(12.9898, 78.233, 37.719))) * 143758.5453);
}

vec3 picaByteRound(vec3 value) {
    return round(value * 255.0) * (1.0 / 255.0);
}

vec4 picaByteRound(vec4 value) {
    return round(value * 255.0) * (1.0 / 255.0);
}

vec4 fromLinear(vec4 linearRgb) {
    bvec3 cutoff = lessThan(linearRgb.rgb, vec3(0.0031308));
    vec3 higher = vec3(1.055) * pow(linearRgb.rgb, vec3(1.0 / 2.4)) - vec3(0.055);
    vec3 lower = linearRgb.rgb * vec3(12.92);
    return vec4(mix(higher, lower, cutoff), linearRgb.a);
}

float decodePicaFogValue(uint w) {
    return float((w >> 13u) & 0x7FFu) / 2048.0;
}

float decodePicaFogDiff(uint w) {
    uint r = w & 0x1FFFu;
    uint e = r < 4096u ? r + 4096u : r - 4096u;
    return float(e) / 2048.0 - 2.0;
}

float samplePicaFogFactor() {
    float depth = clamp(gl_FragCoord.z, 0.0, 1.0);
    float index = (draw.fogFlip != 0 ? 1.0 - depth : depth) * 128.0;
    float base = clamp(floor(index), 0.0, 127.0);
    uint w = draw.fogLut[int(base)];
    return clamp(decodePicaFogValue(w) + decodePicaFogDiff(w) * (index - base), 0.0, 1.0);
}
)";

constexpr const char* kShadowHelpers = R"(
float compareTavroShadow2d(uint pixel, uint z) {
    uint depth24 = pixel >> 8u;
    uint alpha8 = pixel & 0xFFu;
    return depth24 <= z ? 0.0 : float(alpha8) / 255.0;
}

float sampleTavroShadow2dTap(ivec2 uv, uint z) {
    ivec2 size = textureSize(uTavroShadow2d, 0);
    if (any(lessThan(uv, ivec2(0))) || any(greaterThanEqual(uv, size))) return 1.0;
    return compareTavroShadow2d(texelFetch(uTavroShadow2d, uv, 0).r, z);
}

float mixTavroShadow2d(vec4 s, vec2 f) {
    vec2 rows = mix(s.xy, s.zw, f.y);
    return mix(rows.x, rows.y, f.x);
}

vec3 sampleTavroShadow2d(vec2 uv, float w) {
    if (draw.shadowOrthographic == 0) uv /= w;
    uint z = uint(max(0, int(min(abs(w), 1.0) * 16777215.0) - draw.shadowTextureBias));
    vec2 coord = vec2(textureSize(uTavroShadow2d, 0)) * uv - 0.5;
    vec2 base = floor(coord);
    vec2 f = coord - base;
    ivec2 texel = ivec2(base);
    vec4 s = vec4(sampleTavroShadow2dTap(texel, z), sampleTavroShadow2dTap(texel + ivec2(1, 0), z),
                  sampleTavroShadow2dTap(texel + ivec2(0, 1), z), sampleTavroShadow2dTap(texel + ivec2(1, 1), z));
    float value = mixTavroShadow2d(s, f);
    if (draw.shadowInvert != 0) value = 1.0 - value;
    return vec3(value);
}
)";

// Alpha is truncated to a byte, so 0.5 compares as 127. Function 1 lets everything through, 2 to 7
// compare with the reference, and any other value discards. With the test switched off, a fixed
// cutoff of 8/256 still applies. The text reads texel.a, so it fits only programs whose texel is a
// vec4.
constexpr const char* kPicaAlphaTest = R"(    if (draw.alphaTestEnabled != 0) {
        int alphaU8 = int(clamp(texel.a, 0.0, 1.0) * 255.0);
        bool alphaPass = false;
        switch (draw.alphaTestFunction) {
        case 1: alphaPass = true; break;
        case 2: alphaPass = alphaU8 == draw.alphaTestReference; break;
        case 3: alphaPass = alphaU8 != draw.alphaTestReference; break;
        case 4: alphaPass = alphaU8 < draw.alphaTestReference; break;
        case 5: alphaPass = alphaU8 <= draw.alphaTestReference; break;
        case 6: alphaPass = alphaU8 > draw.alphaTestReference; break;
        case 7: alphaPass = alphaU8 >= draw.alphaTestReference; break;
        default: alphaPass = false; break;
        }
        if (!alphaPass) discard;
    } else if (texel.a < 8.0 / 256.0) {
        discard;
    }
)";

// One number serves as both the descriptor binding and the varying location. Textures take
// bindings 0 to 2, ahead of the shadow map at 3 and the draw block at 4.
std::string SampledTexture(int index) {
    const std::string n = std::to_string(index);
    return "layout(set = 0, binding = " + n + ") uniform sampler2D uTex" + n + ";\nlayout(location = " + n +
           ") in vec2 vTexCoord" + n + ";\n";
}

// Brings the first cycle's result back into range before the second cycle reads it. Byte rounding
// modes clamp to 0..1 and round; the others wrap with a period of 2.02.
std::string SecondCycleCarryOver(const CCFeatures& f) {
    std::string text;
    if (ByteRounding(f.shader_id)) {
        // The scalar is widened to a vec4 because picaByteRound has only vec3 and vec4 overloads.
        if (f.opt_alpha) text += "    texel.a = picaByteRound(vec4(clamp(texel.a, 0.0, 1.0))).a;\n";
        text += "    texel.rgb = picaByteRound(clamp(texel.rgb, 0.0, 1.0));\n";
        return text;
    }
    if (f.opt_alpha) {
        // The second cycle's C slot decides the range, separately for alpha and colour. With -0.51
        // the result lies between -0.51 and 1.51, so -0.8 wraps to 1.22; with -1.01 it lies
        // between -1.01 and 1.01, and -0.8 stays as it is. The parentheses in the text keep the
        // two minus signs from joining into a decrement operator.
        const std::string x = WrapOffset(f.c[1][1][2]);
        text += "    texel.a = mod(texel.a - (" + x + "), 2.02) + (" + x + ");\n";
    }
    const std::string y = WrapOffset(f.c[1][0][2]);
    text += "    texel.rgb = mod(texel.rgb - vec3(" + y + "), vec3(2.02)) + vec3(" + y + ");\n";
    return text;
}

std::string CombinerEnd(const CCFeatures& f) {
    const std::string byteClamp = "    texel = picaByteRound(clamp(texel, 0.0, 1.0));\n";
    switch (f.shader_id) {
        // Adds a third texture scaled by the second, clamping before and after the sum. The text
        // names texVal1, which the fragment builder declares only when used_textures[1] is set, so
        // this mode relies on that texture being in use.
        case kModeTexture2MultAdd:
            return "    texel.rgb = clamp(texel.rgb, 0.0, 1.0);\n"
                   "    texel.rgb = clamp(texture(uTex2, vTexCoord2).rgb * texVal1.rgb + texel.rgb, 0.0, 1.0);\n" +
                   byteClamp;
        case kModeByteClamp:
        case kModeShadow2d:
            return byteClamp;
        case kModePostMultiply:
            // Without input 1 there is nothing to multiply by: the result stays as combined.
            return (f.num_inputs >= 1 ? "    texel.rgb *= input1.rgb;\n" : "") + byteClamp;
        default: {
            // Wraps into -0.51 to 1.51 and then clamps, so a modest overshoot saturates while a
            // larger one wraps: 1.4 ends as 1.0, but 1.6 wraps to -0.42 and ends as 0.0.
            const std::string vec = f.opt_alpha ? "vec4" : "vec3";
            return "    texel = clamp(mod(texel - " + vec + "(-0.51), " + vec + "(2.02)) + " + vec +
                   "(-0.51), 0.0, 1.0);\n";
        }
    }
}

}  // namespace

std::string ShaderItemExpression(unsigned item, bool vec4_result, bool alpha_channel, bool program_alpha,
                                 bool first_cycle, bool slot_c) {
    // The second cycle reads the textures the other way round.
    if (!first_cycle) {
        if (item == SHADER_TEXEL0) item = SHADER_TEXEL1;
        else if (item == SHADER_TEXEL1) item = SHADER_TEXEL0;
        else if (item == SHADER_TEXEL0A) item = SHADER_TEXEL1A;
        else if (item == SHADER_TEXEL1A) item = SHADER_TEXEL0A;
    }
    const std::string vec = vec4_result ? "vec4" : "vec3";
    // Scalars are widened to the result's vector type for colour formulas. Alpha formulas work on
    // plain floats and take them as they are.
    const auto broadcast = [&](const std::string& scalar) {
        return alpha_channel ? scalar : vec + "(" + scalar + ")";
    };
    switch (item) {
        case SHADER_INPUT_1:
        case SHADER_INPUT_2:
        case SHADER_INPUT_3:
        case SHADER_INPUT_4:
        case SHADER_INPUT_5:
        case SHADER_INPUT_6:
        case SHADER_INPUT_7: {
            // The item's numeric value becomes part of the name, so the SHADER_INPUT codes must
            // equal the input numbers declared by the shader builders.
            const std::string name = "input" + std::to_string(item);
            if (alpha_channel) return name + ".a";
            // Inputs are vec4 only in programs with alpha. The swizzle is needed just when such an
            // input feeds a vec3 formula; otherwise the types already agree.
            return !vec4_result && program_alpha ? name + ".rgb" : name;
        }
        case SHADER_TEXEL0:
        case SHADER_TEXEL1: {
            const std::string name = item == SHADER_TEXEL0 ? "texVal0" : "texVal1";
            if (alpha_channel) return name + ".a";
            return vec4_result ? name : name + ".rgb";
        }
        case SHADER_TEXEL0A:
        case SHADER_TEXEL1A: {
            const std::string scalar = item == SHADER_TEXEL0A ? "texVal0.a" : "texVal1.a";
            // Slot C is only a multiplier or a mix weight, and GLSL accepts a float there beside
            // vectors, so no widening is needed.
            return slot_c ? scalar : broadcast(scalar);
        }
        case SHADER_1:
            return broadcast("1.0");
        case SHADER_COMBINED:
            if (alpha_channel) return "texel.a";
            return vec4_result ? "texel" : "texel.rgb";
        case SHADER_NOISE:
            return broadcast("drawRandom");
        // Zero and any code not handled above become 0.0, so an unknown item still yields valid
        // GLSL.
        default:
            return broadcast("0.0");
    }
}

std::string BuildCombinerFormula(const CCFeatures& features, int cycle, bool alpha_channel, bool vec4_result) {
    const int channel = alpha_channel ? 1 : 0;
    const std::int32_t* codes = features.c[cycle][channel];
    const auto item = [&](int slot) {
        return ShaderItemExpression(static_cast<unsigned>(codes[slot]), vec4_result, alpha_channel, features.opt_alpha,
                                    cycle == 0, slot == 2);
    };
    // Slots 0 to 3 are A, B, C and D of (A - B) * C + D, and the flags pick shorter equivalents: D
    // alone, A * C, or mix(B, A, C), which stands for the full form when D equals B. For example,
    // texel 0 in A and input 1 in C with do_multiply set give "texVal0 * input1" for a vec4
    // result. The flags are trusted over the codes, so they must describe the same formula.
    if (features.do_single[cycle][channel]) return item(3);
    if (features.do_multiply[cycle][channel]) return item(0) + " * " + item(2);
    if (features.do_mix[cycle][channel]) return "mix(" + item(1) + ", " + item(0) + ", " + item(2) + ")";
    return "(" + item(0) + " - " + item(1) + ") * " + item(2) + " + " + item(3);
}

std::string BuildCompatibilityVertexShader(const CCFeatures& f) {
    const bool texture2 = f.shader_id == kModeTexture2MultAdd;
    const bool shadow = f.shader_id == kModeShadow2d;
    std::string text =
        "#version 450\nlayout(location = 0) in vec4 aPosition;\nlayout(push_constant) uniform TransformState {\n"
        "    mat4 modelViewProjection;\n} transformState;\n";
    // Declarations go straight into the text while the assignments collect here, because they
    // belong inside main, which is written after the last declaration.
    std::string copies;
    const auto pair = [&](int input, int output, const char* type, const std::string& name) {
        text += "layout(location = " + std::to_string(input) + ") in " + type + " a" + name + ";\n";
        text += "layout(location = " + std::to_string(output) + ") out " + type + " v" + name + ";\n";
        copies += "    v" + name + " = a" + name + ";\n";
    };
    // Each optional attribute has a fixed input location and is passed on at one lower. Features
    // that are off leave gaps and do not shift the rest, so the fragment builder can use the same
    // numbers without looking at other features. Inputs 1 to 7 take attributes 6 to 12 and
    // varyings 5 to 11, below the shadow coordinate at 14 and 13.
    if (f.used_textures[0]) pair(1, 0, "vec2", "TexCoord0");
    if (f.used_textures[1]) pair(2, 1, "vec2", "TexCoord1");
    if (texture2) pair(3, 2, "vec2", "TexCoord2");
    if (f.opt_fog) pair(4, 3, "vec4", "Fog");
    if (f.opt_grayscale) pair(5, 4, "vec4", "Grayscale");
    const std::string inputType = std::string("vec") + VectorSize(f.opt_alpha);
    for (int k = 1; k <= f.num_inputs; ++k) pair(k + 5, k + 4, inputType.c_str(), "Input" + std::to_string(k));
    if (shadow) pair(14, 13, "vec3", "ShadowCoordinate");
    text += "void main() {\n    gl_Position = transformState.modelViewProjection * aPosition;\n";
    text += copies;
    text += "}\n";
    return text;
}

std::string BuildCompatibilityFragmentShader(const CCFeatures& f, bool linear_to_srgb) {
    const bool alpha = f.opt_alpha;
    const std::int16_t mode = f.shader_id;
    const bool byteRounding = ByteRounding(mode);
    const std::string vec = std::string("vec") + VectorSize(alpha);

    std::string text = "#version 450\n";
    if (f.used_textures[0]) text += SampledTexture(0);
    if (f.used_textures[1]) text += SampledTexture(1);
    if (mode == kModeTexture2MultAdd) text += SampledTexture(2);
    if (mode == kModeShadow2d) text += "layout(set = 0, binding = 3) uniform usampler2D uTavroShadow2d;\n";
    if (f.opt_fog) text += "layout(location = 3) in vec4 vFog;\n";
    if (f.opt_grayscale) text += "layout(location = 4) in vec4 vGrayscale;\n";
    for (int k = 1; k <= f.num_inputs; ++k) {
        // The location and the vector size must match what the vertex builder emits for the same
        // input, so both follow opt_alpha and num_inputs.
        text += "layout(location = " + std::to_string(k + 4) + ") in " + vec + " vInput" + std::to_string(k) + ";\n";
    }
    if (mode == kModeShadow2d) text += "layout(location = 13) in vec3 vShadowCoordinate;\n";

    // The helpers come after the sampler declarations and before main, since GLSL needs a name
    // declared before it is used.
    text += kDrawBlockAndHelpers;
    if (mode == kModeShadow2d) text += kShadowHelpers;

    // The random value is the same across a block of pixels and changes with frameCount: a
    // noiseScale of 0.25 gives blocks of 4 by 4 pixels.
    text +=
        "\n\nvoid main() {\n    float drawRandom = (randomValue(vec3(floor(gl_FragCoord.xy * draw.noiseScale),\n"
        "                                           float(draw.frameCount))) + 1.0) / 2.0;\n";
    if (f.used_textures[0]) text += "    vec4 texVal0 = texture(uTex0, vTexCoord0);\n";
    if (f.used_textures[1]) text += "    vec4 texVal1 = texture(uTex1, vTexCoord1);\n";

    for (int k = 1; k <= f.num_inputs; ++k) {
        const std::string n = std::to_string(k);
        // The shadow darkens only the colour of input 1 and leaves its alpha alone. Rounding comes
        // after the multiplication, so the combiner receives the shadowed colour as whole byte
        // steps.
        if (k == 1 && mode == kModeShadow2d) {
            text += alpha ? "    vec4 shadowedInput1 = vec4(vInput1.rgb * sampleTavroShadow2d(vShadowCoordinate.xy, "
                            "vShadowCoordinate.z), vInput1.a);\n"
                          : "    vec3 shadowedInput1 = vInput1 * sampleTavroShadow2d(vShadowCoordinate.xy, "
                            "vShadowCoordinate.z);\n";
            text += "    " + vec + " input1 = picaByteRound(shadowedInput1);\n";
            continue;
        }
        text += "    " + vec + " input" + n + " = " + (byteRounding ? "picaByteRound(vInput" + n + ")" : "vInput" + n) +
                ";\n";
    }

    text += "    " + vec + " texel;\n";
    for (int cycle = 0; cycle < (f.opt_2cyc ? 2 : 1); ++cycle) {
        if (cycle == 1) text += SecondCycleCarryOver(f);
        // A single formula is enough when the program has no alpha, where texel is a vec3, or when
        // colour and alpha use the same one, where it is evaluated as a vec4. Otherwise colour and
        // alpha are built separately and joined.
        if (!alpha || f.color_alpha_same[cycle]) {
            text += "    texel = " + BuildCombinerFormula(f, cycle, false, alpha) + ";\n";
        } else {
            text += "    texel = vec4(" + BuildCombinerFormula(f, cycle, false, false) + ", " +
                    BuildCombinerFormula(f, cycle, true, false) + ");\n";
        }
    }
    // Runs before fog, so the fog blend starts from a colour already clamped to 0..1.
    text += CombinerEnd(f);

    if (f.opt_fog) {
        // The two fog factors point in opposite directions: a table factor of 1 keeps the combined
        // colour, whereas a vertex fog alpha of 1 replaces it with the fog colour. That is why the
        // mix arguments are swapped.
        if (PicaFogTable(mode)) {
            text += "    float fogFactor = samplePicaFogFactor();\n";
            text += alpha ? "    texel = vec4(mix(vFog.rgb, texel.rgb, fogFactor), texel.a);\n"
                          : "    texel = mix(vFog.rgb, texel, fogFactor);\n";
        } else {
            text += alpha ? "    texel = vec4(mix(texel.rgb, vFog.rgb, vFog.a), texel.a);\n"
                          : "    texel = mix(texel, vFog.rgb, vFog.a);\n";
        }
    }
    if (alpha) {
        // Surviving fragments become fully opaque, so the alpha test further down sees 1.0 for
        // them unless noise has cleared it.
        if (f.opt_texture_edge) text += "    if (texel.a > 0.19) texel.a = 1.0; else discard;\n";
        // The floor yields 1 only when the random value and alpha add up to at least 1, so alpha
        // is either kept or set to 0. An alpha of 0.25 survives in roughly a quarter of the noise
        // blocks.
        if (f.opt_noise) {
            text +=
                "    texel.a *= floor(clamp(randomValue(vec3(floor(gl_FragCoord.xy * draw.noiseScale), "
                "float(draw.frameCount))) + texel.a, 0.0, 1.0));\n";
        }
    }
    // The vertex alpha sets how far the colour moves towards the tinted average: 0 leaves it
    // alone, 1 replaces it. A colour of (0.9, 0.6, 0.3) has an intensity of 0.6.
    if (f.opt_grayscale) {
        text += "    float intensity = (texel.r + texel.g + texel.b) / 3.0;\n"
                "    texel.rgb = mix(texel.rgb, vGrayscale.rgb * intensity, vGrayscale.a);\n";
    }
    if (alpha && f.opt_alpha_threshold) {
        // The fixed cutoff is 0.03125, so a byte alpha of 7 is discarded and 8 is kept.
        text += PicaAlphaComparison(mode) ? kPicaAlphaTest : "    if (texel.a < 8.0 / 256.0) discard;\n";
    }
    // Cleared after the discards, so the combined alpha still decides which fragments survive, for
    // instance to write depth.
    if (alpha && f.opt_invisible) text += "    texel.a = 0.0;\n";
    text += alpha ? "    outColor = texel;\n" : "    outColor = vec4(texel, 1.0);\n";
    // Conversion works on the finished colour and leaves alpha linear.
    if (linear_to_srgb) text += "    outColor = fromLinear(outColor);\n";
    // Replaces the rasterised depth of the fragment. The fog table lookup reads gl_FragCoord.z, so
    // it is not affected by this value.
    if (f.opt_prim_depth) text += "    gl_FragDepth = draw.primDepth;\n";
    text += "}\n";
    return text;
}

}  // namespace Fast::Renderer
