/*
 * Tests how texture translations held in vertex uniforms are recognised, then blended between two
 * frames without going the long way round a repeating texture. The first half starts from a draw
 * that fits the pattern, breaks it case by case and checks which of six entries survive: entry 2n
 * is the s row of texture unit n, entry 2n + 1 its t row. The second half sets one uniform
 * component in two frames, does the linear blend itself and then calls the interpolation on that
 * output. A refused correction must leave the output as it was.
 */
#include "tavro_native/planning/pica_texture_translation.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"

namespace {

using Fast::Renderer3ds::PicaTextureTranslation;
using Fast::Renderer3ds::PicaTextureTranslations;
using TavroNativeGame::DescribeTavroTextureTranslations;
using TavroNativeGame::TavroPicaDecodedDrawState;
using Uniforms = std::array<std::array<float, 4>, 96>;

constexpr float kTranslationNaN = std::numeric_limits<float>::quiet_NaN();
// An entry that describes nothing; the tests also store it to take a translation away.
constexpr PicaTextureTranslation kEmpty{};

// --- Description ------------------------------------------------------------------------------

// A draw of the model program that translates set 0 through texture unit 0 (c89.w = 2 needs no
// routing check), with b1 and b6 to b8 set.
struct ModelDraw {
    std::array<bool, 3> coordinate_sets{true, false, false};
    Uniforms uniforms{};
    // b1 and b6 are each cleared alone in the cases below, and either one costs both rows.
    unsigned booleans = (1u << 1) | (1u << 6) | (1u << 7) | (1u << 8);
    TavroPicaDecodedDrawState state{};
    unsigned texture_unit_config = 0x1;

    ModelDraw() {
        uniforms[93] = {0.0f, 1.0f, 2.0f, 3.0f};
        // x and y are the selectors of sets 0 and 1 and decide the source in the entry: selector 0
        // gives 3, selector 1 gives 4. A selector that is not whole, such as 0.5, is refused.
        uniforms[89] = {0.0f, 1.0f, 2.0f, 2.0f};
        // The selector picks the component of c91 that matters: with set 0 on selector 0, a NaN in
        // x empties both rows while a NaN in y changes nothing.
        uniforms[91] = {1.0f, 1.0f, 1.0f, 1.0f};
        // w is the translation that scrolls, and z becomes the entry's offset, 0.25 for this s
        // row.
        uniforms[10] = {1.0f, 0.0f, 0.25f, 0.95f};
        uniforms[11] = {0.0f, 1.0f, 0.5f, 0.3f};
        uniforms[14] = {1.0f, 0.0f, 0.125f, 0.0f};
        // A t row is described with sign -1 and offset 1 - z, so 0.75 here becomes 0.25. In c11
        // the 0.5 gives 0.5 either way, so only this row tells 1 - z from z.
        uniforms[15] = {0.0f, 1.0f, 0.75f, 0.0f};
        uniforms[17] = {1.0f, 0.0f, 0.0f, 0.0f};
        uniforms[18] = {0.0f, 1.0f, 0.0f, 0.0f};
        state.textures[0].enabled = true;
        // Different modes on the two axes show a mix-up of s and t: 2 is described as wrap 1 and 3
        // as wrap 2.
        state.textures[0].wrap_s = 2;
        state.textures[0].wrap_t = 3;
    }

