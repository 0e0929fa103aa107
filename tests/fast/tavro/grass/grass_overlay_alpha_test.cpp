// Overlay alpha and coverage: the texel addressing of each wrap, the alpha test and translucent
// cases, unsupported operations, the mask modes, the inputs a pipeline reads, its version, the
// vertex colour alpha source, and the native coverage against a python3 model of the combiner.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_overlay_alpha.h"
#include "grass_python_reference.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;

std::shared_ptr<const GrassScalarMask> Mask(std::uint16_t width, std::uint16_t height,
                                            std::vector<std::uint8_t> values) {
    auto mask = std::make_shared<GrassScalarMask>();
    mask->width = width;
    mask->height = height;
    mask->values = std::move(values);
    return mask;
}

// Stage word helpers: sources and operands of arguments 0..2 in the alpha half.
GrassCombinerStage Stage(std::uint32_t op, std::array<std::uint32_t, 3> sources,
                         std::array<std::uint32_t, 3> operands = {}, std::uint32_t scaleBits = 0) {
    // The words below are filled with |=, so this relies on a new stage starting with zeros.
    GrassCombinerStage stage;
    for (std::uint32_t j = 0; j < 3; ++j) {
        // Each argument has four bits of its own, so a source above 15 would spill into the next
        // argument. With sources {0, 3, 0} and operands {0, 4, 0}, argument 1 gives source
        // 0x300000 and operand 0x40000. An argument left at 0 still names the primary colour,
        // which counts for an op that reads it: op 2 with {13, 0, 0} adds the primary alpha to the
        // buffer alpha.
        stage.source |= sources[j] << (16 + 4 * j);
        stage.operand |= operands[j] << (12 + 4 * j);
    }
    // The low half belongs to the colour op and stays 0; a test that needs a colour op ORs it in
    // afterwards.
    stage.combiner = op << 16;
    stage.scale = scaleBits << 16;
    return stage;
}

// Stages 1..5 pass the previous alpha on.
GrassOverlayAlpha PassOn(GrassCombinerStage first) {
    GrassOverlayAlpha alpha;
    // Op 0 with source 15 copies the previous stage's alpha. The fill has to come before stage 0
    // is stored, or it would overwrite it. What stage 0 yields is then the final alpha, unless a
    // test replaces a later stage.
    alpha.stages.fill(Stage(0, {15, 0, 0}));
    alpha.stages[0] = first;
    return alpha;
}

