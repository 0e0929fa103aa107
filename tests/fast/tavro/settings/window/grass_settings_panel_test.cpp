/*
 * Runs the whole grass panel in a test GUI, frame by frame, and checks both the settings it edits
 * and the text it shows. A test fills the fixture's settings, observed footprints or the shared
 * texture catalog, opens a tab if it needs one, and then clicks items found by their visible text.
 * Each drawn frame passes the same settings, saved preset and panel state to the panel and counts
 * the frames that report a change. Catalog, lookups, scene bridge and telemetry are process-wide,
 * so the fixture or the test itself puts them back afterwards.
 */
#include "fast/tavro/settings/window/grass_settings_panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/grass_twin_rules.h"
#include "fast/tavro/settings/graphics_settings_previews.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/grass_settings_panel_rules.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

using window_test::Frame;
using window_test::Gui;

GrassTextureSelector PanelTexture(std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    GrassTextureSelector texture;
    texture.Rgba8Hash = hash;
    texture.Width = width;
    texture.Height = height;
    return texture;
}

// Width and height default to 0, which makes a rule that matches its hash at any size and is
// listed as 0x0.
GrassPlacementRule Source(std::uint32_t id, std::uint64_t hash, std::uint16_t width = 0, std::uint16_t height = 0) {
    GrassPlacementRule rule;
    rule.RuleId = id;
    rule.Target = PanelTexture(hash, width, height);
    return rule;
}

// The target sits in the placement rule nested inside the mask rule, while the mode belongs to the
// outer one.
GrassMaskRule Mask(std::uint64_t hash, std::uint16_t width, std::uint16_t height, GrassMaskMode mode) {
    GrassMaskRule rule;
    rule.Mode = mode;
    rule.Rule.Target = PanelTexture(hash, width, height);
    return rule;
}

// Holds everything the panel reads or writes between frames. Each test gets a fresh fixture
// object, so settings and panel state start from their defaults, but the singletons outlive it and
// are reset by hand on both sides of a test.
class GrassSettingsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        TextureCatalogRuntime::Instance().Clear();
        // By default no texture inherits a rule from another, so no twin texts appear unless a
        // test installs its own lookup.
        SetGrassInheritedRuleLookup([](const std::vector<GrassPlacementRule>&, std::uint64_t, std::uint16_t,
                                       std::uint16_t) { return std::optional<GrassPlacementRule>{}; });
        // The lookup returns a copy of the member at the time of the call, so a test can assign
        // footprints after SetUp and the next query sees them.
        SetGrassObservedMasksLookup([this] { return footprints; });
        GrassSceneBridge::Instance().HighlightMask(std::nullopt);
    }
    void TearDown() override {
        TextureCatalogRuntime::Instance().Clear();
        // The lookups hold this fixture, or locals of a test body that has already ended, by
        // pointer or reference. They must be dropped here, before the fixture is destroyed, or a
        // later panel draw would call into dead objects.
        SetGrassInheritedRuleLookup(nullptr);
        SetGrassObservedMasksLookup(nullptr);
        InstallGraphicsSettingsPreviewEndHook(nullptr);
        GrassSceneBridge::Instance().HighlightMask(std::nullopt);
    }

    Frame ClickText(const std::string& text) {
        // Zeroed before the click, so that a test reads only the changes this one click caused and
        // not those of earlier frames.
        changedFrames = 0;
        return gui.ClickText(draw, text);
    }
    // The slider's frame ends a little left of its label.
    Frame ClickSliderEnd(const std::string& label) {
        // One frame is drawn first to learn where the label is. The counter is zeroed after it, so
        // that frame does not count. The click lands 12 pixels left of the label, near the right
        // end of the slider, and so stores a value at or close to its maximum.
        const window_test::TextLine line = gui.Draw(draw).Get(label);
        changedFrames = 0;
        return gui.Click(draw, ImVec2(line.pos.x - 12, line.pos.y + 3));
    }
    // The tab bar lays its tabs out a frame after it first appears.
    void OpenTab(const std::string& name) {
        // Tests that count changes after opening a tab have to zero the counter again or go
        // through a click helper, because the frames of the tab click are counted too.
        gui.Draw(draw);
        ClickText(name);
    }
    // ImGui draws disabled items with reduced alpha, so an item counts as disabled when the alpha
    // byte of its text colour is below 255. The shift binds tighter than the mask, which isolates
    // that byte before the comparison.
    static bool Disabled(const Frame& frame, const std::string& text) {
        return (frame.Get(text).color >> IM_COL32_A_SHIFT & 0xFF) < 0xFF;
    }

    Gui gui;
    InteractiveGrassSettings grass;
    // The preset that saving writes and resetting reads. It is separate from the edited settings,
    // so a test can change one and check the other.
    InteractiveGrassSettings saved;
    // Selections and the status message live here across frames. Tests read it to see what a click
    // chose, and also write it to select something without clicking.
    GrassSettingsPanelState state;
    std::vector<GrassOverlayFootprint> footprints;
    int changedFrames = 0;
    // Handed to the GUI for each frame. The panel returns true for a frame in which it changed
    // something, so the counter measures what a caller would be told to store.
    std::function<void()> draw = [this] {
        if (DrawGrassSettingsPanel(grass, saved, state)) ++changedFrames;
    };
};

