// The lighting, ambient occlusion and MXAO pages under synthetic clicks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "fast/tavro/settings/window/mxao_settings_page.h"
#include "immerse_settings_description_double.h"
#include "vorn/config/Config.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

using window_test::Gui;

// Draws single pages of the settings panel over the fixture's own runtime. A click changes the
// runtime through the panel, and Current() then reads back what it holds.
class LightingPages : public ::testing::Test {
protected:
    // Starts from what the runtime holds, so fields the edit leaves alone keep their values.
    // Values pass through the runtime on the way in; a test that needs one it would alter uses
    // DrawOn instead.
    void Store(const std::function<void(GraphicsSettings&)>& edit) {
        GraphicsSettings settings = run.runtime->Snapshot();
        settings.Preset = GraphicsPreset::Custom;
        edit(settings);
        run.runtime->Apply(settings, false);
    }
    GraphicsSettings Current() const { return run.runtime->Snapshot(); }
    window_test::Frame Lighting() { return gui.Draw(lighting); }
    window_test::Frame Occlusion() { return gui.Draw(occlusion); }
    // The lighting page over a value the runtime would not hold.
    window_test::Frame DrawOn(GraphicsSettings& settings) {
        // The page works on the caller's object and nothing is applied here, so a value that
        // validation would change reaches the page as given.
        const GraphicsCapabilities capabilities = run.runtime->Capabilities();
        return gui.Draw([&] { panel.DrawLightingSettings(settings, capabilities); });
    }

    window_test::Run run;
    std::shared_ptr<Vorn::Config> config = std::make_shared<Vorn::Config>("None");
    // Binds to the runtime inside run, so run has to be declared before it: members are built in
    // declaration order, and run would otherwise be dereferenced before it exists.
    GraphicsSettingsPanel panel{*run.runtime, [this] { return config; }};
    Gui gui;
    // Goes through DrawSettingsSections and not the page method itself, so the page shows the
    // runtime's settings and its edits end up there. DrawOn bypasses that.
    std::function<void()> lighting = [this] {
        panel.DrawSettingsSections({&GraphicsSettingsPanel::DrawLightingSettings});
    };
    std::function<void()> occlusion = [this] {
        panel.DrawSettingsSections({&GraphicsSettingsPanel::DrawAmbientOcclusionSettings});
    };
};

TEST_F(LightingPages, TheLightingModelWritesByTheSurfaceLightingCapability) {
    TestRuntime::PublishEveryCapability(*run.runtime);
    // The first click finds the closed list by the value it shows and opens it, the second picks
    // an item. The first text must therefore be the current value, which is why the way back
    // starts at "Modern".
    gui.ClickText(lighting, "Native");
    gui.ClickText(lighting, "Modern");
    EXPECT_EQ(Current().Effects.SurfaceLighting, SurfaceLightingMode::PerPixelPBR);
    EXPECT_TRUE(Lighting().HasPrefix("PBR uses Razizi material packs"));
    gui.ClickText(lighting, "Modern");
    gui.ClickText(lighting, "Native");
    EXPECT_EQ(Current().Effects.SurfaceLighting, SurfaceLightingMode::NativePBR);

    // PerPixel (validation turns it into PerPixelPBR, so the page is given it directly) shows Modern
    // without the PBR notes.
    GraphicsSettings stored = Current();
    stored.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    const window_test::Frame perPixel = DrawOn(stored);
    EXPECT_TRUE(perPixel.Has("Modern"));
    EXPECT_TRUE(perPixel.HasPrefix("Per-pixel lighting from native scene lights"));
    EXPECT_FALSE(perPixel.HasPrefix("PBR uses Razizi"));
}

