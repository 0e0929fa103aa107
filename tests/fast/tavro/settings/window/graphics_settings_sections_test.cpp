// The screen, motion and anti-aliasing sections driven by synthetic mouse and keys.
#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>

#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "vorn/config/Config.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

using window_test::Gui;

// Drives the screen, motion and anti-aliasing sections through injected mouse and key events, then
// checks both the text that was drawn and the settings that were stored. A test finds a control by
// its visible text in a captured frame, sends input at that position and draws further frames so
// that ImGui can react. Results are read back from the runtime, whose revision number shows how
// many stores took place. The top byte of a text line's colour is its alpha: 255 is the normal
// look, and a lower value is how these tests recognise a disabled control.
unsigned LineAlpha(const window_test::TextLine& line) { return line.color >> 24; }

// GoogleTest builds a new fixture for each test, so settings and capabilities changed by one test
// do not reach the next.
class GraphicsSections : public ::testing::Test {
protected:
    // Starts with the capabilities published, so a refused option in a test comes from what that
    // test itself took away.
    void SetUp() override { TestRuntime::PublishEveryCapability(*run.runtime); }

    // Changes settings directly, without the window, to set up a test. The edit works on a
    // snapshot and runs after the preset becomes Custom. An issue returned by Apply is a non-fatal
    // failure, so a setup that was refused is reported with its path and the test still goes on.
    void Store(const std::function<void(GraphicsSettings&)>& edit) {
        GraphicsSettings settings = run.runtime->Snapshot();
        settings.Preset = GraphicsPreset::Custom;
        edit(settings);
        for (const GraphicsSettingsIssue& issue : run.runtime->Apply(settings, false).Issues) {
            ADD_FAILURE() << issue.Path << ": " << issue.Message;
        }
    }
    // The return type needs its namespace here, since inside the class the plain name means this
    // method.
    window_test::Frame Frame() { return gui.Draw(draw); }
    GraphicsSettings Current() const { return run.runtime->Snapshot(); }
    // Tests compare this before and after input to tell one store from several, which the values
    // alone cannot show.
    std::uint64_t Revision() const { return run.runtime->SnapshotWithRevision().Revision; }

    // Opens the combo showing `preview` and clicks its entry `item`.
    void Pick(const std::string& preview, const std::string& item) {
        // The preview must be the text the combo shows now, so it depends on the stored value:
        // after MSAA is picked, the sample list is opened through "2x".
        gui.ClickText(draw, preview);
        gui.ClickText(draw, item);
    }
    // Points three pixels inside the text's corner, then draws once more so the item is seen as
    // hovered. The mouse stays there, so a tooltip can be read from the caller's next frame.
    void Hover(const std::string& text) {
        const window_test::TextLine line = Frame().Get(text);
        Vorn::ImGuiCompat::AddMousePosEvent(line.pos.x + 3, line.pos.y + 3);
        Frame();
    }
    // Finds the slider by the value it shows, switches it to text entry, holds Backspace over
    // twelve frames to clear the old text, types, and confirms with Enter. Enter is down for a
    // single frame. The mouse is then moved far off the display, so nothing stays hovered in later
    // frames.
    void TypeIntoSlider(const std::string& shown, const std::string& typed) {
        gui.EditSlider(draw, Frame().Get(shown));
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[Gui::kBackspaceKey] = true;
        for (int i = 0; i < 12; ++i) Frame();
        io.KeysDown[Gui::kBackspaceKey] = false;
        gui.Type(draw, typed);
        io.KeysDown[Gui::kEnterKey] = true;
        Frame();
        io.KeysDown[Gui::kEnterKey] = false;
        Frame();
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
        Frame();
    }