    PicaTextureTranslations Describe() const {
        return DescribeTavroTextureTranslations(coordinate_sets, uniforms, booleans, state, texture_unit_config);
    }
};

TEST(DescribeTavroTextureTranslations, DescribesTheRowsOfEachTranslatedSet) {
    const PicaTextureTranslations described = ModelDraw{}.Describe();
    EXPECT_EQ(described[0], (PicaTextureTranslation{10, 3, 0, 3, 1, 1.0f, 0.25}));
    EXPECT_EQ(described[1], (PicaTextureTranslation{11, 3, 0, 3, 2, -1.0f, 0.5}));
    for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(described[i], kEmpty) << i;

    // Unit 2 on set 1's coordinates, selector 1 from c89.y, clamp modes.
    ModelDraw shared;
    // Unit 0 stays enabled, but its set 0 is no longer transformed, so entries 0 and 1 must be
    // empty too.
    shared.coordinate_sets = {false, true, false};
    shared.state.textures[2].enabled = true;
    shared.state.texture2_uses_texture1_coordinates = true;
    const PicaTextureTranslations on_set_1 = shared.Describe();
    EXPECT_EQ(on_set_1[0], kEmpty);
    EXPECT_EQ(on_set_1[1], kEmpty);
    EXPECT_EQ(on_set_1[4], (PicaTextureTranslation{14, 3, 1, 4, 0, 1.0f, 0.125}));
    EXPECT_EQ(on_set_1[5], (PicaTextureTranslation{15, 3, 1, 4, 0, -1.0f, 0.25}));
}

TEST(DescribeTavroTextureTranslations, DrawsOutsideThePatternGiveEmptyEntries) {
    struct Case {
        std::string name;
        std::function<void(ModelDraw&)> change;
        bool s_row;  // whether unit 0's s row is still described
        // The two flags differ only where one row's own uniform, c10 or c11, is spoiled.
        bool t_row;
    };
    const std::vector<Case> cases{
        {"procedural texture", [](ModelDraw& d) { d.texture_unit_config |= 0x400; }, false, false},
        {"b1 clear", [](ModelDraw& d) { d.booleans &= ~(1u << 1); }, false, false},
        {"geometry shader", [](ModelDraw& d) { d.state.uses_geometry_shader = true; }, false, false},
        {"c93 differs", [](ModelDraw& d) { d.uniforms[93][3] = 4.0f; }, false, false},
        {"an enabled unit of another type",
         [](ModelDraw& d) {
             // Only unit 1 is changed, yet unit 0 loses its rows as well: one enabled unit of
             // another type refuses the whole draw.
             d.state.textures[1].enabled = true;
             d.state.textures[1].type = 2;
         },
         false, false},
        {"c89.w 3", [](ModelDraw& d) { d.uniforms[89][3] = 3.0f; }, false, false},
        {"set not transformed", [](ModelDraw& d) { d.coordinate_sets = {false, true, true}; }, false, false},
        {"unit disabled", [](ModelDraw& d) { d.state.textures[0].enabled = false; }, false, false},
        {"routing without c95 (3, 4)", [](ModelDraw& d) { d.uniforms[89][3] = 1.0f; }, false, false},
        {"routing to selector 3",
         [](ModelDraw& d) {
             d.uniforms[89][3] = 0.0f;
             d.uniforms[95] = {3.0f, 4.0f, 0.0f, 0.0f};
             d.uniforms[92][0] = 3.0f;
         },
         false, false},
        {"routing accepted",
         [](ModelDraw& d) {
             // Same c89.w and c95 as the case above; only c92.x differs, 5 instead of 3, and that
             // lets the routing pass.
             d.uniforms[89][3] = 0.0f;
             d.uniforms[95] = {3.0f, 4.0f, 0.0f, 0.0f};
             d.uniforms[92][0] = 5.0f;
         },
         true, true},
        {"selector out of range", [](ModelDraw& d) { d.uniforms[89][0] = 0.5f; }, false, false},
        {"b6 clear", [](ModelDraw& d) { d.booleans &= ~(1u << 6); }, false, false},
        {"c91 NaN for the selector", [](ModelDraw& d) { d.uniforms[91][0] = kTranslationNaN; }, false, false},
        {"c91 NaN for another selector", [](ModelDraw& d) { d.uniforms[91][1] = kTranslationNaN; }, true, true},
        {"s row not finite", [](ModelDraw& d) { d.uniforms[10][0] = kTranslationNaN; }, false, true},
        {"t row not finite", [](ModelDraw& d) { d.uniforms[11][3] = kTranslationNaN; }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh draw per case, so a lost row can only come from that case's change.
        ModelDraw draw;
        c.change(draw);
        const PicaTextureTranslations described = draw.Describe();
        EXPECT_EQ(described[0] != kEmpty, c.s_row);
        EXPECT_EQ(described[1] != kEmpty, c.t_row);
        for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(described[i], kEmpty);
    }
    const ModelDraw draw;
    // 95 registers end at c94. The short span gives an empty result even though this draw, with
    // c89.w = 2, does not need c95 for routing.
    const PicaTextureTranslations short_span = DescribeTavroTextureTranslations(
        draw.coordinate_sets, std::span(draw.uniforms.data(), 95), draw.booleans, draw.state, draw.texture_unit_config);
    EXPECT_EQ(short_span, PicaTextureTranslations{});
}

// --- Interpolation ----------------------------------------------------------------------------

constexpr PicaTextureTranslation kScroll{10, 3, 0, 3, 1, 1.0f, 0.25};

// Two frames that differ in a single component, with the same entry at position 0 of both, so the
// pair agrees until a test changes one side.
struct Step {
    Uniforms previous{};
    Uniforms current{};
    PicaTextureTranslations previous_translations{};
    PicaTextureTranslations current_translations{};
    std::size_t u = 0;
    std::size_t c = 0;

    // u and c are taken from the entry here, so At keeps reading the original component even after
    // a case replaces or empties the entries.
    Step(float from, float to, PicaTextureTranslation entry = kScroll) : u(entry.uniform), c(entry.component) {
        previous[entry.uniform][entry.component] = from;
        current[entry.uniform][entry.component] = to;
        previous_translations[0] = entry;
        current_translations[0] = entry;
    }

    // The component after the linear blend and the wrap correction.
    float At(float t) const {
        Uniforms out{};
        // The blend has to be in out before the call, so that a refused correction leaves exactly
        // this value to compare.
        out[u][c] = previous[u][c] + (current[u][c] - previous[u][c]) * t;
        Fast::Renderer3ds::InterpolatePicaTextureTranslations(previous, current, previous_translations,
                                                              current_translations, t, out);
        return out[u][c];
    }
};

// Keep the same form as the blend in At: the tests compare the two with exact equality, and a
// rearranged formula could round differently.
float Linear(float from, float to, float t) { return from + (to - from) * t; }

// With wrap 1 the period is 1: 0.95 to 0.05 is a change of -0.9, which a whole turn makes +0.1, so
// halfway is 1.0 and not 0.5. Results are not folded back into the range 0 to 1.
TEST(InterpolatePicaTextureTranslations, TakesTheShortWayRoundTheWrap) {
    EXPECT_NEAR(Step(0.95f, 0.05f).At(0.5f), 1.0f, 1e-6);
    EXPECT_NEAR(Step(0.95f, 0.05f).At(0.25f), 0.975f, 1e-6);
    EXPECT_NEAR(Step(0.05f, 0.95f).At(0.5f), 0.0f, 1e-6);
    // Already the short way: the linear blend stays bit for bit.
    EXPECT_EQ(Step(0.2f, 0.4f).At(0.5f), Linear(0.2f, 0.4f, 0.5f));
    // Mirrored repeat has period 2: 1.5 to 0.1 is short going up by 0.6.
    PicaTextureTranslation mirrored = kScroll;
    mirrored.wrap = 2;
    EXPECT_NEAR(Step(1.5f, 0.1f, mirrored).At(0.5f), 1.8f, 1e-6);
    // The same numbers with period 1: -1.4 becomes -0.4, so halfway is 1.5 - 0.2 = 1.3.
    EXPECT_NEAR(Step(1.5f, 0.1f).At(0.5f), 1.3f, 1e-6);
}

TEST(InterpolatePicaTextureTranslations, OffsetChangeCountsAlongTheSign) {
    // A t row whose offset rose by 0.1: d = -0.1, so 0.5 -> 0.05 (q = -0.55) is short going up by
    // 0.45 + 0.1. Read with the opposite sign (q = -0.35) it would be left to the linear blend.
    Step step(0.5f, 0.05f, PicaTextureTranslation{11, 3, 0, 3, 1, -1.0f, 0.5});
    step.current_translations[0].offset = 0.6;
    // The target counts as 1.05, so halfway is 0.5 + 0.55 / 2 = 0.775; the plain blend would give
    // 0.275.
    EXPECT_NEAR(step.At(0.5f), 0.775f, 1e-6);
}

TEST(InterpolatePicaTextureTranslations, DisagreementsClampAndBoundsLeaveTheLinearBlend) {
    struct Case {
        std::string name;
        std::function<void(Step&)> change;
    };
    // Clamp and sign magnitude change both frames alike, so there the frames agree and the value
    // itself is what is refused.
    const std::vector<Case> cases{
        {"clamp", [](Step& s) { s.previous_translations[0].wrap = s.current_translations[0].wrap = 0; }},
        {"coordinate set", [](Step& s) { s.previous_translations[0].coordinate_set = 1; }},
        {"source", [](Step& s) { s.previous_translations[0].source = 4; }},
        {"wrap", [](Step& s) { s.previous_translations[0].wrap = 2; }},
        {"sign", [](Step& s) { s.previous_translations[0].sign = -1.0f; }},
        {"sign magnitude", [](Step& s) { s.previous_translations[0].sign = s.current_translations[0].sign = 0.5f; }},
        {"previous entry invalid", [](Step& s) { s.previous_translations[0].source = 16; }},
        {"previous entry elsewhere",
         [](Step& s) { std::swap(s.previous_translations[0], s.previous_translations[3]); }},
        {"previous empty", [](Step& s) { s.previous_translations[0] = kEmpty; }},
        {"current empty", [](Step& s) { s.current_translations[0] = kEmpty; }},
        {"offset not finite",
         [](Step& s) { s.current_translations[0].offset = std::numeric_limits<double>::infinity(); }},
        {"a second position with another shift",
         [](Step& s) {
             // Position 0 has no offset change and position 1 has one of 0.25. Both changes, -0.9
             // and -0.65, are nearest to the same whole turn, so the refusal comes from the
             // differing shifts and not from differing turns.
             s.previous_translations[1] = s.current_translations[1] = kScroll;
             s.current_translations[1].offset = 0.5;
         }},
        {"result beyond float range", [](Step& s) { s.current_translations[0].offset = 1e300; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step step(0.95f, 0.05f);
        c.change(step);
        // The plain blend is 0.5 here, while an accepted correction would give 1.0.
        EXPECT_EQ(step.At(0.5f), Linear(0.95f, 0.05f, 0.5f));
    }
    // A second position naming the component with the same shift agrees.
    Step twice(0.95f, 0.05f);
    // The turn counts once for the component, not once per entry; twice would give 1.5.
    twice.previous_translations[4] = twice.current_translations[4] = kScroll;
    EXPECT_NEAR(twice.At(0.5f), 1.0f, 1e-6);
}

TEST(InterpolatePicaTextureTranslations, OnlyStrictlyBetweenFramesAndOnMatchingSpans) {
    const Step step(0.95f, 0.05f);
    for (const float t : {0.0f, 1.0f, -0.5f, kTranslationNaN}) {
        Uniforms out{};
        // A marker that is not the blend: at 0, at 1, below 0 or at NaN the call must leave it
        // alone.
        out[10][3] = 7.0f;
        Fast::Renderer3ds::InterpolatePicaTextureTranslations(step.previous, step.current, step.previous_translations,
                                                              step.current_translations, t, out);
        EXPECT_EQ(out[10][3], 7.0f) << t;
    }
    Uniforms out{};
    Fast::Renderer3ds::InterpolatePicaTextureTranslations(std::span(step.previous.data(), 95), step.current,
                                                          step.previous_translations, step.current_translations, 0.5f,
                                                          out);
    // out never received the linear blend, so zero shows that nothing was written.
    EXPECT_EQ(out[10][3], 0.0f);
    Fast::Renderer3ds::InterpolatePicaTextureTranslations(step.previous, step.current, step.previous_translations,
                                                          step.current_translations, 0.5f,
                                                          std::span(out.data(), 95));
    EXPECT_EQ(out[10][3], 0.0f);
    // An entry past the spans' end is no entry.
    const Step past(0.95f, 0.05f, PicaTextureTranslation{11, 3, 0, 3, 1, 1.0f, 0.0});
    // The input spans hold registers 0 to 10, so index 11 is the first one outside them. The
    // twelfth register here lets the check read that index.
    std::array<std::array<float, 4>, 12> small_out{};
    Fast::Renderer3ds::InterpolatePicaTextureTranslations(std::span(past.previous.data(), 11),
                                                          std::span(past.current.data(), 11),
                                                          past.previous_translations, past.current_translations, 0.5f,
                                                          small_out);
    EXPECT_EQ(small_out[11][3], 0.0f);
}

}  // namespace
