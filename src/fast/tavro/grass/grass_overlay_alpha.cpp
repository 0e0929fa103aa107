/*
 * Works out how strongly an overlay covers the ground at a texture coordinate, either by replaying
 * the alpha side of its texture combiner stages or by running a custom mask through a placement
 * rule. The mode of the mask rule picks the path. A second walk over the same stages works with
 * sets of inputs instead of values and tells which inputs the result depends on; it has to accept
 * the same operations and sources as the evaluation. The rest derives a version hash from the
 * settings and reads the primary alpha's source and scale from vertex shader uniforms.
 */
#include "fast/tavro/grass/grass_overlay_alpha.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_lerp.h"
#include "fast/tavro/grass/grass_mask_level.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Tavro {

namespace {

// Marks a value the evaluation cannot know. It survives the arithmetic of the stages, so a result
// that depends on it is recognised at the end.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr std::uint32_t kSourcePrimary = 0;
constexpr std::uint32_t kSourceTexture0 = 3;
constexpr std::uint32_t kSourcePreviousBuffer = 13;
constexpr std::uint32_t kSourceConstant = 14;
constexpr std::uint32_t kSourcePrevious = 15;
constexpr std::uint32_t kAlphaComponent = 3;

// Flags for GrassOverlayRequiredAlphaInputs. Bits 0 to 3 of the same word stand for the texture
// components, so the other flags have to stay clear of them.
constexpr std::uint32_t kUnsupported = 1u << 31;
constexpr std::uint32_t kPrimary = 1u << 4;

// The texel index of an integer position on one axis.
std::int64_t TexelIndex(std::int64_t i, std::int64_t n, GrassTextureWrap wrap) {
    if (wrap != GrassTextureWrap::Repeat && wrap != GrassTextureWrap::Mirror) {
        return std::clamp<std::int64_t>(i, 0, n - 1);
    }
    // The remainder of a negative number is negative in C++, hence the second addition and modulo.
    // With n = 4, position -1 becomes 3 under Repeat; under Mirror the period is 8, so -1 becomes
    // 7 and then 0, and 5 becomes 2.
    const std::int64_t period = wrap == GrassTextureWrap::Repeat ? n : 2 * n;
    const std::int64_t e = ((i % period) + period) % period;
    return e < n ? e : period - 1 - e;
}

// The texel-space position of a coordinate on one axis.
double AxisPosition(float u, std::uint32_t n, bool linear, GrassTextureWrap wrap) {
    float folded = 0.0f;
    if (wrap == GrassTextureWrap::Repeat) {
        // Folding may leave a negative value, which TexelIndex brings into range later. For u =
        // -0.25 and n = 4 the position is -1, which is texel 3.
        folded = std::fmod(u, 1.0f);
    } else if (wrap == GrassTextureWrap::Mirror) {
        folded = std::fmod(u, 2.0f);
    } else {
        folded = std::clamp(u, 0.0f, 1.0f);
    }
    // Linear filtering measures from texel centres, hence the half texel. With u = 0.5 and n = 4
    // the position is 1.5, so texels 1 and 2 weigh half each.
    return static_cast<double>(folded * static_cast<float>(n) + (linear ? -0.5f : -0.0f));
}

float Texel(const GrassScalarMask& mask, std::int64_t x, std::int64_t y) {
    return static_cast<float>(mask.values[static_cast<std::size_t>(y) * mask.width + static_cast<std::size_t>(x)]) /
           255.0f;
}

float Sample(const GrassScalarMask& mask, const std::array<float, 2>& uv, bool linear, GrassTextureWrap wrapU,
             GrassTextureWrap wrapV) {
    // An unusable mask or coordinate reads as 0. The finite test also protects the conversion to
    // an integer below, which is undefined for NaN and infinity.
    if (mask.width == 0 || mask.height == 0 ||
        mask.values.size() != std::size_t{mask.width} * std::size_t{mask.height} || !std::isfinite(uv[0]) ||
        !std::isfinite(uv[1])) {
        return 0.0f;
    }
    const std::int64_t w = mask.width;
    const std::int64_t h = mask.height;
    const double x = AxisPosition(uv[0], mask.width, linear, wrapU);
    const double y = AxisPosition(uv[1], mask.height, linear, wrapV);
    const double fx0 = std::floor(x);
    const double fy0 = std::floor(y);
    const auto ix = static_cast<std::int64_t>(fx0);
    const auto iy = static_cast<std::int64_t>(fy0);
    const std::int64_t x0 = TexelIndex(ix, w, wrapU);
    const std::int64_t y0 = TexelIndex(iy, h, wrapV);
    if (!linear) return Texel(mask, x0, y0);
    // The neighbour is wrapped separately, so at the right edge it comes from the left side under
    // Repeat and is the edge texel again under clamping.
    const std::int64_t x1 = TexelIndex(ix + 1, w, wrapU);
    const std::int64_t y1 = TexelIndex(iy + 1, h, wrapV);
    const auto fx = static_cast<float>(x - fx0);
    const auto fy = static_cast<float>(y - fy0);
    const float top = GrassLerp(Texel(mask, x0, y0), Texel(mask, x1, y0), fx);
    const float bottom = GrassLerp(Texel(mask, x0, y1), Texel(mask, x1, y1), fx);
    return GrassLerp(top, bottom, fy);
}

// Rounds to the nearest of 256 steps, as an 8-bit channel would hold it: 0.25 becomes 64 / 255.
// NaN passes through.
float Quantise(float v) {
    if (v < 0.0f) return 0.0f;
    return std::floor(std::min(v, 1.0f) * 255.0f + 0.5f) / 255.0f;
}

std::uint32_t Bits(std::uint32_t word, std::uint32_t shift, std::uint32_t mask) { return (word >> shift) & mask; }

std::uint32_t ArgumentCount(std::uint32_t op) {
    if (op == 0) return 1;
    if (op == 4 || op == 8 || op == 9) return 3;
    return 2;
}

// The source of argument j, with stage 0's "previous" in arguments 0 and 1 read as argument 2's source.
std::uint32_t ArgumentSource(const GrassCombinerStage& stage, std::size_t index, std::uint32_t j) {
    std::uint32_t source = Bits(stage.source, 16 + 4 * j, 0xF);
    // Stage 0 has no earlier stage to read from. The shift 16 + 8 is the field of argument 2,
    // which is read even if the operation takes fewer arguments.
    if (index == 0 && j < 2 && source == kSourcePrevious) source = Bits(stage.source, 16 + 8, 0xF);
    return source;
}

// The component an operand selects: 3 alpha, 0..2 red, green, blue.
std::uint32_t OperandComponent(std::uint32_t operand) { return operand < 2 ? kAlphaComponent : operand / 2 - 1; }

// Bits 12 to 15 belong to stages 0 to 3. Later stages cannot write the buffer.
bool BufferUpdate(const GrassOverlayAlpha& alpha, std::size_t stage) {
    return stage < 4 && ((alpha.combinerControl[0] >> (12 + stage)) & 1u) != 0;
}

bool AlphaTestPasses(std::uint8_t function, int value, int reference) {
    switch (function) {
    case 0: return false;
    case 2: return value == reference;
    case 3: return value != reference;
    case 4: return value < reference;
    case 5: return value <= reference;
    case 6: return value > reference;
    case 7: return value >= reference;
    // Function 1 and numbers not listed above let the value pass.
    default: return true;
    }
}

bool Finite(float value) { return std::isfinite(value); }

float Channel(const std::array<float, 4>& v, std::uint32_t component) { return v[component]; }

}  // namespace