TEST_F(GrassSettingsPanelTest, ResetToSavedPresetRestoresListsAndValues) {
    grass.Sources = {Source(1, 0x11)};
    grass.Masks = {Mask(0x21, 8, 8, GrassMaskMode::Off)};
    grass.Wind.Strength = 1.5f;
    // Saving leaves the edited settings as they are but still reports a change, since the preset
    // itself has to be stored.
    ClickText("Save current preset");
    EXPECT_EQ(changedFrames, 1);
    EXPECT_EQ(state.statusMessage, "Grass preset saved");
    ASSERT_EQ(saved.Sources.size(), 1u);
    ASSERT_EQ(saved.Masks.size(), 1u);

    // Each part is altered in a different way, a source added, the masks emptied and a value
    // moved, so that a reset that merged lists instead of replacing them would fail one of the
    // checks below.
    grass.Sources.push_back(Source(2, 0x12));
    grass.Masks.clear();
    grass.Wind.Strength = 3.0f;
    const Frame frame = ClickText("Reset to saved preset");
    EXPECT_EQ(changedFrames, 1);
    EXPECT_TRUE(frame.Has("Saved grass preset restored")) << frame.Dump();
    ASSERT_EQ(grass.Sources.size(), 1u);
    EXPECT_EQ(grass.Sources[0].Target.Rgba8Hash, 0x11u);
    ASSERT_EQ(grass.Masks.size(), 1u);
    EXPECT_EQ(grass.Masks[0].Mode, GrassMaskMode::Off);
    EXPECT_FLOAT_EQ(grass.Wind.Strength, 1.5f);
}

TEST_F(GrassSettingsPanelTest, RemovingTheOnlySourceLeavesIdZeroAndTheHint) {
    grass.Sources = {Source(7, 0x55)};
    const Frame before = gui.Draw(draw);
    // Nothing was clicked yet: drawing alone selects the first source when the current selection
    // names none in the list.
    EXPECT_EQ(state.selectedSourceRuleId, 7u);
    EXPECT_TRUE(before.Has("Active source textures: 1")) << before.Dump();
    EXPECT_TRUE(before.Has("0000000000000055 | 0x0"));
    EXPECT_TRUE(before.Has("Grass mask: waiting (0x0)"));
    EXPECT_TRUE(before.Has("Mask preview unavailable"));
    // The frame returned by the click already shows the empty state, so the panel must not go on
    // using the removed rule after the button is handled. With no source left the selection falls
    // to id 0 instead of keeping 7.
    const Frame after = ClickText("Remove configured source");
    EXPECT_EQ(changedFrames, 1);
    EXPECT_TRUE(grass.Sources.empty());
    EXPECT_EQ(state.selectedSourceRuleId, 0u);
    EXPECT_TRUE(after.Has("Add one or more observed textures below.")) << after.Dump();
    EXPECT_TRUE(after.Has("Texture removed from grass"));
}

TEST_F(GrassSettingsPanelTest, ATextureWithASourceRuleOffersEditingAndAddsNone) {
    grass.Sources = {Source(4, 0x77), Source(9, 0x55)};  // the second covers any size
    // The texture is 32 x 32 while the matching rule has no size. An exact comparison of sizes
    // would miss it and offer to add a second rule for the same texture.
    TextureCatalogRuntime::Instance().Observe(0x55, 0x1000, 32, 32, 4);
    const Frame frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Edit configured source")) << frame.Dump();
    EXPECT_TRUE(frame.Has("This texture is already configured as a source."));
    EXPECT_FALSE(frame.Has("Add selected texture source"));
    ClickText("Edit configured source");
    // Choosing a source to edit changes panel state only, so no change may be reported. The
    // selection moves from the first source, id 4, to the match, id 9.
    EXPECT_EQ(changedFrames, 0);
    EXPECT_EQ(grass.Sources.size(), 2u);
    EXPECT_EQ(state.selectedSourceRuleId, 9u);
    EXPECT_EQ(state.statusMessage, "Configured source selected");
}

