/*
 * Checks the layout of the top-screen picker and its legends by looking at the primitives they
 * append, without drawing anything. Text widths and panel sizes are compared with numbers from
 * legend_widths.json, which is parsed once and shared by the legend tests. The append functions
 * return how many primitives they added to the caller's list, and 0 when nothing is to be drawn.
 * The picker tests then find single icons in that list by element index, since positions in the
 * list shift with the phase.
 */
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_native/ui/topscreen_dpad_picker.h"
#include "tavro_native/ui/topscreen_picker_legend.h"

namespace TavroNativeGame {
namespace {

using tavro::ui::UiPrimitive;
using tavro::ui::UiTextureIdentity;

// The identities are nonempty on purpose: a default UiTextureIdentity makes the controls panel
// append nothing, as its test shows.
const UiTextureIdentity kPickerItems{0x100, 0x200, "tavro/native/pause_shared/item_icons"};
const UiTextureIdentity kPickerAux{0x300, 0x400, "tavro/native/pause_localized/hint"};

// The static is filled on the first call, and the reference stays valid for the rest of the run.
// If the file cannot be opened, parse throws and the calling test fails; the next call then tries
// again.
const nlohmann::json& Widths() {
    static const nlohmann::json doc = [] {
        std::ifstream in(std::string(TAVRO_LEGEND_WIDTHS_DIR) + "/legend_widths.json");
        return nlohmann::json::parse(in);
    }();
    return doc;
}

// An empty list gives -1e9, which passes any upper limit, so the result means something only once
// primitives are known to exist.
float Right(const std::vector<UiPrimitive>& list) {
    float right = -1e9f;
    for (const UiPrimitive& p : list) right = std::max(right, p.destination.x + p.destination.width);
    return right;
}

TEST(TopScreenPickerLegend, WidthsMatchTheGlyphTables) {
    EXPECT_NEAR(TopScreenLegendWidth("View Model", 0.62f), Widths()["view_model_text"].get<float>(), 1e-3f);
    EXPECT_NEAR(TopScreenLegendWidth(TopScreenViewModelControlsText(), 0.75f),
                Widths()["controls_width_075"].get<float>(), 1e-3f);
    EXPECT_FLOAT_EQ(TopScreenViewModelControlsScale(), Widths()["controls_scale"].get<float>());
    // The button is one character in the string, so its icon is measured along with the text.
    const std::string clear = std::string(1, kLegendButtonA) + " Clear All (Hold)";
    EXPECT_NEAR(TopScreenLegendWidth(clear, 0.75f), Widths()["clear_all_width_075"].get<float>(), 1e-3f);
    // Characters outside the font count nothing.
    EXPECT_FLOAT_EQ(TopScreenLegendWidth("xyz", 1.0f), 0.0f);
}

TEST(TopScreenPickerLegend, ControlsPanelIsThirtyTwoWiderThanItsText) {
    std::vector<UiPrimitive> out;
    const std::size_t n = AppendTopScreenViewModelControlsPresentation(kPickerAux, out);
    ASSERT_EQ(n, out.size());
    // Guards the reads of out[0] to out[9] below: nine panel pieces come first, then the text.
    ASSERT_GT(n, 9u);
    const float panel = Widths()["controls_panel_width"].get<float>();
    EXPECT_NEAR(out[0].destination.x, 200.0f - panel / 2.0f, 1e-3f);
    EXPECT_NEAR(out[2].destination.x + out[2].destination.width - out[0].destination.x, panel, 1e-3f);
    // The middle piece is inset by 12 on both sides, hence the panel width less 24.
    EXPECT_FLOAT_EQ(out[4].destination.x, out[0].destination.x + 12.0f);
    EXPECT_FLOAT_EQ(out[4].destination.y, 216.0f);
    EXPECT_NEAR(out[4].destination.width, panel - 24.0f, 1e-3f);
    EXPECT_FLOAT_EQ(out[4].destination.height, 12.0f);
    EXPECT_EQ(out[4].layer, 31u);
    // That makes 24 text primitives, so n is 33. Spaces move the text along but append nothing.
    EXPECT_EQ(out[4].ownerGuestAddress, 0x005E9C3Cu);
    // The text: four button icons and the glyphs of the 35 other characters less their 15 spaces.
    EXPECT_EQ(n - 9, 4u + 35u - 15u);
    EXPECT_EQ(out[9].layer, 36u);
    EXPECT_EQ(out[9].elementIndex, 9u);
    // The panel is 32 wider than the text, so the text begins 16 after the panel's left edge, plus
    // 1 for the glyph.
    EXPECT_NEAR(out[9].destination.x, 200.0f - Widths()["controls_text_width"].get<float>() / 2.0f + 1.0f, 1e-3f);
    EXPECT_EQ(AppendTopScreenViewModelControlsPresentation(UiTextureIdentity{}, out), 0u);
}

TEST(TopScreenPickerLegend, ViewModelLegendStaysInsideThePage) {
    TopScreenItemsHintCursorBounds b;
    b.valid = true;
    b.maxY = 100.0f;
    b.offsetX = 40.0f;
    const float m = Widths()["view_model_total"].get<float>();
    struct Case {
        float centerX;
        float left;  // of the button, before the page offset
    };
    // Centres are screen positions and the page starts at 40. 200 becomes 160 and the legend is
    // centred there; 40 becomes 0 and is held at 2; 380 becomes 340 and is pushed back so that the
    // legend ends at 318.
    const Case cases[] = {{200.0f, 160.0f - m / 2.0f}, {40.0f, 2.0f}, {380.0f, 318.0f - m}};
    for (const Case& c : cases) {
        b.centerX = c.centerX;
        std::vector<UiPrimitive> out;
        ASSERT_GT(AppendTopScreenGearViewModelLegendPresentation(b, 20, 0, kPickerAux, out), 1u);
        EXPECT_NEAR(out[0].destination.x, c.left + 1.0f + 40.0f, 1e-3f) << c.centerX;
        EXPECT_FLOAT_EQ(out[0].color.a, 0.73f);
        EXPECT_EQ(out[0].ownerGuestAddress, 0x005E9A58u);
    }
    std::vector<UiPrimitive> out;
    b.centerX = 200.0f;
    AppendTopScreenGearViewModelLegendPresentation(b, 6, 45, kPickerAux, out);
    EXPECT_FLOAT_EQ(out[0].color.a, 1.0f * 0.5f);
    EXPECT_EQ(AppendTopScreenGearViewModelLegendPresentation(b, 0, 0, kPickerAux, out), 0u);
    // NaN makes every ordered comparison false, so an ordinary range check can let it through.
    // Such bounds have to append nothing.
    b.maxY = std::nanf("");
    EXPECT_EQ(AppendTopScreenGearViewModelLegendPresentation(b, 5, 0, kPickerAux, out), 0u);
}

// The pointers lead into the list itself, so they go stale as soon as it is cleared or grows. An
// index that was not drawn gives an empty result.
std::vector<const UiPrimitive*> Elements(const std::vector<UiPrimitive>& list, std::uint32_t element) {
    std::vector<const UiPrimitive*> found;
    for (const UiPrimitive& p : list) {
        if (p.elementIndex == element) found.push_back(&p);
    }
    return found;
}

// All four slots hold the same action, so each direction has an icon and only the chosen value can
// make the cases differ.
TopScreenDpadPickerState Choosing(std::int32_t chosen) {
    TopScreenDpadPickerState s;
    s.phase = 3;
    s.frames = 6;
    s.source = 9;  // minimap: the items-atlas icon
    s.working = {9, 9, 9, 9};
    s.chosen = chosen;
    return s;
}

TEST(TopScreenDpadPicker, ChosenDirectionOnlyFromZeroToThree) {
    TopScreenDpadPickerDrawState draw;
    struct Case {
        std::int32_t chosen;
        bool flies;
    };
    // The values 4 and -1 lie just outside the valid range. They must leave the icon in the centre
    // and all four direction icons at width 28, without one being picked.
    const Case cases[] = {{-1, false}, {7, false}, {4, false}, {3, true}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        std::vector<UiPrimitive> out;
        ASSERT_GT(AppendTopScreenDpadPickerPresentation(Choosing(c.chosen), draw, kPickerItems, kPickerAux, out, nullptr), 0u);
        const auto centre = Elements(out, 30);
        const auto flying = Elements(out, 31);
        if (!c.flies) {
            ASSERT_EQ(centre.size(), 1u);
            EXPECT_FLOAT_EQ(centre[0]->destination.x + centre[0]->destination.width / 2.0f, 200.0f);
            for (std::uint32_t e = 20; e < 24; ++e) EXPECT_FLOAT_EQ(Elements(out, e)[0]->destination.width, 28.0f);
            continue;
        }
        EXPECT_TRUE(centre.empty());
        ASSERT_EQ(flying.size(), 1u);
        // Half way: J = 0.75, the chosen icon at its largest, the flyer fading to 0.75.
        const float f = 1.0f;
        const float cx = flying[0]->destination.x + flying[0]->destination.width / 2.0f;
        // Direction 3 travels 50 to the right, so at 0.75 the flyer is at 237.5. Direction 0
        // drifts only 0.9 sideways and is at 200.675.
        EXPECT_NEAR(cx, 200.0f + (c.chosen == 3 ? 50.0f : 0.9f) * f * 0.75f, 1e-4f);
        EXPECT_NEAR(flying[0]->destination.width, 28.5f, 1e-4f);
        EXPECT_NEAR(flying[0]->color.a, 0.75f, 1e-6f);
        EXPECT_NEAR(Elements(out, static_cast<std::uint32_t>(20 + c.chosen))[0]->destination.width, 35.0f, 1e-4f);
    }
}

TEST(TopScreenDpadPicker, PhasesFadeAndTheHoldRingFollowsClearAll) {
    TopScreenDpadPickerDrawState draw;
    draw.icon[7] = 60;
    draw.legend = true;
    TopScreenDpadPickerState s;
    s.phase = 1;
    s.frames = 2;  // e 0.25: no icons yet
    s.working = {7, 0, 0, 14};
    std::vector<UiPrimitive> out;
    const std::size_t opening = AppendTopScreenDpadPickerPresentation(s, draw, kPickerItems, kPickerAux, out, nullptr);
    ASSERT_EQ(opening, out.size());
    EXPECT_FLOAT_EQ(out[0].color.a, 0.25f);
    EXPECT_TRUE(Elements(out, 20).empty());

    s.phase = 2;
    s.frames = 0;
    s.holdFrames = 9;
    // The opening phase left its primitives in the list, and the counts below must see only this
    // call's output.
    out.clear();
    TopScreenDpadPickerHoldCursor ring;
    AppendTopScreenDpadPickerPresentation(s, draw, kPickerItems, kPickerAux, out, &ring);
    // Up shows the sword item with its overlay; action 0 and 14 show nothing.
    ASSERT_EQ(Elements(out, 20).size(), 1u);
    EXPECT_EQ(Elements(out, 120).size(), 1u);
    EXPECT_FLOAT_EQ(Elements(out, 20)[0]->source.x, (0.0f * 42.0f + 0.5f) / 512.0f);
    // Icon 60 sits in column 0 of row 5, as rows hold 12 cells of 42. The half-texel inset makes
    // the source y 210.5 / 512, about 0.411.
    EXPECT_FLOAT_EQ(Elements(out, 20)[0]->source.y, (5.0f * 42.0f + 0.5f) / 512.0f);
    EXPECT_TRUE(Elements(out, 21).empty());
    EXPECT_TRUE(Elements(out, 23).empty());
    EXPECT_EQ(Elements(out, 40).size(), 1u);
    EXPECT_EQ(Elements(out, 42).size(), 1u);  // the "View Model" button
    const auto cursor = Elements(out, 90);
    ASSERT_EQ(cursor.size(), 1u);
    const UiPrimitive& clearButton = *Elements(out, 41)[0];
    EXPECT_FLOAT_EQ(ring.centerX, clearButton.destination.x + clearButton.destination.width / 2.0f);
    // The 4.8 is cut to 4, not rounded to 5, which gives 29 in all.
    EXPECT_EQ(ring.count, 24u + 4u + 1u);  // 9/45 of 24 = 4.8
    EXPECT_LE(Right(out), 400.0f);

    s.phase = 4;
    s.frames = 6;
    // The list is not cleared here, so the returned 0 is what shows that nothing was added. The
    // ring still holds 29 from the last call and has to be reset, or a stale hold ring would
    // remain.
    EXPECT_EQ(AppendTopScreenDpadPickerPresentation(s, draw, kPickerItems, kPickerAux, out, &ring), 0u);
    EXPECT_EQ(ring.count, 0u);
    s.phase = 0;
    EXPECT_EQ(AppendTopScreenDpadPickerPresentation(s, draw, kPickerItems, kPickerAux, out, nullptr), 0u);
}

}  // namespace
}  // namespace TavroNativeGame