// The expected texels follow from the floor of u x 4, folded by the wrap. Repeat at 1.25 gives 5,
// so texel 1, and at -0.25 gives -1, so texel 3. Mirror at 1.375 gives 5, reflected to 2, and at
// -0.125 gives -1, reflected to 0. Clamp at 1.0 gives 4, held at the last texel, 3.
TEST(GrassOverlayAlpha, TexelAddressingOfEachWrap) {
    // Texels 0, 1, 2, 3 hold 10, 20, 30, 40.
    const auto mask = Mask(4, 1, {10, 20, 30, 40});
    struct Case {
        GrassTextureWrap wrap;
        float u;
        int texel;
    };
    const Case cases[] = {
        {GrassTextureWrap::Repeat, 1.25f, 1},  {GrassTextureWrap::Repeat, 0.25f, 1},
        {GrassTextureWrap::Repeat, -0.25f, 3}, {GrassTextureWrap::Mirror, 1.375f, 2},
        {GrassTextureWrap::Mirror, 0.625f, 2}, {GrassTextureWrap::Mirror, -0.125f, 0},
        {GrassTextureWrap::Clamp, -3.0f, 0},   {GrassTextureWrap::Clamp, 1.0f, 3},
        {GrassTextureWrap::Clamp, 0.3f, 1},
    };
    for (const Case& c : cases) {
        GrassOverlayAlpha alpha;
        alpha.wrapS = c.wrap;
        alpha.wrapT = GrassTextureWrap::Clamp;
        EXPECT_FLOAT_EQ(SampleGrassOverlayTexture(*mask, {c.u, 0.5f}, alpha), (c.texel + 1) * 10 / 255.0f)
            << int(c.wrap) << " u " << c.u;
    }
    // Linear: halfway between texels 1 and 2; at a texel centre exactly that texel; clamped edge.
    GrassOverlayAlpha linear;
    // Filtering counts from texel centres, so the position is u x 4 - 0.5. At 0.5 that is 1.5, the
    // mean of 20 and 30; at 0.375 it is exactly 1; at 1.0 it is 3.5, whose right neighbour is
    // clamped back to texel 3. v = 0.5 is the centre of the single row, so no second row mixes in.
    linear.linear = true;
    linear.wrapS = GrassTextureWrap::Clamp;
    linear.wrapT = GrassTextureWrap::Clamp;
    EXPECT_FLOAT_EQ(SampleGrassOverlayTexture(*mask, {0.5f, 0.5f}, linear), 25.0f / 255.0f);
    EXPECT_FLOAT_EQ(SampleGrassOverlayTexture(*mask, {0.375f, 0.5f}, linear), 20.0f / 255.0f);
    EXPECT_FLOAT_EQ(SampleGrassOverlayTexture(*mask, {1.0f, 0.5f}, linear), 40.0f / 255.0f);
    // Repeat at u = 0 puts the position at -0.5, between texel 3 and texel 0 across the seam: (40
    // + 10) / 2 = 25.
    linear.wrapS = GrassTextureWrap::Repeat;
    EXPECT_FLOAT_EQ(SampleGrassOverlayTexture(*mask, {0.0f, 0.5f}, linear), 25.0f / 255.0f);

    // An empty mask, a mask whose bytes do not match its size, or a coordinate that is not finite: 0.
    GrassOverlayAlpha plain;
    EXPECT_EQ(SampleGrassOverlayTexture(GrassScalarMask{}, {0.5f, 0.5f}, plain), 0.0f);
    // 4 x 2 texels need 8 bytes and get 3. `Mask` does not check this, so the sampler has to.
    EXPECT_EQ(SampleGrassOverlayTexture(*Mask(4, 2, {1, 2, 3}), {0.5f, 0.5f}, plain), 0.0f);
    EXPECT_EQ(SampleGrassOverlayTexture(*mask, {std::numeric_limits<float>::infinity(), 0.5f}, plain), 0.0f);
}