    // Clicks into the text showing `shown` and replaces it with `typed`.
    void TypeIntoField(const std::string& shown, const std::string& typed) {
        // Leaves the box active with the new text uncommitted. The caller has to move the focus,
        // by clicking another field or with ClickAway, before the value is stored.
        const window_test::TextLine line = Frame().Get(shown);
        Vorn::ImGuiCompat::AddMousePosEvent(line.pos.x + 3, line.pos.y + 3);
        Frame();
        // Press and release each get their own frame, so ImGui sees the button go down and then
        // up.
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
        Frame();
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
        Frame();
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[Gui::kBackspaceKey] = true;
        for (int i = 0; i < 8; ++i) Frame();
        io.KeysDown[Gui::kBackspaceKey] = false;
        gui.Type(draw, typed);
        Frame();
    }
    // Clicks far below the fields to take the focus from the active box, which makes it commit,
    // and then moves the mouse off the display.
    void ClickAway() {
        Vorn::ImGuiCompat::AddMousePosEvent(5, 2900);
        Frame();
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
        Frame();
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
        Frame();
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
        Frame();
    }

    // Member order matters: the panel is initialised from the runtime and its callback returns the
    // config, so both come first, and the drawing function comes last because it uses the panel.
    // Destruction runs the other way round.
    window_test::Run run;
    std::shared_ptr<Vorn::Config> config = std::make_shared<Vorn::Config>("None");
    GraphicsSettingsPanel panel{*run.runtime, [this] { return config; }};
    Gui gui;
    // Captures the fixture by pointer and is handed to the input helpers, so they all draw the
    // same sections in the same order.
    std::function<void()> draw = [this] {
        panel.DrawSettingsSections({&GraphicsSettingsPanel::DrawMotionSettings});
        panel.DrawSettingsSections(
            {&GraphicsSettingsPanel::DrawDisplaySettings, &GraphicsSettingsPanel::DrawAntialiasingSettings});
    };
};

// With anti-aliasing off, neither the sample list nor the save state warning may show. Picking
// MSAA must store two samples by itself, before the list is touched.
TEST_F(GraphicsSections, PickingMsaaStoresTwoSamplesAndOpensTheSampleList) {
    EXPECT_FALSE(Frame().Has("Samples"));
    const std::string savestates = "Save states cannot be made or loaded while MSAA is on";
    EXPECT_FALSE(Frame().HasPrefix(savestates));
    Pick("Off", "MSAA");
    // Choosing it says what it turns off, as the README's row quotes it.
    EXPECT_TRUE(Frame().HasPrefix(savestates)) << Frame().Dump();
    // The window's text is longer than this prefix; the README row is looked up with the same
    // prefix followed by dots.
    EXPECT_TRUE(window_test::ReadmeHasRow(savestates + ": ..."));
    EXPECT_EQ(Current().AA.Mode, AntiAliasingMode::MSAA);
    EXPECT_EQ(Current().AA.MsaaSamples, 2);
    EXPECT_EQ(Current().Preset, GraphicsPreset::Custom);
    EXPECT_TRUE(Frame().Has("Samples"));
    Pick("2x", "8x");
    EXPECT_EQ(Current().AA.MsaaSamples, 8);
}

TEST_F(GraphicsSections, TheRenderScaleSliderStoresOnceOnRelease) {
    // The slider is found by its value text, so this also needs the scale to start at 100%. The
    // line is copied, because that text changes during the drag.
    const window_test::TextLine slider = Frame().Get("100.0%");
    // Remembers whether the scale really started at 1.0; the last check of the test reads it.
    const std::string gameplayBefore = Current().RenderScale == 1.0f ? "ok" : "";
    const std::uint64_t before = Revision();
    Vorn::ImGuiCompat::AddMousePosEvent(slider.pos.x, slider.pos.y + 3);
    Frame();
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
    Frame();
    // Five positions, from 0 to 160 pixels to the right in steps of 40. At each one the stored
    // scale and the revision must stay as they were, since the drag is only a preview.
    for (float x = slider.pos.x; x < slider.pos.x + 200.0f; x += 40.0f) {
        Vorn::ImGuiCompat::AddMousePosEvent(x, slider.pos.y + 3);
        Frame();
        EXPECT_EQ(Current().RenderScale, 1.0f);
        EXPECT_EQ(Revision(), before);
    }
    const window_test::Frame dragging = Frame();
    // The shown value has moved, which proves that the mouse did grab the slider and that the
    // unchanged settings above mean something.
    EXPECT_FALSE(dragging.Has("100.0%")) << dragging.Dump();
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
    Frame();
    Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
    Frame();
    Frame();
    EXPECT_GT(Current().RenderScale, 1.0f);
    // Five moves and one release add exactly one revision.
    EXPECT_EQ(Revision(), before + 1);
    EXPECT_EQ(gameplayBefore, "ok");
}