TEST_F(GrassSettingsPanelTest, AddingAnUnconfiguredTextureMakesItTheSelectedSource) {
    TextureCatalogRuntime::Instance().Observe(0x55, 0x1000, 32, 16, 4);
    const Frame frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Add one or more observed textures below.")) << frame.Dump();
    ClickText("Add selected texture source");
    EXPECT_GE(changedFrames, 1);
    ASSERT_EQ(grass.Sources.size(), 1u);
    EXPECT_EQ(grass.Sources[0].Target.Rgba8Hash, 0x55u);
    // The panel assigns the id of the new rule itself, so the test compares the selection with the
    // stored rule and not with a fixed number.
    EXPECT_EQ(state.selectedSourceRuleId, grass.Sources[0].RuleId);
    EXPECT_EQ(state.statusMessage, "Texture assigned to grass");
}

// The status line under the quality row keeps its room while it says nothing: the line a selection
// brings, and the one that replaces it, leave the tabs and rows below it where they were.
TEST_F(GrassSettingsPanelTest, TheSelectedLineMovesNoRowBelowIt) {
    TextureCatalogRuntime::Instance().Observe(0x55, 0x1000, 32, 16, 4);
    // A second texture gives the Next button somewhere to go, so that its status line appears.
    TextureCatalogRuntime::Instance().Observe(0x66, 0x2000, 64, 64, 4);
    // The tab bar lays its tabs out a frame after it first appears.
    gui.Draw(draw);
    const Frame before = gui.Draw(draw);
    // The height of a tab label stands for everything below the status line: if that line took
    // room only when filled, this value would shift.
    const float tabs = before.Get("Sources").pos.y;
    ASSERT_TRUE(state.statusMessage.empty()) << state.statusMessage;
    const Frame selected = ClickText("Next texture");
    // A search from the end limited to position 0 tests for a prefix, which leaves the rest of the
    // line open.
    ASSERT_EQ(state.statusMessage.rfind("Selected 0000000000000066", 0), 0u) << state.statusMessage;
    EXPECT_EQ(selected.Get("Sources").pos.y, tabs) << "the line moved the rows";
    // Emptied by hand instead of waiting for the panel to replace it, so the next frame shows the
    // line's end without any other change.
    state.statusMessage.clear();
    EXPECT_EQ(gui.Draw(draw).Get("Sources").pos.y, tabs) << "the line's end moved the rows";
}

TEST_F(GrassSettingsPanelTest, AFullSourceListAddsNothingAndSaysSo) {
    // The hashes run from 0x1001 to 0x1100, so the observed 0x55 is not configured and the add
    // button is still offered. The click is then refused by the limit alone, with a message and no
    // reported change, and the first source stays selected.
    for (std::uint32_t id = 1; id <= 256; ++id) grass.Sources.push_back(Source(id, 0x1000 + id, 8, 8));
    TextureCatalogRuntime::Instance().Observe(0x55, 0x1000, 32, 16, 4);
    ClickText("Add selected texture source");
    EXPECT_EQ(changedFrames, 0);
    EXPECT_EQ(grass.Sources.size(), 256u);
    EXPECT_EQ(state.statusMessage, "The list holds at most 256 rules.");
    EXPECT_EQ(state.selectedSourceRuleId, 1u);
}