TEST(GrassOverlayAlpha, NativeCoverageCases) {
    // Stage 0 replaces alpha with texture 0's alpha.
    GrassOverlayAlpha tested = PassOn(Stage(0, {3, 0, 0}));
    // With translucent left off, the alpha test alone decides, so a passing texel of 128 expects
    // full coverage and not 128 / 255.
    tested.alphaTestEnabled = true;
    tested.alphaTestFunction = 7;  // greater or equal
    tested.alphaTestReference = 128;
    GrassOverlayAlpha translucent = PassOn(Stage(0, {3, 0, 0}));
    translucent.translucent = true;
    GrassOverlayAlpha primary = PassOn(Stage(0, {0, 0, 0}));
    primary.translucent = true;
    GrassOverlayAlpha dot = PassOn(Stage(6, {3, 3, 0}));
    dot.translucent = true;
    GrassOverlayAlpha colourDot = translucent;
    // This touches only the colour half of stage 2, whose alpha half still passes the previous
    // alpha on. Colour op 7 writes alpha too, so the pipeline is expected to give 0, like the
    // alpha dot product.
    colourDot.stages[2].combiner |= 7;
    GrassOverlayAlpha unsupported = translucent;
    unsupported.supported = false;
    GrassOverlayAlpha scaled = PassOn(Stage(0, {3, 0, 0}, {}, 1));
    scaled.translucent = true;
    GrassOverlayAlpha buffered = PassOn(Stage(0, {14, 0, 0}));  // constant alpha 0.2 into the buffer
    buffered.translucent = true;
    buffered.constantColors[0] = {0, 0, 0, 0.2f};
    // Bit 12 sends stage 0's alpha to the buffer. Without it stage 2 would read the initial 0.9
    // set below, and the case would give 230 / 255 in place of 51 / 255.
    buffered.combinerControl[0] = 1u << 12;
    buffered.stages[2] = Stage(0, {13, 0, 0});  // stage 2 reads what stage 0 wrote
    buffered.bufferColor = {0, 0, 0, 0.9f};
    GrassOverlayAlpha initialBuffer = buffered;  // stage 1 still sees the initial buffer colour
    initialBuffer.stages[1] = Stage(0, {13, 0, 0});
    initialBuffer.stages[2] = Stage(0, {15, 0, 0});

    struct Case {
        const char* name;
        const GrassOverlayAlpha* alpha;
        std::uint8_t texel;
        float primaryAlpha;
        float expected;
    };
    // Inputs are rounded to 8-bit steps, which is where the fractions come from: 0.25 x 255 =
    // 63.75 becomes 64, 0.2 becomes 51 and 0.9 x 255 = 229.5 becomes 230. Scale 2 takes 50 to 100,
    // while 200 would reach 400 and is held at 255.
    const Case cases[] = {
        {"alpha test passes at 128", &tested, 128, 1.0f, 1.0f},
        {"alpha test fails at 127", &tested, 127, 1.0f, 0.0f},
        {"translucent texture alpha", &translucent, 64, 1.0f, 64.0f / 255.0f},
        {"translucent primary 0.25", &primary, 255, 0.25f, 64.0f / 255.0f},
        {"primary below zero", &primary, 255, -0.5f, 0.0f},
        {"primary above one", &primary, 255, 7.0f, 1.0f},
        {"dot product op", &dot, 200, 1.0f, 0.0f},
        {"colour dot writes alpha", &colourDot, 200, 1.0f, 0.0f},
        {"unsupported", &unsupported, 200, 1.0f, 0.0f},
        {"scale 2 clamps", &scaled, 200, 1.0f, 1.0f},
        {"scale 2", &scaled, 50, 1.0f, 100.0f / 255.0f},
        {"buffer written by stage 0", &buffered, 0, 1.0f, 51.0f / 255.0f},
        {"initial buffer colour", &initialBuffer, 0, 1.0f, 230.0f / 255.0f},
    };
    for (const Case& c : cases) {
        GrassOverlayAlpha alpha = *c.alpha;
        // Sampler 3 is the texture's alpha channel. Cases share pipelines, so it is set in a copy,
        // and a single texel gives the same value at any coordinate.
        alpha.samplers[3] = Mask(1, 1, {c.texel});
        EXPECT_FLOAT_EQ(EvaluateGrassOverlayNativeCoverage(alpha, {0.5f, 0.5f}, c.primaryAlpha), c.expected) << c.name;
    }

    // An opaque draw covers fully; a missing sampler reads 0.
    EXPECT_EQ(EvaluateGrassOverlayNativeCoverage(GrassOverlayAlpha{}, {0.5f, 0.5f}, 1.0f), 1.0f);
    EXPECT_EQ(EvaluateGrassOverlayNativeCoverage(translucent, {0.5f, 0.5f}, 1.0f), 0.0f);

    // Every alpha-test function at reference 128 against 127, 128 and 129.
    const std::array<std::array<bool, 3>, 8> passes{{{false, false, false},
                                                     {true, true, true},
                                                     {false, true, false},
                                                     {true, false, true},
                                                     {true, false, false},
                                                     {true, true, false},
                                                     {false, false, true},
                                                     {false, true, true}}};
    for (std::uint8_t function = 0; function < 8; ++function) {
        for (int k = 0; k < 3; ++k) {
            GrassOverlayAlpha alpha = tested;
            alpha.alphaTestFunction = function;
            alpha.samplers[3] = Mask(1, 1, {static_cast<std::uint8_t>(127 + k)});
            EXPECT_EQ(EvaluateGrassOverlayNativeCoverage(alpha, {0.5f, 0.5f}, 1.0f), passes[function][k] ? 1.0f : 0.0f)
                << "function " << int(function) << " texel " << 127 + k;
        }
    }
}