// Compares the same labels in both window modes. The requested and output resolution must fade in
// borderless mode, while the gameplay resolution and render scale keep full alpha.
TEST_F(GraphicsSections, BorderlessDisablesOnlyTheOutputSize) {
    const window_test::Frame windowed = Frame();
    EXPECT_EQ(LineAlpha(windowed.Get("Requested resolution")), 255u);
    EXPECT_FALSE(windowed.Has("Borderless uses the desktop resolution."));
    Store([](GraphicsSettings& s) { s.Window.Mode = GraphicsWindowMode::Borderless; });
    const window_test::Frame borderless = Frame();
    EXPECT_TRUE(borderless.Has("Borderless uses the desktop resolution.")) << borderless.Dump();
    EXPECT_LT(LineAlpha(borderless.Get("Requested resolution")), 255u);
    EXPECT_LT(LineAlpha(borderless.Get("Output resolution")), 255u);
    EXPECT_EQ(LineAlpha(borderless.Get("Gameplay resolution")), 255u);
    EXPECT_EQ(LineAlpha(borderless.Get("Render scale (% of display)")), 255u);
    // A disabled combo does not open.
    gui.ClickText(draw, "1280 x 720 (720p)");
    // This is another entry of the same list, so its absence shows that the click did not open the
    // combo.
    EXPECT_FALSE(Frame().Has("1600 x 900 (900p)"));
}

// An output width typed below the smallest is raised to it and the page says so, under the field; the
// line keeps its room, so the rows below stay where they were.
TEST_F(GraphicsSections, AnOutputWidthTypedBelowTheSmallestIsRaisedWithALine) {
    // Kept in a variable for the whole test, because the width pointer below refers to a line
    // inside it.
    const window_test::Frame before = Frame();
    const window_test::TextLine& label = before.Get("Output resolution");
    const float below = before.Get("Gameplay resolution").pos.y;
    const window_test::TextLine* width = nullptr;
    for (const window_test::TextLine& line : before.lines) {
        // The text "1280" alone might match elsewhere, so the line must also sit within one pixel
        // of the label's height.
        if (line.text == "1280" && std::abs(line.pos.y - label.pos.y) < 1.0f) width = &line;
    }
    ASSERT_NE(width, nullptr) << before.Dump();
    gui.Click(draw, ImVec2(width->pos.x + 3, width->pos.y + 3));
    gui.Type(draw, "100");
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[window_test::Gui::kEnterKey] = true;
    Frame();
    io.KeysDown[window_test::Gui::kEnterKey] = false;
    Frame();
    const window_test::Frame after = Frame();
    // Only the side that is too small changes: 100 x 720 becomes 320 x 720.
    EXPECT_EQ(Current().Output.Width, 320u);
    EXPECT_TRUE(after.HasPrefix("Output resolution 100 x 720 is below the smallest, 320 x 240: 320 x 720 is used."))
        << after.Dump();
    // Compared with the position taken before typing, so a message that pushed the rows down would
    // fail here.
    EXPECT_EQ(after.Get("Gameplay resolution").pos.y, below) << "the line moved the rows";
}

TEST_F(GraphicsSections, TheUpscalerDisablesTheRenderScaleWithItsHint) {
    // Set directly instead of through the combo, so the test depends only on how the stored mode
    // is drawn.
    Store([](GraphicsSettings& s) { s.AA.Mode = AntiAliasingMode::Upscaler; });
    const window_test::Frame frame = Frame();
    EXPECT_TRUE(frame.Has("Gameplay resolution is set by upscaler quality.")) << frame.Dump();
    EXPECT_LT(LineAlpha(frame.Get("Gameplay resolution")), 255u);
}