// The selected texture 0x66 has no rule of its own but is answered by the lookup with one derived
// from source 3. Turning it into a real source has to copy the parent's settings and fold the
// sample scale and offset into the black and white levels, because the new rule no longer depends
// on the parent.
TEST_F(GrassSettingsPanelTest, MakingATwinASourceOfItsOwnTakesTheConvertedLevels) {
    GrassPlacementRule parent = Source(3, 0x55, 32, 32);
    parent.Channel = GrassSampleChannel::Green;
    parent.InputBlack = 0.4f;
    parent.InputWhite = 0.9f;
    parent.MaximumSlopeDegrees = 30.0f;
    parent.ActiveRects = {{0.1f, 0.1f, 0.5f, 0.5f}};
    grass.Sources = {parent};
    GrassPlacementRule inherited = parent;
    // The derived rule has an id that differs from its parent's and points back to it through
    // InheritedRuleId. Neither id may be reused for the new source, as the checks on the stored
    // rule show.
    inherited.RuleId = 0x80000003u;
    inherited.Target = PanelTexture(0x66, 32, 32);
    inherited.SampleScale = 0.5f;
    inherited.SampleOffset = 0.1f;
    inherited.InheritedRuleId = 3;
    int asked = 0;
    // The lambda captures locals by reference, so it may be called only while this test body runs;
    // TearDown then removes it.
    SetGrassInheritedRuleLookup([&](const std::vector<GrassPlacementRule>&, std::uint64_t hash, std::uint16_t,
                                    std::uint16_t) -> std::optional<GrassPlacementRule> {
        ++asked;
        if (hash == 0x66) return inherited;
        return std::nullopt;
    });
    TextureCatalogRuntime::Instance().Observe(0x66, 0x2000, 32, 32, 4);

    const Frame frame = gui.Draw(draw);
    EXPECT_GT(asked, 0);
    EXPECT_TRUE(frame.HasPrefix("Same image as source 0000000000000055 | 32x32")) << frame.Dump();
    EXPECT_TRUE(frame.HasPrefix("Selected 0000000000000066 | 32x32 | GRASS twin"));
    ClickText("Make it a source of its own");
    ASSERT_EQ(grass.Sources.size(), 2u);
    // Taken only after the size is asserted, and valid only as long as nothing else is added to or
    // removed from the list.
    const GrassPlacementRule& own = grass.Sources[1];
    // Builds the expected levels with the conversion function itself, so this test checks that the
    // panel uses it, not the arithmetic inside it. The id passed in does not matter, since only
    // the levels are compared.
    const GrassPlacementRule expected = OwnGrassRuleFromInherited(inherited, inherited.RuleId);
    EXPECT_EQ(own.Target.Rgba8Hash, 0x66u);
    EXPECT_EQ(own.Target.Width, 32);
    EXPECT_NE(own.RuleId, 3u);
    EXPECT_NE(own.RuleId, inherited.RuleId);
    EXPECT_EQ(state.selectedSourceRuleId, own.RuleId);
    EXPECT_EQ(own.Channel, GrassSampleChannel::Green);
    EXPECT_FLOAT_EQ(own.InputBlack, expected.InputBlack);
    EXPECT_FLOAT_EQ(own.InputWhite, expected.InputWhite);
    EXPECT_NE(own.InputBlack, parent.InputBlack);  // the mapping was folded in
    EXPECT_FLOAT_EQ(own.MaximumSlopeDegrees, 30.0f);
    ASSERT_EQ(own.ActiveRects.size(), 1u);
    // With the levels already converted, the scale and offset must be back at 1 and 0; otherwise
    // the mapping would be applied twice.
    EXPECT_FLOAT_EQ(own.SampleScale, 1.0f);
    EXPECT_FLOAT_EQ(own.SampleOffset, 0.0f);
    EXPECT_EQ(own.InheritedRuleId, 0u);
    EXPECT_EQ(state.statusMessage, "Texture assigned to grass");
}

TEST_F(GrassSettingsPanelTest, APerformanceChangeSwitchesQualityToCustomAndAWindChangeDoesNot) {
    // A named quality stands for a set of performance values, so it stops being true once one of
    // them is edited by hand. Wind is not part of that set, and the level has to survive a change
    // there.
    grass.Quality = GrassQuality::High;
    OpenTab("Wind");
    ClickSliderEnd("Strength");
    EXPECT_GE(changedFrames, 1);
    EXPECT_FLOAT_EQ(grass.Wind.Strength, 4.0f);
    EXPECT_EQ(grass.Quality, GrassQuality::High);
    EXPECT_TRUE(gui.Draw(draw).Has("High"));

    OpenTab("Performance");
    // Draw distance is stored in the budget settings but is edited on this tab, and it counts as a
    // performance change for the quality level.
    ClickSliderEnd("Draw distance");
    EXPECT_GE(changedFrames, 1);
    EXPECT_EQ(grass.Quality, GrassQuality::Custom);
    const Frame next = gui.Draw(draw);
    EXPECT_TRUE(next.Has("Custom")) << next.Dump();
}