float SampleGrassOverlayTexture(const GrassScalarMask& mask, const std::array<float, 2>& uv,
                                const GrassOverlayAlpha& alpha) {
    return Sample(mask, uv, alpha.linear, alpha.wrapS, alpha.wrapT);
}

float EvaluateGrassOverlayNativeCoverage(const GrassOverlayAlpha& alpha, const std::array<float, 2>& uv,
                                         float primaryAlpha) {
    if (!alpha.supported) return 0.0f;
    // An opaque surface without an alpha test covers fully whatever its stages compute, so neither
    // texture nor primary alpha is read.
    if (!alpha.translucent && !alpha.alphaTestEnabled) return 1.0f;

    std::array<float, 4> texel{};
    // A missing sampler leaves its component at 0, not unknown.
    for (std::size_t c = 0; c < 4; ++c) {
        if (alpha.samplers[c]) texel[c] = Sample(*alpha.samplers[c], uv, alpha.linear, alpha.wrapS, alpha.wrapT);
    }
    const float primary = primaryAlpha < 0.0f ? 0.0f : Quantise(primaryAlpha);

    float previous = 0.0f;
    float buffer = 0.0f;
    // The buffer lags by one stage. Stage 0 reads 0, stage 1 reads the buffer colour, and a result
    // that stage 0 writes is first seen by stage 2.
    float nextBuffer = alpha.bufferColor[3];
    for (std::size_t i = 0; i < alpha.stages.size(); ++i) {
        const GrassCombinerStage& stage = alpha.stages[i];
        const std::uint32_t op = Bits(stage.combiner, 16, 0xF);
        std::array<float, 3> args{kNaN, kNaN, kNaN};
        const std::uint32_t count = ArgumentCount(op);
        for (std::uint32_t j = 0; j < count; ++j) {
            const std::uint32_t source = ArgumentSource(stage, i, j);
            const std::uint32_t operand = Bits(stage.operand, 12 + 4 * j, 0x7);
            const std::uint32_t component = OperandComponent(operand);
            const bool selectsAlpha = component == kAlphaComponent;
            float value = kNaN;
            if (source == kSourcePrimary) {
                // Only the alpha of the primary colour, the buffer and the previous stage is
                // tracked. Asking one of them for red, green or blue leaves the value unknown.
                if (selectsAlpha) value = primary;
            } else if (source == kSourceTexture0) {
                value = texel[component];
            } else if (source == kSourceConstant) {
                value = Channel(alpha.constantColors[i], component);
            } else if (source == kSourcePreviousBuffer) {
                if (selectsAlpha) value = buffer;
            } else if (source == kSourcePrevious) {
                if (selectsAlpha) value = previous;
            }
            if ((operand & 1u) != 0) value = 1.0f - value;
            args[j] = value;
        }
        const float a = args[0];
        const float b = args[1];
        const float c = args[2];
        float v = kNaN;
        // A low nibble of 7 leaves the result unknown, as does an operation missing from the
        // switch.
        if ((stage.combiner & 0xFu) != 7) {
            switch (op) {
            case 0: v = a; break;
            case 1: v = a * b; break;
            case 2: v = a + b; break;
            case 3: v = a + b - 0.5f; break;
            case 4: v = a * c + (1.0f - c) * b; break;
            case 5: v = a - b; break;
            case 8: v = std::fma(a, b, c); break;
            case 9: v = std::min(a + b, 1.0f) * c; break;
            default: break;
            }
        }
        const std::uint32_t scaleBits = Bits(stage.scale, 16, 0x3);
        const float scale = scaleBits == 1 ? 2.0f : scaleBits == 2 ? 4.0f : 1.0f;
        // Rounds before scaling, so the order affects the result: 0.25 with a scale of 2 gives 128
        // / 255 and not 0.5.
        const float result = std::isnan(v) ? kNaN : std::clamp(scale * Quantise(v), 0.0f, 1.0f);
        previous = result;
        buffer = nextBuffer;
        if (BufferUpdate(alpha, i)) nextBuffer = result;
    }

    // An unknown final value counts as no coverage. An unknown value in an earlier stage does no
    // harm if the last stage does not depend on it.
    if (std::isnan(previous)) return 0.0f;
    if (alpha.alphaTestEnabled) {
        // The test compares whole numbers from 0 to 255, so the value is brought back to that
        // scale first.
        const float scaled = 255.0f * previous;
        const int value = scaled < 0.0f ? 0 : static_cast<int>(scaled);
        if (!AlphaTestPasses(alpha.alphaTestFunction, value, alpha.alphaTestReference)) return 0.0f;
    }
    // Without blending, a texel that passes the test is drawn in full, whatever its alpha.
    return alpha.translucent ? previous : 1.0f;
}