TEST_F(GraphicsSections, RefusedOptionsAreDisabledWithTheirIssuesAsTooltip) {
    // Temporal AA and four upscaler providers are withdrawn together. The upscaler is a single
    // entry in the mode list, so taking away just one provider would not test that entry.
    for (const GraphicsCapability id : {GraphicsCapability::TemporalAa, GraphicsCapability::UpscalerNis,
                                        GraphicsCapability::UpscalerFsr, GraphicsCapability::UpscalerXess,
                                        GraphicsCapability::UpscalerDlss}) {
        run.runtime->SetCapability(id, false, "gone");
    }
    gui.ClickText(draw, "Off");
    const window_test::Frame open = Frame();
    EXPECT_LT(LineAlpha(open.Get("Temporal AA")), 255u);
    EXPECT_LT(LineAlpha(open.Get("NRI Upscaler")), 255u);
    // FXAA was left alone, which shows that the fading applies per entry and not to the whole
    // list.
    EXPECT_EQ(LineAlpha(open.Get("FXAA")), 255u);
    Hover("Temporal AA");
    const window_test::Frame hovered = Frame();
    // The tooltip begins with the path of the setting at fault: the mode for temporal AA, the
    // upscaler's own settings for the other entry.
    EXPECT_TRUE(hovered.HasPrefix("Graphics.AA.Mode: TAA requires")) << hovered.Dump();
    Hover("NRI Upscaler");
    EXPECT_TRUE(Frame().HasPrefix("Graphics.AA.Upscaler: ")) << Frame().Dump();
    // Clicking a refused entry changes nothing.
    gui.ClickText(draw, "Temporal AA");
    EXPECT_EQ(Current().AA.Mode, AntiAliasingMode::Off);
}

// Runs the same pick twice, first with the capability and then without it, so the refusal in the
// second half cannot come from a click that misses.
TEST_F(GraphicsSections, ExclusiveFullscreenFollowsItsCapability) {
    gui.ClickText(draw, "Windowed");
    EXPECT_EQ(LineAlpha(Frame().Get("Exclusive fullscreen")), 255u);
    gui.ClickText(draw, "Exclusive fullscreen");
    EXPECT_EQ(Current().Window.Mode, GraphicsWindowMode::ExclusiveFullscreen);

    // Returns to windowed mode so that the combo shows "Windowed" again, the text used to open it
    // below.
    Store([](GraphicsSettings& s) { s.Window.Mode = GraphicsWindowMode::Windowed; });
    run.runtime->SetCapability(GraphicsCapability::ExclusiveFullscreen, false, "no exclusive mode here");
    gui.ClickText(draw, "Windowed");
    EXPECT_LT(LineAlpha(Frame().Get("Exclusive fullscreen")), 255u);
    Hover("Exclusive fullscreen");
    const window_test::Frame hovered = Frame();
    EXPECT_TRUE(hovered.HasPrefix("Graphics.Window.Mode: ")) << hovered.Dump();
    // The reason given to SetCapability must reach the user, either on a line of its own or
    // directly after the path.
    EXPECT_TRUE(hovered.Has("no exclusive mode here") || hovered.HasPrefix("Graphics.Window.Mode: no exclusive"))
        << hovered.Dump();
    gui.ClickText(draw, "Exclusive fullscreen");
    EXPECT_EQ(Current().Window.Mode, GraphicsWindowMode::Windowed);
}

