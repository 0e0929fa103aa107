/*
 * Drives the preset page of the settings window by clicks and typed names, then compares what the
 * page shows with what the runtime holds. The fixture opens page 3 and offers helpers that pick a
 * combo entry or save under a name; each finds its target by text in a freshly drawn frame. Tests
 * also apply settings directly to the runtime, and the next frame has to reflect them. The last
 * test needs no window and checks only the text that describes an apply.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_presets.h"
#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/settings_ui.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/Frontend.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;
using window_test::Gui;

// As JSON, two whole settings can be compared at once and single values looked up by path.
json Written(const GraphicsSettings& settings) { return SerializeGraphicsSettings(settings); }

class SettingsWindowPresets : public ::testing::Test {
protected:
    // The root reaches the runtime while it is being built, so a derived fixture can start the
    // window with presets already stored.
    explicit SettingsWindowPresets(json root = nullptr) : run(std::move(root)) {}

    void SetUp() override {
        InstallGraphicsSettingsPanelTabs({});
        SondrelFrontend::RequestedSettingsPage = 3;
        Frame();
    }

    window_test::Frame Frame() { return gui.Draw(draw); }
    window_test::Frame Click(const std::string& text) { return gui.ClickText(draw, text); }
    // Opens the preset combo, whose preview shows `preview`, and picks `entry`.
    window_test::Frame Choose(const std::string& preview, const std::string& entry) {
        const window_test::Frame open = Click(preview);
        for (const window_test::TextLine& line : open.lines) {
            // The entry's text may also stand in the closed selector, as in Choose("night",
            // "night"), so only lines inside the combo's popup count.
            if (line.text == entry && line.window.find("##Combo") != std::string::npos) {
                return gui.Click(draw, ImVec2(line.pos.x + 3, line.pos.y + 3));
            }
        }
        // Does not end the test: the caller gets the frame with the open list and goes on.
        ADD_FAILURE() << "no entry " << entry << " in\n" << open.Dump();
        return open;
    }
    // Focuses the name field and types the name.
    void TypeName(const std::string& name) {
        const window_test::Frame frame = Frame();
        const window_test::TextLine* hint = frame.Find("Name of a new preset");
        const window_test::TextLine* label = frame.Find("Preset name");
        ASSERT_NE(label, nullptr) << frame.Dump();
        // The hint is there only while the field is empty. Otherwise the click goes 30 pixels left
        // of the label, since ImGui draws a field's label to the right of the field.
        const ImVec2 at = hint != nullptr ? ImVec2(hint->pos.x + 3, hint->pos.y + 3)
                                          : ImVec2(label->pos.x - 30, label->pos.y + 3);
        Vorn::ImGuiCompat::AddMousePosEvent(at.x, at.y);
        Frame();
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
        Frame();
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
        Frame();
        gui.Type(draw, name);
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
    }
    // The button's text depends on the typed name, so a frame is drawn after typing to see which
    // of the two is offered.
    void SaveAs(const std::string& name) {
        TypeName(name);
        const window_test::Frame frame = Frame();
        Click(frame.Has("Overwrite preset") ? "Overwrite preset" : "Save preset");
    }

    window_test::Run run;
    // Refers into run, which must therefore be declared first.
    GraphicsSettingsRuntime& runtime = *run.runtime;
    std::shared_ptr<Vorn::Config> config = std::make_shared<Vorn::Config>("None");
    GraphicsSettingsPanel panel{runtime, [this] { return config; }};
    Gui gui;
    std::function<void()> draw = [this] { panel.Draw(); };
};

TEST_F(SettingsWindowPresets, ToonKeepsWhatTheHostOwnsAndTakesTheRest) {
    GraphicsSettings own = runtime.Snapshot();
    own.Preset = GraphicsPreset::Custom;
    own.TexturePacks.Razizi.LoadCustomTextures = true;
    own.TexturePacks.Razizi.LoadDirectory = "packs/mine";
    own.Output.Width = 2560;
    own.Output.Height = 1440;
    own.Camera.FovMultiplier = 1.3f;
    runtime.Apply(own, false);
    // Taken from the runtime after the apply, so it holds the settings as accepted and not as
    // requested.
    const json before = Written(runtime.Snapshot());

    Click("Save or delete presets");
    const window_test::Frame chosen = Choose("Custom", "Toon");
    const json after = Written(runtime.Snapshot());
    // Every path the host owns, here among others the edited texture folder and output size where
    // listed, must come through the choice unchanged.
    for (const std::string_view path : kHostOwnedPaths) {
        const json::json_pointer pointer{std::string(path)};
        EXPECT_EQ(after.at(pointer), before.at(pointer)) << path;
    }
    EXPECT_EQ(after.at("Preset"), "Toon");
    EXPECT_EQ(after.at(json::json_pointer("/Grass/Budget/MaxInstancesPerRoom")), 75000);
    // The camera does not belong to that group: its multiplier of 1.3 gives way to the preset.
    EXPECT_NE(after.at("Camera"), before.at("Camera"));
    // The apply's description waits under "Last change".
    EXPECT_EQ(panel.LastChangeText().rfind("Applied", 0), 0u) << panel.LastChangeText();
    EXPECT_TRUE(chosen.Has("Last change"));
    EXPECT_TRUE(chosen.Has("Toon"));
}

// The first change of the page leaves every row where it was: a click lands on what was under the pointer.
TEST_F(SettingsWindowPresets, TheFirstChangeMovesNothingBelowThePresetSelector) {
    const window_test::Frame before = Frame();
    const window_test::TextLine textures = before.Get("Custom textures");
    Choose("Authentic", "Toon");
    const window_test::Frame after = Frame();
    ASSERT_EQ(panel.LastChangeText().rfind("Applied", 0), 0u) << panel.LastChangeText();
    EXPECT_EQ(after.Get("Custom textures").pos.y, textures.pos.y) << before.Dump() << "\n" << after.Dump();
}

TEST_F(SettingsWindowPresets, CustomOnlyMarksTheSettings) {
    GraphicsSettings own = runtime.Snapshot();
    own.Preset = GraphicsPreset::Custom;
    own.Camera.FovMultiplier = 1.3f;
    own.RenderScale = 1.5f;
    runtime.Apply(own, false);
    // Marked Custom, with 1.3 and 1.5 in it. The same values are then marked Toon, and choosing
    // Custom must change the mark back and nothing else; loading any preset's values would lose
    // both numbers.
    json expected = Written(runtime.Snapshot());
    // Edited settings still marked with the preset they started from.
    GraphicsSettings marked = runtime.Snapshot();
    marked.Preset = GraphicsPreset::Toon;
    runtime.Apply(marked, false);
    Choose("Toon", "Custom");
    EXPECT_EQ(Written(runtime.Snapshot()), expected);
}

// A preset value outside the built-in table (applied by a caller, not read from a document) shows
// as custom, and a built-in choice still replaces it, each time it comes back.
TEST_F(SettingsWindowPresets, APresetOutsideTheTableShowsAsCustom) {
    // 4 comes twice, the second time after a built-in choice has replaced both it and 255, so
    // nothing remembered from the first round may hide it.
    for (const int stored : {4, 255, 4}) {
        GraphicsSettings own = runtime.Snapshot();
        own.Preset = static_cast<GraphicsPreset>(stored);
        runtime.Apply(own, false);
        // The runtime has to keep the odd value as it is, or the frame below would prove nothing.
        ASSERT_EQ(static_cast<int>(runtime.Snapshot().Preset), stored);
        const window_test::Frame frame = Frame();
        EXPECT_TRUE(frame.Has("Custom")) << stored << "\n" << frame.Dump();
        Choose("Custom", "Enhanced");
        EXPECT_EQ(runtime.Snapshot().Preset, GraphicsPreset::Enhanced) << stored;
        EXPECT_TRUE(Frame().Has("Enhanced"));
    }
}

// While the settings equal a saved preset, the selector shows that preset's name in place of
// "Custom". Changing the multiplier to 1.4 breaks the match, and choosing "Evening" restores it.
TEST_F(SettingsWindowPresets, ThePreviewNamesAMatchingUserPresetAndTheListHasAHeadingOnlyWithPresets) {
    window_test::Frame open = Click("Authentic");
    EXPECT_FALSE(open.Has("Your presets")) << open.Dump();
    EXPECT_TRUE(open.Has("Custom"));
    Click("Authentic");  // closes it
    Choose("Authentic", "Custom");
    Click("Save or delete presets");
    SaveAs("Evening");
    EXPECT_EQ(runtime.UserPresetNames(), std::vector<std::string>{"Evening"});
    window_test::Frame frame = Frame();
    EXPECT_TRUE(frame.Has("Evening")) << frame.Dump();
    EXPECT_FALSE(frame.Has("Custom"));
    open = Click("Evening");
    EXPECT_TRUE(open.Has("Your presets")) << open.Dump();
    Click("Evening");

    // An edit away from the preset shows Custom again; choosing the preset brings it back.
    GraphicsSettings edited = runtime.Snapshot();
    edited.Camera.FovMultiplier = 1.4f;
    runtime.Apply(edited, false);
    EXPECT_TRUE(Frame().Has("Custom"));
    frame = Choose("Custom", "Evening");
    EXPECT_EQ(runtime.ActiveUserPreset(), "Evening");
    EXPECT_FALSE(panel.PresetMessageIsError());
    EXPECT_EQ(panel.LastChangeText(), panel.PresetMessage());
}

// The name appears in the selector, in quotes on the page and in the opened list. Used as a format
// in any of these, "%n" would write through an argument that was never passed.
TEST_F(SettingsWindowPresets, NamesAreShownAsTheyAreNeverAsFormats) {
    Choose("Authentic", "Custom");
    Click("Save or delete presets");
    SaveAs("%s%n %d");
    const window_test::Frame frame = Frame();
    EXPECT_EQ(runtime.UserPresetNames(), std::vector<std::string>{"%s%n %d"});
    EXPECT_TRUE(frame.Has("%s%n %d")) << frame.Dump();
    EXPECT_TRUE(frame.Has("\"%s%n %d\""));
    EXPECT_TRUE(Click("%s%n %d").Has("%s%n %d"));
}

TEST_F(SettingsWindowPresets, SaveOverwriteAndDeleteWithConfirmation) {
    Choose("Authentic", "Custom");
    Click("Save or delete presets");
    window_test::Frame frame = Frame();
    EXPECT_TRUE(frame.Has("Choose one of your presets above to delete it."));
    SaveAs("Night");
    frame = Frame();
    EXPECT_EQ(panel.PresetMessage().find("Night") != std::string::npos, true) << panel.PresetMessage();
    EXPECT_FALSE(panel.PresetMessageIsError());
    EXPECT_TRUE(frame.Has("\"Night\"")) << frame.Dump();

    // The same name in any case offers to overwrite; the preset takes the new spelling.
    TypeName("night");
    frame = Frame();
    EXPECT_TRUE(frame.Has("Overwrite preset")) << frame.Dump();
    EXPECT_TRUE(frame.Has("Replaces your preset of this name."));
    Click("Overwrite preset");
    // Still one entry: "night" replaced "Night" and did not join it.
    EXPECT_EQ(runtime.UserPresetNames(), std::vector<std::string>{"night"});

    // Delete asks on the same line; Cancel keeps the preset.
    frame = Click("Delete preset");
    // The first click only records the name; the preset is removed by "Confirm delete".
    EXPECT_EQ(panel.PendingDeleteName(), "night");
    const window_test::TextLine& confirm = frame.Get("Confirm delete");
    const window_test::TextLine& cancel = frame.Get("Cancel");
    const window_test::TextLine& question = frame.Get("Delete \"night\"? The current settings stay as they are.");
    EXPECT_EQ(confirm.pos.y, cancel.pos.y);
    EXPECT_EQ(confirm.pos.y, question.pos.y);
    frame = Click("Cancel");
    EXPECT_TRUE(frame.Has("Delete preset"));
    EXPECT_EQ(panel.PendingDeleteName(), "");
    EXPECT_EQ(runtime.UserPresetNames().size(), 1u);

    // Another choice in the combo drops a pending deletion.
    Click("Delete preset");
    // Picking the entry that is already chosen counts as a choice too, and withdraws the question.
    Choose("night", "night");
    EXPECT_EQ(panel.PendingDeleteName(), "");
    EXPECT_TRUE(Frame().Has("Delete preset"));

    Click("Delete preset");
    frame = Click("Confirm delete");
    EXPECT_TRUE(runtime.UserPresetNames().empty());
    EXPECT_EQ(panel.PendingDeleteName(), "");
    EXPECT_FALSE(panel.PresetMessageIsError());
    EXPECT_TRUE(frame.Has(panel.PresetMessage())) << frame.Dump();
    EXPECT_TRUE(frame.Has("Choose one of your presets above to delete it."));
}

// Of 41 typed letters the field keeps 40, and the preset is saved under that shortened name.
// "Toon" belongs to a built-in preset, so the save button is disabled and the count stays at 1.
TEST_F(SettingsWindowPresets, TheNameFieldTakesFortyCharactersAndRefusesBadNames) {
    Click("Save or delete presets");
    TypeName(std::string(41, 'a'));
    Click("Save preset");
    EXPECT_EQ(runtime.UserPresetNames(), std::vector<std::string>{std::string(40, 'a')});

    TypeName("Toon");
    const window_test::Frame frame = Frame();
    EXPECT_TRUE(frame.Has("Built-in presets cannot be changed: choose another name.")) << frame.Dump();
    Click("Save preset");  // disabled
    EXPECT_EQ(runtime.UserPresetNames().size(), 1u);
}

// Starts from a stored library whose schema number, 2, is newer than the runtime can write, which
// makes the library read-only.
class ReadOnlySettingsWindowPresets : public SettingsWindowPresets {
protected:
    ReadOnlySettingsWindowPresets()
        : SettingsWindowPresets(json{{"GraphicsPresets", {{"SchemaVersion", 2}, {"Presets", json::array()}}}}) {}
};

TEST_F(ReadOnlySettingsWindowPresets, AReadOnlyLibraryShowsOnlyWhy) {
    const window_test::Frame frame = Click("Save or delete presets");
    EXPECT_TRUE(frame.HasPrefix("The graphics presets were saved by a newer version")) << frame.Dump();
    EXPECT_FALSE(frame.Has("Preset name"));
    EXPECT_FALSE(frame.Has("Save preset"));
    EXPECT_FALSE(frame.Has("Delete preset"));
    // The usual note about built-in presets is left out as well, so the reason is not lost among
    // other text.
    EXPECT_FALSE(frame.HasPrefix("Built-in presets cannot be changed."));
}

// The flag at the end of an issue says whether the value could be corrected. The clamped scale
// leaves the verdict at "Applied"; one issue with false turns it into "Rejected", and the
// corrected one stays in the list, in order.
TEST(SettingsUiDescribeApply, NamesTheVerdictAndEveryIssueOnALineOfItsOwn) {
    GraphicsSettingsValidation validation;
    EXPECT_EQ(SettingsUi::DescribeApply(validation), "Applied");
    validation.Issues.push_back({"Graphics.RenderScale", "clamped to 2", true});
    EXPECT_EQ(SettingsUi::DescribeApply(validation), "Applied\nGraphics.RenderScale: clamped to 2");
    validation.Issues.push_back({"Graphics.AA.Mode", "no such mode", false});
    EXPECT_EQ(SettingsUi::DescribeApply(validation),
              "Rejected\nGraphics.RenderScale: clamped to 2\nGraphics.AA.Mode: no such mode");
}

}  // namespace
}  // namespace Fast::Tavro