TEST_F(GrassSettingsPanelTest, DrawingThePerformanceTabRaisesTheSegmentEndWithoutAChange) {
    grass.Quality = GrassQuality::Medium;
    grass.Performance.SegmentLodStartDistance = 900.0f;
    grass.Performance.SegmentLodEndDistance = 300.0f;
    OpenTab("Performance");
    // Zeroed after the tab click so that the next frame is counted by itself. Lifting the end from
    // 300 to the start of 900 is a correction made while drawing, not an edit, so it must neither
    // report a change nor turn Medium into Custom.
    changedFrames = 0;
    gui.Draw(draw);
    EXPECT_EQ(changedFrames, 0);
    EXPECT_FLOAT_EQ(grass.Performance.SegmentLodEndDistance, 900.0f);
    EXPECT_EQ(grass.Quality, GrassQuality::Medium);
}

// A falloff of 0 follows the draw distance: the page shows that distance as followed and a click on the
// slider stores nothing; the box gives the falloff a value of its own, starting at the draw distance,
// and takes it back to following, any number of times.
TEST_F(GrassSettingsPanelTest, AFalloffThatFollowsTheDrawDistanceShowsItAndCanBeReturnedTo) {
    grass.Quality = GrassQuality::High;
    grass.Budget.DrawDistance = 1500.0f;
    grass.Performance.LodReferenceDistance = 0.0f;
    OpenTab("Performance");
    Frame frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("1500 world units (draw distance)")) << frame.Dump();
    EXPECT_TRUE(Disabled(frame, "Density falloff distance"));
    // The slider is disabled while it follows, so a click at its far end has to leave the stored 0
    // alone. That 0 is what marks following; any other value would break the link to the draw
    // distance.
    ClickSliderEnd("Density falloff distance");
    EXPECT_EQ(changedFrames, 0);
    EXPECT_EQ(grass.Performance.LodReferenceDistance, 0.0f);
    EXPECT_EQ(grass.Quality, GrassQuality::High);
    // Changed behind the panel's back: the text has to follow at once, which shows that the
    // distance is read afresh for each frame and not kept from when the tab was opened.
    grass.Budget.DrawDistance = 3000.0f;
    EXPECT_TRUE(gui.Draw(draw).Has("3000 world units (draw distance)"));

    // The second round starts after the slider has been moved beyond 40000 and following was
    // switched on again. It still has to begin at 3000, so the value of the first round must not
    // be remembered.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        frame = ClickText("Falloff follows draw distance");
        EXPECT_EQ(changedFrames, 1);
        EXPECT_FLOAT_EQ(grass.Performance.LodReferenceDistance, 3000.0f);
        // Giving the falloff its own value is a performance edit, so the level leaves High here.
        // It is already Custom when the second round begins.
        EXPECT_EQ(grass.Quality, GrassQuality::Custom);
        EXPECT_TRUE(frame.Has("3000 world units")) << frame.Dump();
        EXPECT_FALSE(Disabled(frame, "Density falloff distance"));
        // The same click that was ignored while following now takes effect, because the slider has
        // been enabled by the box.
        ClickSliderEnd("Density falloff distance");
        EXPECT_GE(changedFrames, 1);
        EXPECT_GT(grass.Performance.LodReferenceDistance, 40000.0f);  // near the slider's end

        frame = ClickText("Falloff follows draw distance");
        EXPECT_EQ(changedFrames, 1);
        EXPECT_EQ(grass.Performance.LodReferenceDistance, 0.0f);
        EXPECT_TRUE(frame.Has("3000 world units (draw distance)")) << frame.Dump();
        EXPECT_TRUE(Disabled(frame, "Density falloff distance"));
    }
}

// While the grass pipelines are prepared off the frame the row under Quality says so, and goes once
// grass draws or is turned off.
TEST_F(GrassSettingsPanelTest, TheQualityRowSaysPreparingWhileThePipelinesAreMade) {
    constexpr const char* kPreparing = "Grass not available yet: preparing its pipelines";
    GrassRenderTelemetrySnapshot snapshot;
    snapshot.frame = 5;
    snapshot.status = GrassRenderStatus::PipelinesPreparing;
    // The panel takes the render status from this process-wide telemetry, so publishing a snapshot
    // stands in for a running renderer.
    GrassRenderTelemetry::Instance().Publish(snapshot);
    grass.Quality = GrassQuality::Medium;
    EXPECT_TRUE(gui.Draw(draw).Has(kPreparing)) << gui.Draw(draw).Dump();
    // The snapshot still says preparing at this point, so it is the quality setting alone that
    // hides the row. The second half does the opposite: the quality is back at Medium and only the
    // status changes.
    grass.Quality = GrassQuality::Off;
    EXPECT_FALSE(gui.Draw(draw).Has(kPreparing));
    grass.Quality = GrassQuality::Medium;
    snapshot.status = GrassRenderStatus::Drawing;
    GrassRenderTelemetry::Instance().Publish(snapshot);
    EXPECT_FALSE(gui.Draw(draw).Has(kPreparing));
    // The fixture does not touch the telemetry, so without this the published status would carry
    // over into later tests.
    GrassRenderTelemetry::Instance().Reset();
}