TEST_F(GraphicsSections, EachModeShowsOnlyItsControls) {
    struct Case {
        AntiAliasingMode mode;
        UpscalerProvider provider;
        bool taa;
        bool provider_controls;
        bool dlss;
        bool sharpness;
    };
    // Each row gives the mode, the provider and the controls expected. For example, temporal AA
    // expects the history weight, clamp expansion and sharpness but no provider list, while DLSS
    // shows its model and is the one upscaler row without sharpness.
    for (const Case c : {Case{AntiAliasingMode::Off, UpscalerProvider::NIS, false, false, false, false},
                         Case{AntiAliasingMode::TAA, UpscalerProvider::NIS, true, false, false, true},
                         Case{AntiAliasingMode::Upscaler, UpscalerProvider::NIS, false, true, false, true},
                         Case{AntiAliasingMode::Upscaler, UpscalerProvider::FSR, false, true, false, true},
                         Case{AntiAliasingMode::Upscaler, UpscalerProvider::DLSS, false, true, true, false}}) {
        Store([&](GraphicsSettings& s) {
            s.AA.Mode = c.mode;
            s.AA.Upscaler.Provider = c.provider;
        });
        // Stops here if the mode was not stored, since the checks below would then describe
        // another mode.
        ASSERT_EQ(Current().AA.Mode, c.mode);
        const window_test::Frame frame = Frame();
        // Names the failing row by the numbers of its mode and provider, because the same checks
        // run for all rows.
        const std::string trace = std::to_string(int(c.mode)) + "/" + std::to_string(int(c.provider));
        EXPECT_EQ(frame.Has("History weight"), c.taa) << trace;
        EXPECT_EQ(frame.Has("Clamp expansion"), c.taa) << trace;
        EXPECT_EQ(frame.Has("Provider"), c.provider_controls) << trace;
        EXPECT_EQ(frame.Has("Quality"), c.provider_controls) << trace;
        EXPECT_EQ(frame.Has("DLSS model"), c.dlss) << trace;
        EXPECT_EQ(frame.Has("Sharpness"), c.sharpness) << trace;
    }
}

TEST_F(GraphicsSections, OutputFieldCommitsOnLeavingWithItsFloor) {
    struct Case {
        const char* width;
        const char* height;
        std::uint32_t storedWidth;
        std::uint32_t storedHeight;
    };
    // The first row is below the floor on both sides and is raised to 320 x 240. The second is one
    // above it on both sides, so it must be stored as typed.
    for (const Case c : {Case{"100", "100", 320, 240}, Case{"321", "241", 321, 241}}) {
        // Each round starts from 1280 x 720, because the fields are found by those texts.
        Store([](GraphicsSettings& s) {
            s.Output.Width = 1280;
            s.Output.Height = 720;
        });
        // Read after the setup has been stored, so only the typing is counted.
        const std::uint64_t before = Revision();
        TypeIntoField("1280", c.width);
        TypeIntoField("720", c.height);
        // Still typing the height: the width was stored when its box was left, the height not yet.
        EXPECT_EQ(Current().Output.Height, 720u) << c.height;
        ClickAway();
        EXPECT_EQ(Current().Output.Width, c.storedWidth) << c.width;
        EXPECT_EQ(Current().Output.Height, c.storedHeight) << c.height;
        // One store when the click into the height box leaves the width, and one when ClickAway
        // leaves the height; the single keystrokes add none.
        EXPECT_EQ(Revision(), before + 2);
        // The field follows the settings again once it is left.
        EXPECT_TRUE(Frame().Has(std::to_string(c.storedWidth)));
    }
}

TEST_F(GraphicsSections, ATypedNotANumberKeepsTheFieldOfView) {
    // Gives the slider a known text, "1.20x", by which the helper can find it.
    Store([](GraphicsSettings& s) { s.Camera.FovMultiplier = 1.2f; });
    // NaN compares false with both ends of a range, so a plain range check can let it through. The
    // old value has to survive, and the next call finds the slider by "1.20x" again, so the shown
    // text must have returned to it as well.
    TypeIntoSlider("1.20x", "nan");
    EXPECT_FLOAT_EQ(Current().Camera.FovMultiplier, 1.2f);
    TypeIntoSlider("1.20x", "9");
    // An ordinary number above the range is treated differently from NaN: 9 is lowered to 1.5 and
    // stored.
    EXPECT_FLOAT_EQ(Current().Camera.FovMultiplier, 1.5f);
}

}  // namespace
}  // namespace Fast::Tavro