float EvaluateGrassOverlayCoverage(const GrassOverlayAlpha& alpha, const std::array<float, 2>& uv, float primaryAlpha) {
    switch (alpha.maskRule.Mode) {
    case GrassMaskMode::Automatic: return EvaluateGrassOverlayNativeCoverage(alpha, uv, primaryAlpha);
    // The custom path ignores the stages, the alpha test and the supported flag; it needs just the
    // mask, the sampler settings and the rule.
    case GrassMaskMode::Custom: {
        if (!alpha.mask) return 0.0f;
        const GrassPlacementRule& rule = alpha.maskRule.Rule;
        const GrassTextureWrap wrapU = ResolveGrassTextureWrap(rule.Wrap, alpha.wrapS);
        const GrassTextureWrap wrapV = ResolveGrassTextureWrap(rule.Wrap, alpha.wrapT);
        const float s = Sample(*alpha.mask, uv, alpha.linear, wrapU, wrapV);
        // Sample folds the coordinates itself, but the rule's rectangles are compared with them
        // directly, so they are wrapped here with the same modes.
        const float level = EvaluateGrassMaskLevel(s, rule, WrapGrassTextureCoordinate(uv[0], wrapU),
                                                   WrapGrassTextureCoordinate(uv[1], wrapV));
        const float covered = level * alpha.maskRule.Strength;
        // A strength that is NaN would pass through the clamp, so it is turned into 0 first.
        return std::isnan(covered) ? 0.0f : std::clamp(covered, 0.0f, 1.0f);
    }
    default: return 0.0f;
    }
}