TEST_F(LightingPages, ScreenSpaceGiShowsItsSteppedListsAndTheClampWord) {
    TestRuntime::PublishEveryCapability(*run.runtime);
    // Stored values between the items (validation snaps them, so the page is given them directly).
    GraphicsSettings between = Current();
    between.Effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    between.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI;
    // Values between the items are shown as an item: 12 candidates read as 16 and 100 sectors as
    // 128. A highlight clamp of 0 is shown as the word "Off" and not as a number.
    between.Effects.GlobalIllumination.ScreenSpace.RadialCandidates = 12;
    between.Effects.GlobalIllumination.ScreenSpace.Sectors = 100;
    between.Effects.GlobalIllumination.ScreenSpace.HighlightClamp = 0.0f;
    const window_test::Frame frame = DrawOn(between);
    // The first frame is already recorded, so changing the value here does not touch the checks on
    // it further down. 40 candidates read as 32.
    between.Effects.GlobalIllumination.ScreenSpace.RadialCandidates = 40;
    EXPECT_TRUE(DrawOn(between).Has("32"));
    // The clicks below go to the page over the runtime, so the runtime needs the same mode, and
    // exactly 16 candidates for the closed list to show the text that is clicked.
    Store([](GraphicsSettings& s) {
        s.Effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
        s.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI;
        s.Effects.GlobalIllumination.ScreenSpace.RadialCandidates = 16;
    });
    EXPECT_TRUE(frame.Has("16")) << frame.Dump();
    EXPECT_TRUE(frame.Has("128"));
    EXPECT_TRUE(frame.Has("Off"));
    EXPECT_TRUE(frame.Has("SSGI work scale"));
    EXPECT_FALSE(frame.Has("GI resolution"));
    // Picking an item stores exactly its value.
    gui.ClickText(lighting, "16");
    gui.ClickText(lighting, "24");
    EXPECT_EQ(Current().Effects.GlobalIllumination.ScreenSpace.RadialCandidates, 24);

    // Changes only the mode; the per-pixel PBR lighting stored above stays. The two modes label
    // their resolution control differently, so each label must vanish in the other mode.
    Store([](GraphicsSettings& s) { s.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI; });
    const window_test::Frame brixelizer = Lighting();
    EXPECT_TRUE(brixelizer.Has("GI resolution"));
    EXPECT_FALSE(brixelizer.Has("SSGI work scale"));
    EXPECT_TRUE(brixelizer.Has("GI sky light"));
}

TEST_F(LightingPages, MissingCapabilitiesAreNamedWithTheirReasons) {
    // The last argument is the reason, which the page must repeat word for word after the
    // feature's name. Each feature gets a different one, so a reason shown on the wrong line
    // fails.
    run.runtime->SetCapability(GraphicsCapability::Mxao, false, "corvane_immerse module not found");
    run.runtime->SetCapability(GraphicsCapability::Cacao, false, "no CACAO pass");
    run.runtime->SetCapability(GraphicsCapability::GlobalIllumination, false, "no Brixelizer");
    const window_test::Frame ao = Occlusion();
    EXPECT_TRUE(ao.Has("MXAO unavailable: corvane_immerse module not found")) << ao.Dump();
    EXPECT_TRUE(ao.Has("CACAO unavailable: no CACAO pass"));
    // No reason is given here for plain AO, so only the opening of its line is compared.
    EXPECT_TRUE(ao.HasPrefix("AO unavailable: NRI, depth, normals"));
    // Off and nothing available: the combo, the texts and no controls.
    EXPECT_FALSE(ao.Has("AO texture relief"));
    EXPECT_FALSE(ao.Has("AO quality"));
    EXPECT_TRUE(Lighting().Has("Brixelizer GI unavailable: no Brixelizer"));
}

TEST_F(LightingPages, GtaoAndCacaoLabelTheirSliders) {
    TestRuntime::PublishEveryCapability(*run.runtime);
    // GTAO is picked by clicks, which also checks that the list writes the mode. CACAO is stored
    // directly below, as only its labels matter there.
    gui.ClickText(occlusion, "Off");
    gui.ClickText(occlusion, "Multiscale GTAO");
    // Fatal, because the labels checked next belong to this mode and would say nothing in another.
    ASSERT_EQ(Current().Effects.AO.Mode, AmbientOcclusionMode::GTAO);
    const window_test::Frame gtao = Occlusion();
    EXPECT_TRUE(gtao.Has("Broad radius") && gtao.Has("Fine radius") && gtao.Has("AO texture relief"));
    Store([](GraphicsSettings& s) { s.Effects.AO.Mode = AmbientOcclusionMode::CACAO; });
    const window_test::Frame cacao = Occlusion();
    EXPECT_TRUE(cacao.Has("AO radius") && cacao.Has("Detail strength"));
    // CACAO has one radius, so the label of GTAO's second one must be gone.
    EXPECT_FALSE(cacao.Has("Fine radius"));
}