// Automatic takes the native coverage, here texel 64 of 255. Custom ignores it and uses the mask:
// 255 maps to 1.0 between InputBlack 0 and InputWhite 1, and Strength 0.5 makes it 0.5. The two
// results differ, so a mix-up would show.
TEST(GrassOverlayAlpha, CoverageByMaskMode) {
    GrassOverlayAlpha alpha = PassOn(Stage(0, {3, 0, 0}));
    alpha.translucent = true;
    alpha.samplers[3] = Mask(1, 1, {64});
    alpha.mask = Mask(1, 1, {255});
    alpha.maskRule.Rule.InputBlack = 0.0f;
    alpha.maskRule.Rule.InputWhite = 1.0f;
    alpha.maskRule.Strength = 0.5f;

    struct Case {
        GrassMaskMode mode;
        bool withMask;
        float expected;
        bool canCover;
    };
    const Case cases[] = {
        {GrassMaskMode::Automatic, true, 64.0f / 255.0f, true},
        {GrassMaskMode::Custom, true, 0.5f, true},
        {GrassMaskMode::Custom, false, 0.0f, true},
        {GrassMaskMode::Off, true, 0.0f, false},
    };
    for (const Case& c : cases) {
        GrassOverlayAlpha copy = alpha;
        copy.maskRule.Mode = c.mode;
        // A Custom overlay without its mask covers nothing, yet it still counts as able to cover:
        // in that mode GrassOverlayCanCover does not depend on the mask being there.
        if (!c.withMask) copy.mask = nullptr;
        EXPECT_FLOAT_EQ(EvaluateGrassOverlayCoverage(copy, {0.5f, 0.5f}, 1.0f), c.expected) << int(c.mode);
        EXPECT_EQ(GrassOverlayCanCover(copy), c.canCover) << int(c.mode);
    }
    GrassOverlayAlpha unsupported = alpha;
    unsupported.supported = false;
    EXPECT_FALSE(GrassOverlayCanCover(unsupported));
    // Custom does not use the combiner, so an unsupported pipeline stops mattering once the mode
    // changes.
    unsupported.maskRule.Mode = GrassMaskMode::Custom;
    EXPECT_TRUE(GrassOverlayCanCover(unsupported));

    // Custom outside the rule's active rectangles is 0.
    GrassOverlayAlpha rect = alpha;
    rect.maskRule.Mode = GrassMaskMode::Custom;
    rect.maskRule.Rule.ActiveRects = {{0.0f, 0.0f, 0.25f, 0.25f}};
    EXPECT_FLOAT_EQ(EvaluateGrassOverlayCoverage(rect, {0.1f, 0.1f}, 1.0f), 0.5f);
    EXPECT_EQ(EvaluateGrassOverlayCoverage(rect, {0.5f, 0.5f}, 1.0f), 0.0f);
}