// Follows the stages as the evaluation does, but carries for each result the set of inputs behind
// it. A last stage that multiplies texture alpha by primary alpha yields bits 3 and 4, so the
// answer is supported, primary needed, texture components 8.
GrassOverlayAlphaInputs GrassOverlayRequiredAlphaInputs(const GrassOverlayAlpha& alpha) {
    if (!alpha.translucent && !alpha.alphaTestEnabled) return {true, false, 0};
    std::uint32_t last = 0;
    // The buffer starts with no inputs because its initial value is a constant. It is passed on
    // with the same delay as in the evaluation.
    std::uint32_t buffer = 0;
    std::uint32_t nextBuffer = 0;
    for (std::size_t i = 0; i < alpha.stages.size(); ++i) {
        const GrassCombinerStage& stage = alpha.stages[i];
        const std::uint32_t op = Bits(stage.combiner, 16, 0xF);
        std::uint32_t set = 0;
        if ((stage.combiner & 0xFu) == 7 || op == 6 || op == 7 || op > 9) {
            set = kUnsupported;
        } else {
            const std::uint32_t count = ArgumentCount(op);
            for (std::uint32_t j = 0; j < count; ++j) {
                const std::uint32_t source = ArgumentSource(stage, i, j);
                const std::uint32_t component = OperandComponent(Bits(stage.operand, 12 + 4 * j, 0x7));
                const bool selectsAlpha = component == kAlphaComponent;
                if (source == kSourcePrimary) {
                    set |= selectsAlpha ? kPrimary : kUnsupported;
                } else if (source == kSourceTexture0) {
                    set |= 1u << component;
                } else if (source == kSourcePreviousBuffer) {
                    set |= selectsAlpha ? buffer : kUnsupported;
                } else if (source == kSourceConstant) {
                } else if (source == kSourcePrevious) {
                    // Takes over the inputs of the earlier stage, including its unsupported flag,
                    // so a problem travels as far as its result is used.
                    set |= selectsAlpha ? last : kUnsupported;
                } else {
                    set |= kUnsupported;
                }
            }
        }
        last = set;
        buffer = nextBuffer;
        if (BufferUpdate(alpha, i)) nextBuffer = set;
    }
    // Looks at the last stage alone: what did not flow into it is neither needed nor a reason to
    // refuse.
    return {(last & kUnsupported) == 0, (last & kPrimary) != 0, static_cast<std::uint8_t>(last & 0xFu)};
}

// Tells from the mode whether coverage is possible, without sampling. A custom rule counts even
// while its mask is absent, in which case the evaluation gives 0.
bool GrassOverlayCanCover(const GrassOverlayAlpha& alpha) {
    switch (alpha.maskRule.Mode) {
    case GrassMaskMode::Automatic: return alpha.supported;
    case GrassMaskMode::Custom: return true;
    default: return false;
    }
}