// What a slider shows is typed over with Ctrl+click, the text and Enter.
TEST_F(LightingPages, ARadiusTypedOutsideItsRangeIsClampedAndSaid) {
    TestRuntime::PublishEveryCapability(*run.runtime);
    Store([](GraphicsSettings& s) { s.Effects.AO.Mode = AmbientOcclusionMode::GTAO; });
    // Types over the slider showing `shown`, the `occurrence`-th text so shown from the top.
    const auto type = [this](const std::string& shown, int occurrence, const std::string& typed) {
        // The text to type over is searched in a fresh frame, since the previous row may have
        // changed the values shown.
        const window_test::Frame before = Occlusion();
        window_test::TextLine slider;
        int seen = 0;
        for (const window_test::TextLine& line : before.lines) {
            // The count goes up only on a matching text, because the second operand is not
            // evaluated otherwise. With both radii at 1.00, occurrence 1 is the broad one and
            // occurrence 2 the fine one.
            if (line.text == shown && ++seen == occurrence) slider = line;
        }
        // Not fatal, since the lambda returns a frame and a fatal assertion needs a void function.
        EXPECT_EQ(seen >= occurrence, true) << shown << " " << occurrence << ":\n" << before.Dump();
        gui.EditSlider(occlusion, slider);
        gui.Type(occlusion, typed);
        ImGuiIO& io = ImGui::GetIO();
        // Enter is held for one frame and released in the next, so the edit sees a key press that
        // ends it and the following row starts with the key up.
        io.KeysDown[Gui::kEnterKey] = true;
        Occlusion();
        io.KeysDown[Gui::kEnterKey] = false;
        Occlusion();
        // Takes the pointer off the page before the frame whose text is checked.
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
        return Occlusion();
    };
    // One typed edit: where to find the slider, what to type, and both radii and the notice
    // expected afterwards.
    struct Case {
        const char* field;
        const char* shown;  // the slider's text before
        int occurrence;     // of that text from the top: broad radius, fine radius, then the strengths
        const char* typed;
        float broad;
        float fine;
        const char* line;  // empty: no line
    };
    // The rows form a chain, each starting from the values the one before left, so they cannot be
    // reordered or removed singly. The broad radius goes from 1 to 40, then 100 (400 typed), 0.25
    // (0.01 typed) and back to 1. Only then is 0.25 shown by the fine radius alone, which makes it
    // occurrence 1 in the fifth row.
    const Case cases[] = {
        {"broad in range", "1.00", 1, "40", 40.0f, 0.25f, ""},
        {"broad above", "40.00", 1, "400", 100.0f, 0.25f,
         "Broad radius 400 is above the largest, 100.00: 100.00 is used."},
        // Below the fine radius it stops there: the fine radius the player set stays.
        {"broad below", "100.00", 1, "0.01", 0.25f, 0.25f,
         "Broad radius 0.01 is below the fine radius, 0.25: 0.25 is used. Lower Fine radius first for a smaller "
         "broad radius."},
        {"broad back in range", "0.25", 1, "1", 1.0f, 0.25f, ""},
        {"fine above the broad radius", "0.25", 1, "40", 1.0f, 1.0f,
         "Fine radius 40 is above the broad radius, 1.00: 1.00 is used. Raise Broad radius first for a larger fine "
         "radius."},
        {"fine in range", "1.00", 2, "0.5", 1.0f, 0.5f, ""},
        {"fine to its bound", "0.50", 1, "1", 1.0f, 1.0f, ""},
        // The stored value stays what it was, and the line still says why.
        {"fine already at its bound", "1.00", 2, "40", 1.0f, 1.0f,
         "Fine radius 40 is above the broad radius, 1.00: 1.00 is used. Raise Broad radius first for a larger fine "
         "radius."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const window_test::Frame frame = type(c.shown, c.occurrence, c.typed);
        // Both radii are checked in every row, so an edit that moved the other radius along with
        // its own would fail.
        EXPECT_FLOAT_EQ(Current().Effects.AO.Radius, c.broad);
        EXPECT_FLOAT_EQ(Current().Effects.AO.DetailRadius, c.fine);
        const std::string line = c.line;
        if (line.empty()) {
            // The trailing space matters: the sliders' own labels are "Broad radius" and "Fine
            // radius", and without it they would match as notices.
            EXPECT_FALSE(frame.HasPrefix("Broad radius ") || frame.HasPrefix("Fine radius ")) << frame.Dump();
        } else {
            EXPECT_TRUE(frame.Has(line)) << frame.Dump();
        }
    }
}

// Typed as a player types, a key a frame: every keystroke applies, yet the other radius stays, and the
// line, there once the edit ends, says what the field held then and what to change first.
TEST_F(LightingPages, ARadiusTypedKeyByKeyIsSaidAsItStandsWhenTheEditEnds) {
    TestRuntime::PublishEveryCapability(*run.runtime);
    // Each row stores its own starting radii, so unlike the chain in the test above these rows do
    // not depend on each other.
    struct Case {
        float broad, fine;  // before
        bool overFine;      // typed over the fine radius, else the broad one
        const char* typed;
        float broadAfter, fineAfter;
        const char* line;  // empty: no line
    };
    // Typing 200 over 60 with the fine radius at 40 passes through 2 and 20, both below 40, before
    // it ends above 100. Only the last is reported, and the fine radius must still be 40
    // afterwards, not dragged down by the 2.
    const Case cases[] = {
        {40.0f, 10.0f, false, "60", 60.0f, 10.0f, ""},
        {60.0f, 40.0f, false, "200", 100.0f, 40.0f, "Broad radius 200 is above the largest, 100.00: 100.00 is used."},
        {60.0f, 40.0f, false, "5", 40.0f, 40.0f,
         "Broad radius 5 is below the fine radius, 40.00: 40.00 is used. Lower Fine radius first for a smaller broad "
         "radius."},
        // The first keystroke, "0", lies below the smallest; the field holds 0.01 when the edit ends.
        {60.0f, 10.0f, true, "0.01", 60.0f, 0.01f, ""},
        {60.0f, 10.0f, true, "0.005", 60.0f, 0.01f, "Fine radius 0.005 is below the smallest, 0.01: 0.01 is used."},
        // Fine stopped at a broad radius that cannot grow: what the broad radius then asks is said.
        {100.0f, 10.0f, true, "150", 100.0f, 100.0f, "Fine radius 150 is above the largest, 100.00: 100.00 is used."},
        {100.0f, 100.0f, false, "50", 100.0f, 100.0f,
         "Broad radius 50 is below the fine radius, 100.00: 100.00 is used. Lower Fine radius first for a smaller "
         "broad radius."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.overFine ? "fine " : "broad ") + c.typed);
        // Every starting pair has the fine radius no larger than the broad one and lies within
        // 0.01 to 100, the bounds the notices name, so the edit starts from the radii of the row.
        Store([&](GraphicsSettings& s) {
            s.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
            s.Effects.AO.Radius = c.broad;
            s.Effects.AO.DetailRadius = c.fine;
        });
        const window_test::Frame before = Occlusion();
        // The broad radius's value is the first of the two, the fine one's the second.
        char shown[2][16];
        // Two decimals, as the sliders show them: 40 is searched as "40.00".
        std::snprintf(shown[0], sizeof shown[0], "%.2f", c.broad);
        std::snprintf(shown[1], sizeof shown[1], "%.2f", c.fine);
        std::vector<const window_test::TextLine*> values;
        for (const window_test::TextLine& line : before.lines) {
            // Looks for the broad value first and for the fine one only after it. That order tells
            // them apart when both read "100.00", as in the last row. The size is tested first
            // because it also indexes the two texts. The pointers lead into the frame above, which
            // must outlive them.
            if (values.size() < 2 && line.text == shown[values.size()]) values.push_back(&line);
        }
        ASSERT_EQ(values.size(), 2u) << before.Dump();
        gui.EditSlider(occlusion, *values[c.overFine ? 1 : 0]);
        const std::string typed = c.typed;
        // One character per call with a further frame after it, so the page applies every partial
        // number before the next key arrives.
        for (std::size_t key = 0; key < typed.size(); ++key) {
            const window_test::Frame typing = gui.Type(occlusion, typed.substr(key, 1));
            // No line on what the field held part way.
            char partial[32];
            // Builds the opening a notice on the partial number would have: after "20" of "200" it
            // is "Broad radius 20 is ". The closing " is " keeps 20 from matching a line about
            // 200, and %g drops trailing zeros as the notices do.
            std::snprintf(partial, sizeof partial, "%s %g is ", c.overFine ? "Fine radius" : "Broad radius",
                          std::strtod(typed.substr(0, key + 1).c_str(), nullptr));
            // The last key is left out, because the number is then complete and a notice on it is
            // the one expected.
            if (key + 1 < typed.size()) {
                EXPECT_FALSE(typing.HasPrefix(partial)) << typing.Dump();
            }
            Occlusion();
        }
        // Enter ends the edit, and the notice is looked for only in the frame drawn after that and
        // after the pointer has left.
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[Gui::kEnterKey] = true;
        Occlusion();
        io.KeysDown[Gui::kEnterKey] = false;
        Occlusion();
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
        const window_test::Frame frame = Occlusion();
        // Compares what the runtime holds, not the slider text, so rounding to two decimals cannot
        // hide a difference.
        EXPECT_FLOAT_EQ(Current().Effects.AO.Radius, c.broadAfter);
        EXPECT_FLOAT_EQ(Current().Effects.AO.DetailRadius, c.fineAfter);
        if (*c.line == '\0') {
            EXPECT_FALSE(frame.HasPrefix("Broad radius ") || frame.HasPrefix("Fine radius ")) << frame.Dump();
        } else {
            EXPECT_TRUE(frame.Has(c.line)) << frame.Dump();
        }
    }
}