// `channels` has one bit per texture channel, among them 0x2 for green, 0x4 for blue and 0x8 for
// alpha, which operands 4, 6 and 0 select. Only inputs that reach a used alpha count, so each
// pipeline but the opaque one turns on blending or the alpha test; with neither, nothing is
// required.
TEST(GrassOverlayAlpha, RequiredInputs) {
    struct Case {
        const char* name;
        GrassOverlayAlpha alpha;
        GrassOverlayAlphaInputs expected;
    };
    GrassOverlayAlpha texture = PassOn(Stage(0, {3, 0, 0}));
    texture.translucent = true;
    GrassOverlayAlpha modulate = PassOn(Stage(1, {0, 3, 0}, {0, 4, 0}));  // primary alpha x texture green
    modulate.alphaTestEnabled = true;
    GrassOverlayAlpha dot = PassOn(Stage(6, {3, 3, 0}));
    dot.translucent = true;
    GrassOverlayAlpha primaryColour = PassOn(Stage(0, {0, 0, 0}, {2, 0, 0}));  // primary red: not modelled
    primaryColour.translucent = true;
    GrassOverlayAlpha overwritten = PassOn(Stage(0, {3, 0, 0}));
    overwritten.translucent = true;
    // Stage 0 still reads the texture, but stages 4 and 5 now pass on the constant, so `channels`
    // is expected to be 0.
    overwritten.stages[3] = Stage(0, {14, 0, 0});                   // a constant replaces everything before
    GrassOverlayAlpha buffered = PassOn(Stage(0, {3, 0, 0}, {6}));  // texture blue into the buffer
    buffered.translucent = true;
    buffered.combinerControl[0] = 1u << 12;
    // This stage does not read source 15, so the direct path from stage 0 ends here and blue
    // arrives only through the buffer. Following the previous alpha alone would miss 0x4.
    buffered.stages[2] = Stage(2, {13, 0, 0});  // buffer alpha + primary alpha
    GrassOverlayAlpha secondary = PassOn(Stage(0, {1, 0, 0}));
    secondary.translucent = true;
    GrassOverlayAlpha highOp = PassOn(Stage(11, {3, 3, 0}));
    highOp.translucent = true;
    const std::vector<Case> cases = {
        {"opaque", GrassOverlayAlpha{}, {true, false, 0}},
        {"texture alpha", texture, {true, false, 0x8}},
        {"primary times green", modulate, {true, true, 0x2}},
        {"dot product", dot, {false, false, 0}},
        {"primary colour channel", primaryColour, {false, false, 0}},
        {"overwritten by a constant", overwritten, {true, false, 0}},
        {"buffer carries blue", buffered, {true, true, 0x4}},
        {"secondary colour", secondary, {false, false, 0}},
        {"op above 9", highOp, {false, false, 0}},
    };
    for (const Case& c : cases) {
        const GrassOverlayAlphaInputs inputs = GrassOverlayRequiredAlphaInputs(c.alpha);
        EXPECT_EQ(inputs.supported, c.expected.supported) << c.name;
        EXPECT_EQ(inputs.primaryAlpha, c.expected.primaryAlpha) << c.name;
        EXPECT_EQ(inputs.channels, c.expected.channels) << c.name;
    }
}

TEST(GrassOverlayAlpha, VersionFollowsTheCapturedState) {
    GrassOverlayAlpha base = PassOn(Stage(0, {3, 0, 0}));
    base.translucent = true;
    const std::uint64_t version = GrassOverlayAlphaVersion(base, 7);
    EXPECT_NE(version, 0u);
    EXPECT_EQ(GrassOverlayAlphaVersion(base, 7), version);
    EXPECT_NE(GrassOverlayAlphaVersion(base, 8), version);

    // Each entry alters one field of a fresh copy and must pick a value other than the one in
    // `base`, or the version would not move. The stage word entry sets a bit in the colour half of
    // the scale, and function and reference count even while the alpha test is off.
    std::vector<std::pair<const char*, std::function<void(GrassOverlayAlpha&)>>> changes = {
        {"supported", [](GrassOverlayAlpha& a) { a.supported = false; }},
        {"mode", [](GrassOverlayAlpha& a) { a.maskRule.Mode = GrassMaskMode::Off; }},
        {"stage word", [](GrassOverlayAlpha& a) { a.stages[5].scale = 1; }},
        {"control", [](GrassOverlayAlpha& a) { a.combinerControl[0] = 1u << 12; }},
        {"constant", [](GrassOverlayAlpha& a) { a.constantColors[4][2] = 0.5f; }},
        {"buffer colour", [](GrassOverlayAlpha& a) { a.bufferColor[3] = 1.0f; }},
        {"wrapT", [](GrassOverlayAlpha& a) { a.wrapT = GrassTextureWrap::Mirror; }},
        {"linear", [](GrassOverlayAlpha& a) { a.linear = true; }},
        {"alpha test", [](GrassOverlayAlpha& a) { a.alphaTestEnabled = true; }},
        {"function", [](GrassOverlayAlpha& a) { a.alphaTestFunction = 3; }},
        {"reference", [](GrassOverlayAlpha& a) { a.alphaTestReference = 9; }},
    };
    for (const auto& [name, change] : changes) {
        GrassOverlayAlpha changed = base;
        change(changed);
        EXPECT_NE(GrassOverlayAlphaVersion(changed, 7), version) << name;
    }
    // Not hashed: the later control words, the samplers; the rule and strength only in Custom mode.
    GrassOverlayAlpha same = base;
    same.combinerControl[2] = 5;
    same.samplers[3] = Mask(1, 1, {1});
    same.maskRule.Strength = 0.25f;
    same.maskRule.Rule.InputBlack = 0.5f;
    EXPECT_EQ(GrassOverlayAlphaVersion(same, 7), version);
    same.maskRule.Mode = GrassMaskMode::Custom;
    const std::uint64_t custom = GrassOverlayAlphaVersion(same, 7);
    same.maskRule.Strength = 0.75f;
    EXPECT_NE(GrassOverlayAlphaVersion(same, 7), custom);
    // Strength goes back to 0.25 so that only InputBlack differs from the state hashed as
    // `custom`.
    same.maskRule.Strength = 0.25f;
    same.maskRule.Rule.InputBlack = 0.25f;
    EXPECT_NE(GrassOverlayAlphaVersion(same, 7), custom);
}