// The order of the calls is part of the value, so moving one changes the versions. The sampler
// contents are not read; textureHash has to stand for them, and a changed texture with an
// unchanged hash keeps its version.
std::uint64_t GrassOverlayAlphaVersion(const GrassOverlayAlpha& alpha, std::uint64_t textureHash) {
    GrassFnvHasher seed(kGrassFnvStandardBasis);
    seed.Value(std::uint64_t{2});
    GrassFnvHasher hash(seed.Digest());
    hash.Value(static_cast<std::uint8_t>(alpha.supported ? 1 : 0));
    hash.Value(static_cast<std::uint8_t>(alpha.maskRule.Mode));
    // The rule enters the hash only in the mode that uses it, so editing it in another mode keeps
    // the version. Default generation settings are passed so that the real ones have no influence.
    if (alpha.maskRule.Mode == GrassMaskMode::Custom) {
        hash.Value(GrassPlacementRuleVersion(alpha.maskRule.Rule, GrassGenerationSettings{}));
        hash.Value(std::bit_cast<std::uint32_t>(alpha.maskRule.Strength));
    }
    hash.Value(textureHash);
    for (const GrassCombinerStage& stage : alpha.stages) {
        hash.Value(stage.source);
        hash.Value(stage.operand);
        hash.Value(stage.combiner);
        hash.Value(stage.scale);
    }
    hash.Value(alpha.combinerControl[0]);
    for (const auto& color : alpha.constantColors) {
        for (const float component : color) hash.Value(std::bit_cast<std::uint32_t>(component));
    }
    for (const float component : alpha.bufferColor) hash.Value(std::bit_cast<std::uint32_t>(component));
    hash.Value(static_cast<std::uint8_t>(alpha.wrapS));
    hash.Value(static_cast<std::uint8_t>(alpha.wrapT));
    hash.Value(static_cast<std::uint8_t>(alpha.linear ? 1 : 0));
    hash.Value(static_cast<std::uint8_t>(alpha.translucent ? 1 : 0));
    hash.Value(static_cast<std::uint8_t>(alpha.alphaTestEnabled ? 1 : 0));
    hash.Value(alpha.alphaTestFunction);
    hash.Value(alpha.alphaTestReference);
    const std::uint64_t digest = hash.Digest();
    // Keeps 0 out of the possible results, as GrassPlacementRuleVersion does.
    return digest == 0 ? 1 : digest;
}

GrassOverlayPrimaryAlpha DecodeGrassOverlayPrimaryAlpha(const Renderer3ds::PicaVertexShaderHookLayout& layout,
                                                        std::span<const std::uint8_t> vertexUniforms) {
    constexpr GrassOverlayPrimaryAlpha kFailed{false, 0xFF, 1.0f};
    constexpr std::size_t kFloats = 80;
    // The 32-bit word of booleans is at the start, and 96 registers of four floats follow at byte
    // 80, which makes 1616 bytes. Component 3 of register 95 begins at 1612 and ends exactly
    // there, so register numbers must stay below 96.
    constexpr std::size_t kSnapshotBytes = kFloats + 96 * 16;
    // Bytes in order: two boolean indices (the second the lookup switch), the base-factor register and
    // one more register, the attribute switch, the attribute location, scale register and component,
    // key register and component, three lookup entry registers.
    const std::array<std::uint8_t, 27>& b = layout.surface.bytes;
    if (!layout.surface.Available() || vertexUniforms.size() < kSnapshotBytes) return kFailed;

    std::uint32_t booleans = 0;
    std::memcpy(&booleans, vertexUniforms.data(), sizeof booleans);
    const auto on = [booleans](std::uint8_t index) { return ((booleans >> index) & 1u) != 0; };
    const auto component = [&](std::uint8_t reg, std::uint8_t c) {
        float value = 0.0f;
        // Copied bytewise because the uniform data comes as plain bytes with no promise of float
        // alignment.
        std::memcpy(&value, vertexUniforms.data() + kFloats + 16 * std::size_t{reg} + 4 * std::size_t{c}, sizeof value);
        return value;
    };

    const float base = component(b[2], 3);
    const bool lookup = on(b[1]);
    float m = 0.0f;
    if (lookup) {
        const float key = component(b[8], b[9]);
        float v = 0.0f;
        // An entry takes two registers: the first holds the key to compare and the one after it
        // the value. Values of several matching entries add up, and without a match the sum, and
        // with it m, is 0.
        for (std::size_t e = 10; e <= 12; ++e) {
            if (component(b[e], 3) == key) v += component(static_cast<std::uint8_t>(b[e] + 1), 3);
        }
        m = base * v;
    }
    GrassOverlayPrimaryAlpha out{true, 0xFF, 1.0f};
    if (on(b[4])) {
        out.location = b[5];
        // With the attribute in use the base factor counts only through the lookup. A base of 0.8
        // and a matched value of 0.5 give m = 0.4, times the scale component; without the lookup
        // that component stands alone.
        out.scale = (lookup ? m : 1.0f) * component(b[6], b[7]);
    } else {
        // No attribute takes part, so the location stays 0xFF and the scale itself carries the
        // alpha.
        out.scale = lookup ? m : base;
    }
    // NaN or infinity in the uniforms counts as a failed decode, so a successful result has a
    // finite scale.
    if (!Finite(out.scale)) return kFailed;
    return out;
}

}  // namespace Fast::Tavro