TEST_F(LightingPages, WithoutTheModuleTheMxaoPageDrawsNothing) {
    EffectsSettings effects;
    // Starts as true, so the result must come from the call.
    bool changed = true;
    const window_test::Frame frame = gui.Draw([&] { changed = panel.DrawMxaoSettings(effects); });
    EXPECT_FALSE(changed);
    // Not even an error line is drawn here, in contrast to an invalid description, which draws
    // exactly one.
    EXPECT_TRUE(frame.lines.empty()) << frame.Dump();
    EXPECT_TRUE(gui.Draw([&] { panel.DrawMxaoCredits(); }).lines.empty());
}

// Feeds the page a description from a test double in place of the module's. The description is
// handed over by pointer on every frame, so a test can alter it between frames and see the next
// one follow. Settings and credits are drawn together, so a frame's lines hold both.
class MxaoPage : public ::testing::Test {
protected:
    window_test::Frame Frame() { return gui.Draw(draw); }

    MxaoSettingsDescription description = immerse_double::SettingsDescription();
    EffectsSettings effects;
    int changes = 0;
    Gui gui;
    std::function<void()> draw = [this] {
        if (DrawMxaoSettingsFrom(&description, effects)) ++changes;
        DrawMxaoCreditsFrom(&description);
    };
};

