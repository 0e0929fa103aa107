/*
 * Drives the effect pages of the graphics settings window through a test GUI and checks both the
 * text drawn and the settings changed. A test draws a page, finds a line of text in the captured
 * frame, clicks at that line's position and draws again to see the outcome. Most tests edit the
 * fixture's own settings and capabilities directly, while the reflection material test goes
 * through the runtime, so that a change is applied and read back as a snapshot. The texture
 * catalog is shared by the whole process and is cleared around each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/pica_toon_telemetry.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/texture_assignments.h"
#include "fast/tavro/settings/window/toon_light_band_bounds.h"
#include "vorn/config/Config.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

using window_test::Gui;

// Compared as a whole line, so it must equal the page's text to the letter.
constexpr const char* kModernReason = "Unavailable: Choose the Modern lighting model in Lighting & GI.";

// Counts whole-line matches, for texts that must appear once per control and not just somewhere on
// the page.
int CountLines(const window_test::Frame& frame, const std::string& text) {
    int count = 0;
    for (const window_test::TextLine& line : frame.lines) count += line.text == text ? 1 : 0;
    return count;
}

// Finds a line by its text and the start of its window's name. A combo shows its current item in
// the page and again in its popup, so the text alone may find the wrong one. ImGui numbers its
// combo popups, hence the match on the prefix. The result points into the frame, which must
// outlive it, and a missing line throws with a dump of what was drawn.
const window_test::TextLine& LineIn(const window_test::Frame& frame, const std::string& window,
                                    const std::string& text) {
    for (const window_test::TextLine& line : frame.lines) {
        if (line.text == text && line.window.rfind(window, 0) == 0) return line;
    }
    throw std::runtime_error("no line \"" + text + "\" in " + window + ":\n" + frame.Dump());
}

// Alpha is the top byte of ImGui's packed colour, so the shift alone isolates it. The tests
// recognise a disabled item by its lower alpha.
ImU32 ColorAlpha(ImU32 color) { return color >> IM_COL32_A_SHIFT; }

class EffectPages : public ::testing::Test {
protected:
    // Clearing on both sides keeps textures seen by other tests out of this one, and this one's
    // out of theirs.
    void SetUp() override { TextureCatalogRuntime::Instance().Clear(); }
    void TearDown() override { TextureCatalogRuntime::Instance().Clear(); }

    // Draws one page over `settings` and `capabilities`, recording whether it reported a change.
    std::function<void()> Page(GraphicsSettingsPanel::Section section) {
        // The section is captured by value because the closure outlives this call. Settings and
        // capabilities are read through the fixture at each draw, so a test can change them
        // between frames and keep using the same closure.
        return [this, section] {
            ImGui::PushItemWidth(0.48f * ImGui::GetContentRegionAvail().x);
            // The page call stands on the left of the operator on purpose. With the operands
            // swapped, a change once recorded would short-circuit the call and the page would no
            // longer be drawn.
            pageChanged = (panel.*section)(settings, capabilities) || pageChanged;
            ImGui::PopItemWidth();
        };
    }

    // Hover, press, release, one frame each; returns the frame of the release.
    window_test::Frame Press(const std::function<void()>& draw, const window_test::TextLine& line) {
        // ImGui works out hover and clicks frame by frame, so the pointer has to rest on the item
        // for a frame before the button goes down. The offset of 3 moves it from the corner of the
        // text to its inside.
        Vorn::ImGuiCompat::AddMousePosEvent(line.pos.x + 3, line.pos.y + 3);
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
        window_test::Frame released = gui.Draw(draw);
        // Moving the pointer far away and drawing once more keeps the hover from affecting the
        // next step. The release frame was saved before that, so callers can check what was shown
        // at the moment of the click.
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
        gui.Draw(draw);
        return released;
    }
    // Draws once to learn where the text is now, since an earlier click may have moved the layout.
    window_test::Frame PressText(const std::function<void()>& draw, const std::string& text) {
        const window_test::Frame frame = gui.Draw(draw);
        return Press(draw, frame.Get(text));
    }

    // Replaces a slider's value by typing. The slider is found by the value it shows, so the
    // caller must know the current one. Enter is held for one frame to commit the text and then
    // let go, so that the next edit sees a fresh key press.
    void TypeIntoSlider(const std::function<void()>& draw, const std::string& shown, const std::string& typed) {
        gui.EditSlider(draw, gui.Draw(draw).Get(shown));
        gui.Type(draw, typed);
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[Gui::kEnterKey] = true;
        gui.Draw(draw);
        io.KeysDown[Gui::kEnterKey] = false;
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
        gui.Draw(draw);
    }

    // Presses the slider frame just left of its label: the largest value.
    void PressSliderEnd(const std::function<void()>& draw, const std::string& label) {
        const window_test::TextLine line = gui.Draw(draw).Get(label);
        window_test::TextLine end = line;
        // ImGui puts a slider's label one inner spacing to the right of its frame, so going back
        // by that and 5 pixels more lands just inside the right end.
        end.pos.x -= ImGui::GetStyle().ItemInnerSpacing.x + 5.0f;
        Press(draw, end);
    }

    // The panel is built from the runtime inside this member, so this one must stay declared above
    // it. Members are destroyed in reverse, which also lets the panel go before the runtime.
    window_test::Run run;
    std::shared_ptr<Vorn::Config> config = std::make_shared<Vorn::Config>("None");
    GraphicsSettingsPanel panel{*run.runtime, [this] { return config; }};
    Gui gui;
    GraphicsSettings settings;
    GraphicsCapabilities capabilities = GraphicsCapabilities::AllAvailable();
    // Stays true once a page has reported a change, so a check for false covers all the frames
    // drawn so far in the test.
    bool pageChanged = false;
};

TEST_F(EffectPages, NativeLightingDisablesBothShadowTechniquesWithTheReason) {
    const auto draw = Page(&GraphicsSettingsPanel::DrawShadowSettings);
    for (const SurfaceLightingMode lighting : {SurfaceLightingMode::Native, SurfaceLightingMode::NativePBR}) {
        // Starts each lighting model from defaults, with both shadow techniques off.
        settings = {};
        settings.Effects.SurfaceLighting = lighting;
        window_test::Frame frame = gui.Draw(draw);
        // One line for the sun shadows and one for the point shadows.
        EXPECT_EQ(CountLines(frame, kModernReason), 2) << frame.Dump();

        // Open each mode combo: the "on" option is drawn disabled and a click on it changes nothing.
        struct Combo {
            const char* label;
            const char* on;
        };
        for (const Combo combo :
             {Combo{"Shadow mode", "Virtual Shadow Maps"}, Combo{"Point shadow mode", "Cube maps"}}) {
            // The label is looked up again for each combo because the popup has been opened and
            // closed in between.
            const window_test::TextLine label = gui.Draw(draw).Get(combo.label);
            window_test::TextLine preview = label;
            preview.pos.x -= 60.0f;  // inside the combo frame, left of its label
            Press(draw, preview);
            frame = gui.Draw(draw);
            const window_test::TextLine off = LineIn(frame, "##Combo", "Off");
            const window_test::TextLine on = LineIn(frame, "##Combo", combo.on);
            EXPECT_LT(ColorAlpha(on.color), ColorAlpha(off.color)) << combo.on;
            // The click goes to the exact place of the disabled option, and neither mode may
            // change.
            Press(draw, on);
            EXPECT_EQ(settings.Effects.DirectionalShadows.Mode, DirectionalShadowMode::Off);
            EXPECT_EQ(settings.Effects.PointShadows.Mode, PointShadowMode::Off);
            // A click on a disabled item leaves the popup open. Emptying the popup stack closes
            // it, so that the next combo starts from a plain page.
            ImGui::GetCurrentContext()->OpenPopupStack.resize(0);
            gui.Draw(draw);
        }
        EXPECT_FALSE(pageChanged);
    }

    // With the modern model the same option is offered and taken.
    settings = {};
    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    window_test::Frame frame = gui.Draw(draw);
    EXPECT_EQ(CountLines(frame, kModernReason), 0);
    const window_test::TextLine label = frame.Get("Shadow mode");
    window_test::TextLine preview = label;
    preview.pos.x -= 60.0f;
    Press(draw, preview);
    frame = gui.Draw(draw);
    // Equal alpha means that the option is now drawn as enabled as "Off" is.
    EXPECT_EQ(ColorAlpha(LineIn(frame, "##Combo", "Virtual Shadow Maps").color),
              ColorAlpha(LineIn(frame, "##Combo", "Off").color));
    Press(draw, LineIn(frame, "##Combo", "Virtual Shadow Maps"));
    EXPECT_EQ(settings.Effects.DirectionalShadows.Mode, DirectionalShadowMode::VirtualShadowMaps);
    EXPECT_TRUE(pageChanged);
}

// The renderer's word on shadows that show nowhere stands under the controls while they are in use.
TEST_F(EffectPages, TheShadowPageSaysWhereTheRendererPutTheSunShadowsLight) {
    const std::string light = "The sun shadows' light (the scene's own light) is 9 degrees from straight above";
    // Published while shadows are still off, to show that the text alone doesn't bring up the
    // line.
    run.runtime->PublishDirectionalShadowLight(light + ", so each shadow falls under what casts it.");
    const auto draw = Page(&GraphicsSettingsPanel::DrawShadowSettings);
    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    EXPECT_FALSE(gui.Draw(draw).HasPrefix(light)) << "shadows off";
    settings.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    const window_test::Frame on = gui.Draw(draw);
    EXPECT_TRUE(on.HasPrefix(light)) << on.Dump();
    // Ties the wording to the readme, where the angle is written as a placeholder. Changing the
    // message needs the same change there.
    EXPECT_TRUE(window_test::ReadmeHasRow("The sun shadows' light (...) is <N> degrees from straight above, so each "
                                          "shadow falls under what casts it\" or \"Nothing in view casts a sun shadow.\""));
    // An empty text withdraws the message even though shadows are still on.
    run.runtime->PublishDirectionalShadowLight("");
    EXPECT_FALSE(gui.Draw(draw).HasPrefix("The sun shadows' light"));
}

TEST_F(EffectPages, TheAtlasBudgetShowsTheSmallerItemForAnOddValueAndWritesExactSizes) {
    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    settings.Effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    // 3000 lies between two items of the list, and the combo must preview the lower one, 2048.
    settings.Effects.DirectionalShadows.Resolution = 3000;
    const auto draw = Page(&GraphicsSettingsPanel::DrawShadowSettings);
    EXPECT_TRUE(gui.Draw(draw).Has("2048 (32 MiB)"));
    EXPECT_EQ(settings.Effects.DirectionalShadows.Resolution, 3000u);  // shown, not written
    EXPECT_FALSE(pageChanged);
    struct Pick {
        const char* shown;
        const char* item;
        std::uint32_t stored;
    };
    // The picks depend on their order, as the second opens the combo by the label that the first
    // one left. The sizes in the labels fit 8 bytes per texel: 2048 * 2048 * 8 is 32 MiB.
    for (const Pick pick :
         {Pick{"2048 (32 MiB)", "4096 (128 MiB)", 4096}, Pick{"4096 (128 MiB)", "2048 (32 MiB)", 2048}}) {
        PressText(draw, pick.shown);
        const window_test::Frame frame = gui.Draw(draw);
        Press(draw, LineIn(frame, "##Combo", pick.item));
        EXPECT_EQ(settings.Effects.DirectionalShadows.Resolution, pick.stored);
    }
    EXPECT_TRUE(pageChanged);
}

TEST_F(EffectPages, PointShadowReachShowsPercentAndStoresClampedFractions) {
    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    settings.Effects.PointShadows.Mode = PointShadowMode::CubeMaps;
    settings.Effects.PointShadows.Range = 0.5f;
    const auto draw = Page(&GraphicsSettingsPanel::DrawShadowSettings);
    EXPECT_TRUE(gui.Draw(draw).Has("50% of light radius"));
    TypeIntoSlider(draw, "50% of light radius", "10");
    // The typed 10 percent is below the minimum and is stored as 0.25. The next edit finds the
    // slider by the resulting "25%", so it relies on this clamp.
    EXPECT_FLOAT_EQ(settings.Effects.PointShadows.Range, 0.25f);
    TypeIntoSlider(draw, "25% of light radius", "80");
    EXPECT_FLOAT_EQ(settings.Effects.PointShadows.Range, 0.8f);
    EXPECT_TRUE(pageChanged);
}

// Walks one page through its provider states in turn, each step starting from the settings left by
// the one before.
TEST_F(EffectPages, ReflectionControlsFollowTheProvider) {
    const auto draw = Page(&GraphicsSettingsPanel::DrawReflectionSettings);
    // Off: only the water switch, disabled while a prerequisite is missing.
    capabilities.Set(GraphicsCapability::MaterialGuides, false, "no material guides");
    window_test::Frame frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Water reflections"));
    EXPECT_FALSE(frame.Has("Reflection strength"));
    EXPECT_TRUE(frame.Has("SSR unavailable: depth, normal, material or camera metadata missing."));
    EXPECT_TRUE(frame.Has("Which textures reflect, and how, is set in Advanced > Reflection materials."));
    // The provider's label stays enabled and serves as the reference for the dimmed switch.
    EXPECT_LT(ColorAlpha(frame.Get("Water reflections").color), ColorAlpha(frame.Get("Reflection provider").color));
    // The switch is disabled, so the click must leave the water setting on. The same click below,
    // with all capabilities back, turns it off.
    PressText(draw, "Water reflections");
    EXPECT_TRUE(settings.Effects.Reflections.Water);
    capabilities = GraphicsCapabilities::AllAvailable();
    frame = gui.Draw(draw);
    EXPECT_FALSE(frame.Has("SSR unavailable: depth, normal, material or camera metadata missing."));
    PressText(draw, "Water reflections");
    EXPECT_FALSE(settings.Effects.Reflections.Water);

    // Hi-Z: the distance sliders directly and thickness up to 100.
    settings.Effects.Reflections.Mode = ReflectionMode::HiZ;
    frame = gui.Draw(draw);
    EXPECT_FALSE(frame.Has("Water reflections"));
    EXPECT_TRUE(frame.Has("Reflection distance"));
    EXPECT_TRUE(frame.Has("Reflection edge fade"));
    EXPECT_FALSE(frame.Has("Hi-Z fallback parameters"));
    PressSliderEnd(draw, "Reflection thickness");
    // A value above 80 proves that the slider reaches far beyond the limit of 30 used by the other
    // provider.
    EXPECT_GT(settings.Effects.Reflections.Thickness, 80.0f);
    EXPECT_LE(settings.Effects.Reflections.Thickness, 100.0f);

    // FidelityFX: thickness up to 30, the distance sliders behind the tree node.
    settings.Effects.Reflections.Mode = ReflectionMode::FidelityFXSSSR;
    // Hi-Z left the thickness above 80, beyond this provider's range, so it is put back to a value
    // inside before the slider is tried.
    settings.Effects.Reflections.Thickness = 8.0f;
    frame = gui.Draw(draw);
    EXPECT_FALSE(frame.Has("Reflection distance"));
    EXPECT_FALSE(frame.Has("Reflection edge fade"));
    PressSliderEnd(draw, "Reflection thickness");
    EXPECT_GT(settings.Effects.Reflections.Thickness, 25.0f);
    EXPECT_LE(settings.Effects.Reflections.Thickness, 30.0f);
    PressText(draw, "Hi-Z fallback parameters");
    // The click opens the tree node, and its contents are checked in a frame drawn afterwards.
    frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Reflection distance"));
    EXPECT_TRUE(frame.Has("Reflection edge fade"));
    // A stored provider above the list previews as the last one.
    settings.Effects.Reflections.Mode = static_cast<ReflectionMode>(7);
    // The number 7 has no provider of its own, and the preview has to cope with it without reading
    // past the list.
    EXPECT_TRUE(gui.Draw(draw).Has("FidelityFX SSSR"));
}

TEST_F(EffectPages, TheReflectionRowSaysWhyTheRendererSkipsThePasses) {
    const auto draw = Page(&GraphicsSettingsPanel::DrawReflectionSettings);
    const std::string reason = "No surface in view is reflective.";
    // The reason stays published through the next steps, so what shows or hides the line is the
    // settings alone. Water reflections or a provider is enough on its own to show it.
    run.runtime->PublishReflectionSkipReason(reason);
    // Reflections off and no water reflections: nothing is skipped on their behalf.
    settings.Effects.Reflections.Water = false;
    EXPECT_FALSE(gui.Draw(draw).Has(reason));
    settings.Effects.Reflections.Water = true;
    EXPECT_TRUE(gui.Draw(draw).Has(reason));
    settings.Effects.Reflections.Water = false;
    settings.Effects.Reflections.Mode = ReflectionMode::HiZ;
    EXPECT_TRUE(gui.Draw(draw).Has(reason));
    // Once the passes run again the line goes.
    run.runtime->PublishReflectionSkipReason("");
    EXPECT_FALSE(gui.Draw(draw).Has(reason));
}

// Checks the limits of the threshold sliders as plain numbers first, and then which rows the toon
// page draws.
TEST_F(EffectPages, ToonBandsAndTheirThresholdBounds) {
    std::array<float, kMaximumToonLightBands - 1> thresholds{0.2f, 0.5f, 0.7f, 1.0f, 1.0f};
    struct Case {
        std::size_t bands;
        std::size_t index;
        float lower;
        float upper;
    };
    // Thresholds count from 1 and stay 0.001 away from their neighbours, with 0 and 1 standing in
    // at the ends. For 4 bands, threshold 2 lies between 0.2 and 0.7 and may go from 0.201 to
    // 0.699. With 2 bands there is one threshold, and the stored 0.5 after it is ignored.
    const Case cases[] = {
        {2, 1, 0.001f, 0.999f}, {4, 1, 0.001f, 0.499f}, {4, 2, 0.201f, 0.699f}, {4, 3, 0.501f, 0.999f},
    };
    for (const Case& c : cases) {
        const ToonThresholdBounds bounds = ToonLightBandThresholdBounds(thresholds, c.bands, c.index);
        EXPECT_FLOAT_EQ(bounds.lower, c.lower) << c.bands << " " << c.index;
        EXPECT_FLOAT_EQ(bounds.upper, c.upper) << c.bands << " " << c.index;
    }
    // Neighbours closer than the gap: the upper bound is raised to the lower.
    thresholds = {0.4f, 0.4005f, 0.401f, 1.0f, 1.0f};
    // The lower bound is 0.4 + 0.001 = 0.401 and the upper would be 0.401 - 0.001 = 0.4. Raising
    // it to 0.401 keeps the range from turning inside out.
    const ToonThresholdBounds squeezed = ToonLightBandThresholdBounds(thresholds, 4, 2);
    EXPECT_FLOAT_EQ(squeezed.lower, 0.401f);
    EXPECT_FLOAT_EQ(squeezed.upper, 0.401f);

    const auto draw = Page(&GraphicsSettingsPanel::DrawToonSettings);
    window_test::Frame frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Toon mode"));
    // With the default mode the page offers the mode and hides the band controls.
    EXPECT_FALSE(frame.Has("Light bands"));
    EXPECT_FALSE(frame.Has("Band softness"));
    settings.Effects.Toon.Mode = ToonMode::PicaMaterial;
    settings.Effects.Toon.CustomLightBands = true;
    // Two bands need two levels and the one threshold between them.
    settings.Effects.Toon.LightBands = 2;
    frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Band 2 level"));
    EXPECT_FALSE(frame.Has("Band 3 level"));
    EXPECT_TRUE(frame.Has("Threshold 1 to 2"));
    EXPECT_FALSE(frame.Has("Threshold 2 to 3"));
    EXPECT_FALSE(pageChanged);
    PressText(draw, "Toon status");
    frame = gui.Draw(draw);
    // The counters belong to the whole process and may hold draws from elsewhere, so the expected
    // text is built from a snapshot and not from fixed numbers.
    const PicaToonTelemetrySnapshot snapshot = PicaToonTelemetry::Instance().Snapshot();
    const std::uint64_t applied = snapshot.Counters[static_cast<std::size_t>(PicaToonEligibility::Applied)];
    const std::string status =
        "Eligible draws: " + std::to_string(applied) + " / " + std::to_string(snapshot.Total());
    EXPECT_TRUE(frame.Has(status)) << frame.Dump();
}

TEST_F(EffectPages, AssigningMetalOverAWaterRuleAppliesAndOffersRemovalInTheSameFrame) {
    constexpr std::uint64_t kHash = 0xC0FFEE;
    // A second texture is put in the catalog first, so that finding the right one selected isn't
    // just a matter of there being no other.
    TextureCatalogRuntime::Instance().Observe(0x1111, 0, 16, 16, 0);
    TextureCatalogRuntime::Instance().Observe(kHash, 0, 64, 32, 2);
    GraphicsSettings seeded = run.runtime->Snapshot();
    ReflectionMaterialRule water;
    water.RuleId = 9;
    // The rule has no width or height, yet the page below shows the 64x32 texture as water, so
    // zero sizes match it.
    water.Target = {kHash, 0, 0, 7};
    seeded.Effects.Reflections.Materials = {water};
    ASSERT_TRUE(run.runtime->Apply(seeded, false).Accepted());

    // Draws through the panel's section handling and not through the fixture's page helper,
    // because this test needs the change applied to the runtime.
    const std::function<void()> draw = [this] {
        panel.DrawSettingsSections({&GraphicsSettingsPanel::DrawReflectionMaterialSettings});
    };
    window_test::Frame frame = gui.Draw(draw);
    // The tagged texture is selected first; reflections are off, so the page says the rules are kept.
    EXPECT_TRUE(frame.Has("Selected 0000000000C0FFEE | 64x32 | WATER")) << frame.Dump();
    EXPECT_TRUE(frame.HasPrefix("Screen-space reflections are off"));
    EXPECT_TRUE(frame.Has("Active reflection assignments: 1"));
    EXPECT_TRUE(frame.Has("Remove selected reflection profile"));

    // Looks at the frame of the release itself: the removal button must already be there and not
    // wait for the next draw.
    const window_test::Frame pressed = Press(draw, frame.Get("Assign selected as metal"));
    EXPECT_TRUE(pressed.Has("Remove selected reflection profile"));
    const GraphicsSettings applied = run.runtime->Snapshot();
    ASSERT_EQ(applied.Effects.Reflections.Materials.size(), 1u);
    const ReflectionMaterialRule& rule = applied.Effects.Reflections.Materials[0];
    // The existing rule is rewritten in place, keeping its id and taking the texture's real size
    // in place of the zeros.
    EXPECT_EQ(rule.RuleId, 9u);
    EXPECT_EQ(rule.Profile, ReflectionMaterialProfile::Metal);
    EXPECT_EQ(rule.Target.Width, 64);
    EXPECT_EQ(rule.Target.Height, 32);
    // Editing a rule by hand also moves the preset to Custom.
    EXPECT_EQ(applied.Preset, GraphicsPreset::Custom);
    frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Selected 0000000000C0FFEE | 64x32 | METAL")) << frame.Dump();

    // Removing it drops the rule and the parameters with it.
    Press(draw, frame.Get("Remove selected reflection profile"));
    EXPECT_TRUE(run.runtime->Snapshot().Effects.Reflections.Materials.empty());
    frame = gui.Draw(draw);
    EXPECT_FALSE(frame.Has("Remove selected reflection profile"));
    EXPECT_FALSE(frame.Has("Selected reflection material parameters"));
    EXPECT_TRUE(frame.Has("Active reflection assignments: 0"));
}

TEST_F(EffectPages, TheLastMapperSlotCannotBeUnchecked) {
    const TextureCatalogEntry entry{.hash = 0x5, .width = 8, .height = 8, .observations = 1};
    EffectsSettings effects;
    ASSERT_TRUE(AssignTextureReflectionProfile(effects, entry, ReflectionMaterialProfile::Water));
    // The mask has one bit per slot, so 4 means slot 2 alone.
    effects.Reflections.Materials[0].Target.MapperSlotMask = 4;
    bool changed = false;
    const std::function<void()> draw = [&] { changed = DrawReflectionMaterialControls(entry, effects) || changed; };
    PressText(draw, "Reflection texture mapper slots");
    EXPECT_TRUE(gui.Draw(draw).Has("The reflection rule matches only enabled PICA texture units."));
    // Unchecking slot 2 would leave an empty mask, so it stays 4. Adding slot 0 gives 4 + 1 = 5,
    // after which slot 2 can go and 1 remains.
    PressText(draw, "Reflection mapper 2");
    EXPECT_EQ(effects.Reflections.Materials[0].Target.MapperSlotMask, 4);
    PressText(draw, "Reflection mapper 0");
    EXPECT_EQ(effects.Reflections.Materials[0].Target.MapperSlotMask, 5);
    PressText(draw, "Reflection mapper 2");
    EXPECT_EQ(effects.Reflections.Materials[0].Target.MapperSlotMask, 1);
    EXPECT_TRUE(changed);

    // Without a rule for the texture nothing is drawn.
    const TextureCatalogEntry other{.hash = 0x6, .width = 8, .height = 8, .observations = 1};
    // The inner check sees that no change is reported, the outer one that no control is drawn.
    EXPECT_FALSE(gui.Draw([&] { EXPECT_FALSE(DrawReflectionMaterialControls(other, effects)); })
                     .Has("Reflection material profile"));
}

}  // namespace
}  // namespace Fast::Tavro