// Surface bytes: boolean A, lookup switch, base register, second register, attribute switch,
// attribute location, scale register and component, key register and component, three entries.
struct PrimaryFixture {
    Fast::Renderer3ds::PicaVertexShaderHookLayout layout;
    // 1616 bytes are the 80 ahead of the registers plus 96 registers of 16 bytes. The booleans are
    // bits of the first word.
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(1616);

    // In the order given above: lookup switch 2, base register 20, attribute switch 3, attribute
    // location 4, scale in register 22 component 1, key in register 23 component 2, entries
    // starting at registers 30, 32 and 34.
    PrimaryFixture() { layout.surface.bytes = {0, 2, 20, 21, 3, 4, 22, 1, 23, 2, 30, 32, 34}; }
    void Bool(std::uint32_t n) {
        std::uint32_t word = 0;
        std::memcpy(&word, uniforms.data(), 4);
        word |= 1u << n;
        std::memcpy(uniforms.data(), &word, 4);
    }
    void Set(std::uint32_t reg, std::uint32_t c, float v) {
        // Register 22, component 1 lands at 80 + 352 + 4 = 436. There is no bounds check, so `reg`
        // must stay below 96 and `c` below 4.
        std::memcpy(uniforms.data() + 80 + 16 * reg + 4 * c, &v, 4);
    }
};