TEST_F(MxaoPage, ControlsComeFromTheDescriptionAndEditTheirFields) {
    const window_test::Frame frame = Frame();
    // These labels are the double's own, so finding them shows that the page takes its text from
    // the description.
    for (const char* label : {"Double quality", "Double shading rate", "Double method", "Double normals",
                              "Double grow radius", "Double world radius", "Double strength", "Double filter",
                              "Double temporal", "Double temporal note", "Double fade", "Double debug view",
                              "Double credits", "Double first paragraph", "Double second paragraph"}) {
        EXPECT_TRUE(frame.Has(label)) << label << "\n" << frame.Dump();
    }
    // The page shows one radius slider at a time; this one replaces the world radius once the
    // checkbox below is set.
    EXPECT_FALSE(frame.Has("Double screen radius"));
    gui.ClickText(draw, "Double medium");
    gui.ClickText(draw, "Double high");
    // Picking "Double high" stores the number 2, not the text.
    EXPECT_EQ(effects.AO.Mxao.Quality, 2);
    gui.ClickText(draw, "Double bitmask");
    gui.ClickText(draw, "Double solid angle");
    EXPECT_EQ(effects.AO.Mxao.Method, MxaoMethod::SolidAngle);
    // Four clicks but two changes: opening a list reports nothing, only picking an item does.
    EXPECT_EQ(changes, 2);

    // The checkbox swaps the radius slider, the fade node swaps its fields.
    gui.ClickText(draw, "Double grow radius");
    EXPECT_TRUE(effects.AO.Mxao.IncreaseRadiusWithDistance);
    const window_test::Frame grown = Frame();
    EXPECT_TRUE(grown.Has("Double screen radius"));
    EXPECT_FALSE(grown.Has("Double world radius"));
    // The fade fields are behind a node that has to be opened before they are drawn.
    gui.ClickText(draw, "Double fade");
    EXPECT_TRUE(Frame().Has("Double fade start"));
    gui.ClickText(draw, "Double original fade");
    EXPECT_TRUE(effects.AO.Mxao.OriginalFade);
    const window_test::Frame original = Frame();
    EXPECT_TRUE(original.Has("Double fade distance"));
    // The original fade works with a distance, so the start field has to disappear along with the
    // switch.
    EXPECT_FALSE(original.Has("Double fade start"));
    gui.ClickText(draw, "Double temporal");
    EXPECT_TRUE(Frame().Has("Double temporal on"));
}