TEST_F(GrassSettingsPanelTest, TheInteractionTabShowsTheFieldResolutionItem) {
    // A stored 100 is not one of the offered resolutions and falls back to the first item, so the
    // combo shows 32 x 32 instead of an empty entry.
    grass.JorvInteraction.FieldResolution = 100;
    OpenTab("Interaction");
    const Frame frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("32 x 32")) << frame.Dump();
    EXPECT_TRUE(frame.Has("Active actor colliders: 0"));
}

TEST_F(GrassSettingsPanelTest, AtTheMaskLimitOnlyTexturesWithARuleStayEditable) {
    // Fills the list to its limit of 256 with hashes 1 to 256. The observed overlay and the
    // catalog texture use hashes outside that range, so neither has a rule, and giving them one
    // would need a place that no longer exists.
    for (std::uint64_t hash = 1; hash <= 256; ++hash) grass.Masks.push_back(Mask(hash, 8, 8, GrassMaskMode::Off));
    GrassOverlayFootprint observed;
    observed.mask = PanelTexture(0x900, 16, 16);
    footprints = {observed};
    TextureCatalogRuntime::Instance().Observe(0x901, 0x1000, 16, 16, 4);
    OpenTab("Masks");

    // The observed overlay has no rule and sorts last.
    state.selectedMask = PanelTexture(0x900, 16, 16);
    Frame frame = gui.Draw(draw);
    EXPECT_TRUE(SameGrassTexture(state.selectedMask, PanelTexture(0x900, 16, 16)));
    EXPECT_TRUE(frame.Has("0000000000000900 | 16x16 | MASK auto")) << frame.Dump();
    EXPECT_TRUE(Disabled(frame, "Mask mode"));
    EXPECT_TRUE(frame.HasPrefix("Mask rule limit reached."));
    EXPECT_TRUE(Disabled(frame, "Add selected texture mask"));
    EXPECT_TRUE(Disabled(frame, "Remove mask rule"));
    // Clicks the disabled button on purpose: the limit has to hold for the click as well as for
    // the look of the button.
    ClickText("Add selected texture mask");
    EXPECT_EQ(changedFrames, 0);
    EXPECT_EQ(grass.Masks.size(), 256u);

    // This texture already has a rule, so changing its mode needs no new entry and stays possible
    // at the limit. Removing it brings the list to 255.
    state.selectedMask = PanelTexture(5, 8, 8);
    frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("0000000000000005 | 8x8 | MASK off")) << frame.Dump();
    EXPECT_FALSE(Disabled(frame, "Mask mode"));
    EXPECT_FALSE(frame.HasPrefix("Mask rule limit reached."));
    ClickText("Remove mask rule");
    EXPECT_EQ(changedFrames, 1);
    EXPECT_EQ(grass.Masks.size(), 255u);
}

TEST_F(GrassSettingsPanelTest, AddingAMaskAppendsACustomRuleAndShowsItsControls) {
    TextureCatalogRuntime::Instance().Observe(0x901, 0x1000, 16, 8, 4);
    OpenTab("Masks");
    Frame frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("No masks observed")) << frame.Dump();
    // With neither rules nor observed overlays the mask selection is empty, marked by hash 0. The
    // add button works from the texture catalog instead, which is why it can be used here.
    EXPECT_EQ(state.selectedMask.Rgba8Hash, 0u);
    frame = ClickText("Add selected texture mask");
    EXPECT_EQ(changedFrames, 1);
    ASSERT_EQ(grass.Masks.size(), 1u);
    EXPECT_EQ(grass.Masks[0].Mode, GrassMaskMode::Custom);
    EXPECT_EQ(grass.Masks[0].Rule.Target.Rgba8Hash, 0x901u);
    EXPECT_EQ(state.statusMessage, "Mask selected; configured source rules keep priority");
    // The new mask is selected and shown in the frame of the click itself, together with its
    // custom controls. Slope is a setting of sources, so its slider must not appear for a mask.
    EXPECT_TRUE(frame.Has("0000000000000901 | 16x8 | MASK custom")) << frame.Dump();
    EXPECT_TRUE(frame.Has("Mask strength"));
    EXPECT_TRUE(frame.Has("White suppresses grass; black lets it pass."));
    EXPECT_FALSE(frame.Has("Maximum surface slope"));
    EXPECT_TRUE(frame.Has("No overlap observed in the current scene. Enable grass to refresh coverage."));

    // Reset removes the rule and stores nothing in its frame.
    frame = ClickText("Reset mask to automatic");
    EXPECT_EQ(changedFrames, 1);
    EXPECT_TRUE(grass.Masks.empty());
    EXPECT_EQ(state.statusMessage, "Mask reset to automatic");
}