// The lookup adds up the matching entries and multiplies by the base factor: (0.25 + 0.5) x 0.5 =
// 0.375. The attribute alone gives its scale, 3.0, without the base factor, and both switches give
// 3.0 x 0.375 = 1.125. Location 0xFF stands for no attribute, and the refused inputs expect it
// together with scale 1.0.
TEST(GrassOverlayAlpha, PrimaryAlphaSource) {
    PrimaryFixture base;
    base.Set(20, 3, 0.5f);                           // base factor
    base.Set(22, 1, 3.0f);                           // scale
    base.Set(23, 2, 7.0f);                           // key
    // An entry has its key in component 3 of its first register and its value in component 3 of
    // the next. The value 100 of entry 1 would stand out in the sum if that entry were let in.
    base.Set(30, 3, 7.0f), base.Set(31, 3, 0.25f);   // entry 0 matches
    base.Set(32, 3, 6.0f), base.Set(33, 3, 100.0f);  // entry 1 does not
    base.Set(34, 3, 7.0f), base.Set(35, 3, 0.5f);    // entry 2 matches
    struct Case {
        const char* name;
        std::function<void(PrimaryFixture&)> change;
        GrassOverlayPrimaryAlpha expected;
    };
    // The range checks do not wait for the switches: boolean 16, register 96, location 16,
    // component 4 and entry 94 are refused although both switches are off in those cases.
    const std::vector<Case> cases = {
        {"neither switch: the base factor", [](PrimaryFixture&) {}, {true, 0xFF, 0.5f}},
        {"lookup only", [](PrimaryFixture& f) { f.Bool(2); }, {true, 0xFF, 0.375f}},
        {"attribute only", [](PrimaryFixture& f) { f.Bool(3); }, {true, 4, 3.0f}},
        {"attribute and lookup", [](PrimaryFixture& f) { f.Bool(2), f.Bool(3); }, {true, 4, 1.125f}},
        {"no entry matches", [](PrimaryFixture& f) { f.Bool(2), f.Set(23, 2, 1.0f); }, {true, 0xFF, 0.0f}},
        {"scale not finite",
         [](PrimaryFixture& f) { f.Bool(3), f.Set(22, 1, std::numeric_limits<float>::infinity()); },
         {false, 0xFF, 1.0f}},
        {"1615 bytes", [](PrimaryFixture& f) { f.uniforms.resize(1615); }, {false, 0xFF, 1.0f}},
        {"boolean index 16", [](PrimaryFixture& f) { f.layout.surface.bytes[1] = 16; }, {false, 0xFF, 1.0f}},
        {"register 96", [](PrimaryFixture& f) { f.layout.surface.bytes[3] = 96; }, {false, 0xFF, 1.0f}},
        {"location 16", [](PrimaryFixture& f) { f.layout.surface.bytes[5] = 16; }, {false, 0xFF, 1.0f}},
        {"component 4", [](PrimaryFixture& f) { f.layout.surface.bytes[9] = 4; }, {false, 0xFF, 1.0f}},
        {"entry 94", [](PrimaryFixture& f) { f.layout.surface.bytes[12] = 94; }, {false, 0xFF, 1.0f}},
        {"absent layout",
         [](PrimaryFixture& f) { f.layout.surface = Fast::Renderer3ds::PicaVertexSurfaceLayout::Absent(); },
         {false, 0xFF, 1.0f}},
    };
    for (const Case& c : cases) {
        PrimaryFixture f = base;
        c.change(f);
        const GrassOverlayPrimaryAlpha got = DecodeGrassOverlayPrimaryAlpha(f.layout, f.uniforms);
        EXPECT_EQ(got.ok, c.expected.ok) << c.name;
        EXPECT_EQ(got.location, c.expected.location) << c.name;
        EXPECT_FLOAT_EQ(got.scale, c.expected.scale) << c.name;
    }
}

// A random pipeline the combiner model supports: sources primary, texture 0, buffer, constant and
// previous; the ops the hardware has apart from the dot products.
GrassOverlayAlpha RandomPipeline(std::mt19937& random) {
    constexpr std::uint32_t kSources[] = {0, 3, 13, 14, 15};
    constexpr std::uint32_t kOps[] = {0, 1, 2, 3, 4, 5, 8, 9};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    GrassOverlayAlpha alpha;
    for (GrassCombinerStage& stage : alpha.stages) {
        for (std::uint32_t j = 0; j < 3; ++j) {
            stage.source |= kSources[random() % 5] << (16 + 4 * j);
            // Primary, buffer and previous carry alpha only; texture and constant any channel.
            stage.operand |= static_cast<std::uint32_t>(random() % 8) << (12 + 4 * j);
        }
        // The colour op stays within 0 to 6, since 7 would write the alpha as well.
        stage.combiner = (random() % 7) | kOps[random() % 8] << 16;
        stage.scale = static_cast<std::uint32_t>(random() % 4) << 16;
    }
    alpha.combinerControl[0] = static_cast<std::uint32_t>(random() % 16) << 12;
    for (auto& color : alpha.constantColors) {
        for (float& c : color) c = unit(random);
    }
    for (float& c : alpha.bufferColor) c = unit(random);
    alpha.translucent = random() % 2 == 0;
    // A pipeline that does not blend gets the alpha test, because with neither the coverage would
    // be 1 whatever the stages compute.
    alpha.alphaTestEnabled = !alpha.translucent || random() % 2 == 0;
    alpha.alphaTestFunction = static_cast<std::uint8_t>(random() % 8);
    alpha.alphaTestReference = static_cast<std::uint8_t>(random() % 256);
    alpha.linear = random() % 2 == 0;
    alpha.wrapS = static_cast<GrassTextureWrap>(random() % 3);
    alpha.wrapT = static_cast<GrassTextureWrap>(random() % 3);
    for (auto& sampler : alpha.samplers) {
        // About one sampler in five stays null, so reads of a missing sampler are compared with
        // the model too.
        if (random() % 5 == 0) continue;
        const auto w = static_cast<std::uint16_t>(1 + random() % 5);
        const auto h = static_cast<std::uint16_t>(1 + random() % 4);
        std::vector<std::uint8_t> values(std::size_t{w} * h);
        for (std::uint8_t& v : values) v = static_cast<std::uint8_t>(random());
        sampler = Mask(w, h, std::move(values));
    }
    return alpha;
}