TEST_F(MxaoPage, AnInvalidDescriptionDrawsOneLine) {
    // Typed null pointer for the row that removes the choices; that lambda captures it by
    // reference.
    const char* const* noChoices = nullptr;
    struct Case {
        const char* what;
        std::function<void(MxaoSettingsDescription&)> spoil;
    };
    // Each row spoils a single field of an otherwise valid description, and that alone must make
    // the page refuse the whole of it rather than draw the valid rest.
    for (const Case& c : std::initializer_list<Case>{
             {"null label", [](MxaoSettingsDescription& d) { d.method.label = nullptr; }},
             {"negative count", [](MxaoSettingsDescription& d) { d.quality.choiceCount = -1; }},
             {"count past 255", [](MxaoSettingsDescription& d) { d.debugView.choiceCount = 256; }},
             {"null choices", [&](MxaoSettingsDescription& d) { d.normals.choices = noChoices; }},
             {"reversed range", [](MxaoSettingsDescription& d) { d.strength.min = 5.0f; }},
             {"infinite range", [](MxaoSettingsDescription& d) { d.fadeEnd.max = 1.0f / 0.0f; }},
             {"null format", [](MxaoSettingsDescription& d) { d.radius.format = nullptr; }},
             {"string conversion", [](MxaoSettingsDescription& d) { d.strength.format = "%s"; }},
             {"two conversions", [](MxaoSettingsDescription& d) { d.fadeStart.format = "%.1f to %.1f"; }},
             {"length modifier", [](MxaoSettingsDescription& d) { d.screenRadius.format = "%Lf"; }},
             {"dangling percent", [](MxaoSettingsDescription& d) { d.fadeDistance.format = "%.2f %"; }},
             {"filter past 255", [](MxaoSettingsDescription& d) { d.filterMax = 300; }},
             {"null credits", [](MxaoSettingsDescription& d) { d.creditsSecond = nullptr; }}}) {
        // Starts over from a valid description; otherwise the damage of earlier rows would remain
        // and a later row would pass without its own check working.
        description = immerse_double::SettingsDescription();
        c.spoil(description);
        const window_test::Frame frame = Frame();
        // The credits are drawn from the same description, so a single line also means that they
        // stay silent. Fatal, because the next check reads the first line.
        ASSERT_EQ(frame.lines.size(), 1u) << c.what << "\n" << frame.Dump();
        EXPECT_EQ(frame.lines[0].text, "the MXAO module's settings description is invalid") << c.what;
    }
    // Flags, width, precision, plain text and %% are accepted, with one floating-point conversion
    // at most; "Off" has none. A slider format is used printf-style with one number, so a string
    // conversion or a second number would read an argument that was not passed.
    for (const char* format : {"%.2f", "%+08.3e units", "100%% at %g", "Off", "%-5.1F%%"}) {
        EXPECT_TRUE(MxaoSliderFormatValid(format)) << format;
    }
    // Null tooltips are allowed.
    description = immerse_double::SettingsDescription();
    // Unlike labels, formats and credits, tooltips are optional, so the page must still draw in
    // full.
    description.quality.tooltip = nullptr;
    description.originalFadeTooltip = nullptr;
    EXPECT_TRUE(Frame().Has("Double quality"));
}

}  // namespace
}  // namespace Fast::Tavro