TEST_F(GrassSettingsPanelTest, AnObservedOverlayStoresAnExplicitRuleOnlyWhenItsModeIsChosen) {
    grass.Quality = GrassQuality::High;  // keeps "Off" out of the quality combo
    GrassOverlayFootprint observed;
    observed.mask = PanelTexture(0x44, 16, 16);
    // The overlay is known only from observation. It can be selected and shown, but no rule for it
    // may be stored just because it was drawn.
    footprints = {observed};
    OpenTab("Masks");
    // Resetting a mask without a rule still reports a change and confirms it in the status line,
    // although the list was empty before and stays so.
    Frame frame = ClickText("Reset mask to automatic");
    EXPECT_EQ(changedFrames, 1);
    EXPECT_TRUE(grass.Masks.empty());
    EXPECT_EQ(state.statusMessage, "Mask reset to automatic");
    EXPECT_TRUE(Disabled(frame, "Remove mask rule"));

    // Opens the mode combo by its current value, and the next click picks from its popup. Only
    // that choice turns the observed overlay into a stored rule, with the overlay's hash and size
    // as its target.
    ClickText("Automatic");
    frame = ClickText("Off");
    EXPECT_EQ(changedFrames, 1);
    ASSERT_EQ(grass.Masks.size(), 1u);
    EXPECT_EQ(grass.Masks[0].Mode, GrassMaskMode::Off);
    EXPECT_TRUE(SameGrassTexture(grass.Masks[0].Rule.Target, PanelTexture(0x44, 16, 16)));
    EXPECT_TRUE(frame.Has("0000000000000044 | 16x16 | MASK off")) << frame.Dump();
}

TEST_F(GrassSettingsPanelTest, ClusterSlidersAreDisabledWithoutClusterStrength) {
    grass.Generation.ClusterStrength = 0.0f;
    OpenTab("Generation");
    Frame frame = gui.Draw(draw);
    EXPECT_TRUE(Disabled(frame, "Cluster scale")) << frame.Dump();
    EXPECT_TRUE(Disabled(frame, "Cluster coverage"));
    // The strength slider has to stay enabled at 0, since it is the control that brings the other
    // two back.
    EXPECT_FALSE(Disabled(frame, "Cluster strength"));
    grass.Generation.ClusterStrength = 0.5f;
    frame = gui.Draw(draw);
    EXPECT_FALSE(Disabled(frame, "Cluster scale"));
}

TEST_F(GrassSettingsPanelTest, HighlightReachesTheBridgeAndEndingPreviewsClearsIt) {
    // The previews are ended further down through the shared function and not through the panel,
    // so the window is installed first. Its contents are taken out again at the end of the test,
    // and TearDown removes the preview end hook.
    InstallGraphicsSettingsWindow();
    grass.Masks = {Mask(0x31, 8, 8, GrassMaskMode::Automatic)};
    OpenTab("Masks");
    EXPECT_FALSE(GrassSceneBridge::Instance().HighlightedMask());
    ClickText("Highlight mask in scene");
    // The checkbox is kept in the panel state, and drawing passes the selected mask on to the
    // bridge. The optional is asserted before it is read, since it is empty while nothing is
    // highlighted.
    EXPECT_TRUE(state.highlightMask);
    const std::optional<GrassTextureSelector> highlighted = GrassSceneBridge::Instance().HighlightedMask();
    ASSERT_TRUE(highlighted);
    EXPECT_TRUE(SameGrassTexture(*highlighted, PanelTexture(0x31, 8, 8)));
    EndGraphicsSettingsPreviews();
    EXPECT_FALSE(GrassSceneBridge::Instance().HighlightedMask());
    InstallGraphicsSettingsWindowContents(nullptr);
}