TEST(GrassOverlayAlpha, NativeCoverageMatchesPythonCombinerModel) {
    std::mt19937 random(189);
    // Coordinates from -2.5 to 2.5 cross the texture edges several times, and the primary alphas
    // below, from -0.2 to 1.2, need clamping at both ends.
    std::uniform_real_distribution<float> coordinate(-2.5f, 2.5f);
    std::uniform_real_distribution<float> primary(-0.2f, 1.2f);
    std::vector<float> expected;
    std::ostringstream lines;
    // Nine significant digits carry a float through text unchanged, so both sides start from the
    // same values.
    lines.precision(9);
    std::size_t opaque = 0;
    while (expected.size() < 400) {
        const GrassOverlayAlpha alpha = RandomPipeline(random);
        // The random operands can ask for a colour channel of the primary colour, which is not
        // supported. Such pipelines are dropped, and the loop goes on until 400 supported ones are
        // found.
        if (!GrassOverlayRequiredAlphaInputs(alpha).supported) continue;
        const std::array<float, 2> uv{coordinate(random), coordinate(random)};
        const float pa = primary(random);
        const float coverage = EvaluateGrassOverlayNativeCoverage(alpha, uv, pa);
        // Despite its name, this counts the fractional coverages.
        if (coverage > 0.0f && coverage < 1.0f) ++opaque;
        expected.push_back(coverage);
        // The order of the fields is the contract with the python reader, one pipeline per line,
        // so a field added or moved here has to change there too. Byte fields are cast to int
        // because a stream prints an 8-bit integer as a character.
        lines << int(alpha.supported) << ' ' << int(alpha.translucent) << ' ' << int(alpha.alphaTestEnabled) << ' '
              << int(alpha.alphaTestFunction) << ' ' << int(alpha.alphaTestReference) << ' ' << int(alpha.linear) << ' '
              << int(alpha.wrapS) << ' ' << int(alpha.wrapT);
        for (const GrassCombinerStage& s : alpha.stages) {
            lines << ' ' << s.source << ' ' << s.operand << ' ' << s.combiner << ' ' << s.scale;
        }
        lines << ' ' << alpha.combinerControl[0];
        for (const auto& color : alpha.constantColors) {
            for (const float c : color) lines << ' ' << c;
        }
        for (const float c : alpha.bufferColor) lines << ' ' << c;
        lines << ' ' << uv[0] << ' ' << uv[1] << ' ' << pa;
        for (const auto& sampler : alpha.samplers) {
            if (!sampler) {
                // A size of 0 x 0 tells the reader that no texel values follow.
                lines << " 0 0";
                continue;
            }
            lines << ' ' << sampler->width << ' ' << sampler->height;
            for (const std::uint8_t v : sampler->values) lines << ' ' << int(v);
        }
        lines << '\n';
    }
    // Enough of them land strictly between the ends to exercise the arithmetic.
    EXPECT_GT(opaque, 40u);

    tavro_test::TempDir dir;
    const std::filesystem::path input = dir.Path() / "pipelines.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // python opens it. `dir` has to stay in scope until that run is over.
    std::ofstream(input) << lines.str();
    std::istringstream reference(
        grass_test::RunReference(std::string(TAVRO_GRASS_COMBINER_REFERENCE) + " " + input.string()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        float model = -1.0f;
        reference >> model;
        ASSERT_TRUE(reference) << "python3 stopped at pipeline " << i;
        // The tolerance is far below one 8-bit step, 1 / 255 or about 0.0039, so a single rounding
        // difference fails.
        EXPECT_NEAR(expected[i], model, 1e-6f) << "pipeline " << i;
    }
}

}  // namespace