TEST_F(GrassSettingsPanelTest, MaskTagsFollowTheRuleOfEachTexture) {
    grass.Masks = {Mask(0x1, 8, 8, GrassMaskMode::Custom), Mask(0x2, 8, 8, GrassMaskMode::Off)};
    GrassOverlayFootprint a;
    a.mask = PanelTexture(0x1, 8, 8);
    GrassOverlayFootprint b;
    b.mask = PanelTexture(0x3, 4, 4);
    footprints = {a, b};
    std::vector<TextureCatalogTag> tags;
    // Tags are appended in two passes: first one for each observed overlay, then one for each mask
    // rule. Texture 0x1 is in both and so appears twice with the same label, while 0x3 has no rule
    // and reads as automatic. That gives 2 + 2 = 4 tags.
    AppendMaskTags(tags, grass);
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0].label, "MASK custom");
    EXPECT_EQ(tags[1].label, "MASK auto");
    EXPECT_EQ(tags[1].hash, 0x3u);
    EXPECT_EQ(tags[2].label, "MASK custom");
    EXPECT_EQ(tags[3].label, "MASK off");
}

}  // namespace
}  // namespace Fast::Tavro

namespace Fast::Tavro {
namespace {

// Walks through the panel with enough data to reach the branches that other tests leave empty:
// decoded pixels for the previews, a rectangle, a source without a size, a custom mask and a
// footprint that links both textures. Mostly it has to draw without failing, with a few texts
// checked on the way.
TEST_F(GrassSettingsPanelTest, EveryTabDrawsWithItsPopupsAndTreesOpen) {
    GrassTextureSourceCache::Instance().Clear();
    // Four bytes for each of the 16 x 8 texels, 512 in all, as the decoded store takes RGBA
    // pixels.
    std::vector<std::uint8_t> rgba(16 * 8 * 4, 200);
    GrassTextureSourceCache::Instance().ObserveDecoded(0x55, 16, 8, rgba);
    GrassTextureSourceCache::Instance().ObserveDecoded(0x31, 16, 8, rgba);
    TextureCatalogRuntime::Instance().Observe(0x55, 0x1000, 16, 8, 4);
    TextureCatalogRuntime::Instance().Observe(0x31, 0x2000, 16, 8, 4);
    grass.Sources = {Source(1, 0x55, 16, 8), Source(2, 0x56)};
    grass.Sources[0].ActiveRects = {{0.1f, 0.1f, 0.9f, 0.9f}};
    grass.Masks = {Mask(0x31, 16, 8, GrassMaskMode::Custom)};
    GrassOverlayFootprint footprint;
    footprint.mask = PanelTexture(0x31, 16, 8);
    footprint.source = PanelTexture(0x55, 16, 8);
    footprint.area = 20000.0;
    footprint.effective = 5000.0;
    footprints = {footprint};
    gui.Draw(draw);
    ClickText("Grass status");
    // The tree node was opened by the click, and its contents are looked for in the frame drawn
    // after it.
    EXPECT_TRUE(gui.Draw(draw).HasPrefix("Runtime: "));
    for (const char* tab : {"Sources", "Masks", "Generation", "Appearance", "Performance", "Wind", "Interaction"}) {
        OpenTab(tab);
        // Extra frames let layouts that settle only after a tab first appears be drawn in their
        // final form as well.
        for (int frame = 0; frame < 3; ++frame) gui.Draw(draw);
    }
    OpenTab("Sources");
    // Clicking the shown source opens its combo, and the entry for the second source proves that
    // the popup is there. It is left open for a few frames before that entry is picked by its
    // text, which moves the selection to rule 2.
    const Frame sources = ClickText("0000000000000055 | 16x8");
    EXPECT_TRUE(sources.Has("0000000000000056 | 0x0")) << sources.Dump();
    for (int frame = 0; frame < 3; ++frame) gui.Draw(draw);
    ClickText("0000000000000056 | 0x0");
    EXPECT_EQ(state.selectedSourceRuleId, 2u);
    OpenTab("Masks");
    const Frame masks = gui.Draw(draw);
    // An area of 20000 at 10000 units to the square metre gives 2.000 m2, and 5000 effective of
    // 20000 gives 25%.
    EXPECT_TRUE(masks.Has("Covered source area: 2.000 m2 | estimated coverage: 25.0%")) << masks.Dump();
    EXPECT_TRUE(masks.Has("Covers source 0000000000000055 (16x8)"));
    const Frame open = ClickText("0000000000000031 | 16x8 | MASK custom");
    for (int frame = 0; frame < 3; ++frame) gui.Draw(draw);
    EXPECT_FALSE(open.lines.empty());
    // TearDown leaves this cache alone, so the pixels added above are dropped here.
    GrassTextureSourceCache::Instance().Clear();
}

}  // namespace
}  // namespace Fast::Tavro
