// The environment editor in a headless ImGui context over a runtime with temporary profile folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "panel_frames.h"
#include "tavro_native/scene/panels/placed_light_names.h"
#include "tavro_native/scene/panels/scene_environment_panel.h"
#include "tavro_native/scene/scene_environment_validation.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;
using panel_test::Frame;

constexpr std::uint16_t kScene = 0x52;

bool Contains(const Frame& frame, const std::string& text) {
    for (const panel_test::TextLine& line : frame.page) {
        if (line.text.find(text) != std::string::npos) return true;
    }
    return false;
}

// Also in the windows of the page's children (the light list) and popups.
bool AnywhereHas(const Frame& frame, const std::string& text) { return frame.Has(text) || frame.PopupHas(text); }

SceneEnvironmentTime Time(std::uint8_t mode) {
    SceneEnvironmentTime time;
    time.mode = mode;
    time.sceneInstance = 0x08100000;
    return time;
}

PlacedLight Light(std::uint32_t id, std::string name) {
    PlacedLight light;
    light.id = id;
    light.name = std::move(name);
    return light;
}

class SceneEnvironmentPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fast::Tavro::GraphicsSettingsRuntime::Instance().SetCapability(
            Fast::Tavro::GraphicsCapability::SurfaceLighting, true, "");
        runtime_ = std::make_shared<SceneEnvironmentRuntime>(dir_.Path() / "environments", nullptr, fs::path());
        panel_ = CreateSceneEnvironmentPanel(runtime_);
    }
    void Observe(std::uint8_t mode, bool placed = true) {
        std::optional<ScenePlayerPlacement> placement;
        if (placed) placement = ScenePlayerPlacement{{10.0f, 20.0f, 30.0f}, 45.0f};
        runtime_->ObserveScene(kScene, Time(mode), placement);
    }
    // An enabled profile, so that every control can be used.
    void Enable(std::vector<PlacedLight> lights = {}) {
        SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
        profile.enabled = true;
        profile.placedLights = std::move(lights);
        ASSERT_TRUE(runtime_->Preview(profile, std::nullopt));
    }
    Frame ClickButton(const std::string& label) {
        const Frame frame = gui_.Draw(*panel_);
        const panel_test::TextLine* line = frame.Find(label);
        EXPECT_NE(line, nullptr) << label;
        if (line == nullptr) return frame;
        return gui_.ClickText(*panel_, *line);
    }

    tavro_test::TempDir dir_;
    panel_test::Gui gui_;
    std::shared_ptr<SceneEnvironmentRuntime> runtime_;
    std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> panel_;
};

TEST_F(SceneEnvironmentPanelTest, LabelGroupAndTheSceneLessPage) {
    EXPECT_STREQ(panel_->Label(), "Scene lights");
    EXPECT_STREQ(panel_->Group(), "Lighting");
    const Frame frame = gui_.Draw(*panel_);
    EXPECT_TRUE(Contains(frame, "No native gameplay scene is available."));
    EXPECT_FALSE(Contains(frame, "Native scene:"));
}

// Another page of the window: the panel is not drawn while it shows.
class OtherPage final : public Fast::Tavro::GraphicsSettingsPanelTab {
public:
    const char* Label() const override { return "Other"; }
    void Draw() override {}
};

// A state load drops the scene, and the title's next frame shows it again. However many times the
// display refreshes between (a fast display draws a hundred times or more), the panel shows the scene
// as it was, line for line, and a press then finds no scene and changes nothing. A scene that stays
// away over the title's frames is said to be gone, and a panel shown again after the scene went while
// another page was up does not show it.
TEST_F(SceneEnvironmentPanelTest, ADroppedSceneShowsAsItWasUntilTheTitleShowsOneAgain) {
    const auto drop = [this] { runtime_->ObserveScene(std::nullopt, SceneEnvironmentTime{}, std::nullopt); };
    const auto lines = [](const Frame& frame) {
        std::vector<std::pair<std::string, float>> texts;
        for (const panel_test::TextLine& line : frame.page) texts.emplace_back(line.text, line.pos.y);
        return texts;
    };
    for (const std::uint8_t mode : {0, 1}) {
        SCOPED_TRACE("time mode " + std::to_string(mode));
        Observe(mode);
        Enable({Light(1, "Lamp")});
        gui_.Draw(*panel_);
        const Frame before = gui_.Draw(*panel_);
        ASSERT_TRUE(before.Has("Native scene: 0x0052 (all rooms)"));

        drop();
        // A display at 240 Hz.
        ImGui::GetIO().DeltaTime = 1.0f / 240.0f;
        for (int draw = 0; draw < 100; ++draw) {
            const Frame held = gui_.Draw(*panel_);
            ASSERT_EQ(lines(held), lines(before)) << "draw " << draw << " after the load";
        }
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ClickButton("Add light at Jorv");
        EXPECT_FALSE(runtime_->Snapshot().sceneId);
        EXPECT_TRUE(gui_.Draw(*panel_).Has("1 / 16"));
        // The title's first frames after the load may come before its scene does.
        for (int frame = 0; frame < 2; ++frame) {
            drop();
            EXPECT_EQ(lines(gui_.Draw(*panel_)), lines(before)) << "title frame " << frame;
        }
        // Then the scene again, from the runtime: the load dropped the unsaved light.
        Observe(mode);
        const Frame shown = gui_.Draw(*panel_);
        EXPECT_TRUE(shown.Has("Native scene: 0x0052 (all rooms)"));
        EXPECT_TRUE(shown.Has("0 / 16"));

        drop();
        bool gone = false;
        for (int frame = 0; frame < 100 && !gone; ++frame) {
            drop();
            gone = Contains(gui_.Draw(*panel_), "No native gameplay scene is available.");
        }
        EXPECT_TRUE(gone) << "a scene that stays away is still shown";
        for (int draw = 0; draw < 3; ++draw) EXPECT_FALSE(Contains(gui_.Draw(*panel_), "Native scene:"));

        // Another page is up when the scene goes; the panel shown again right after says it is gone.
        Observe(mode);
        EXPECT_TRUE(gui_.Draw(*panel_).Has("Native scene: 0x0052 (all rooms)"));
        OtherPage other;
        gui_.Draw(other);
        drop();
        gui_.Draw(other);
        const Frame reopened = gui_.Draw(*panel_);
        EXPECT_TRUE(Contains(reopened, "No native gameplay scene is available."));
        EXPECT_FALSE(Contains(reopened, "Native scene:"));
    }
}

// The session observes once per PICA drain pass: up to 64 times in a refresh while the title draws,
// and not at all once it stops. Either way the hold after a load lasts as long in time: the scene
// stays on the page over the next refreshes however many passes they run, the page says it is gone
// once the title has shown no scene for over a second, and a page opened after that shows none.
TEST_F(SceneEnvironmentPanelTest, TheHoldAfterALoadLastsByTimeWhateverTheTitleObserves) {
    struct Case {
        const char* name;
        int passesPerRefresh;
    };
    for (const Case& c : {Case{"64 drain passes a refresh", 64}, Case{"the title stops drawing", 0}}) {
        SCOPED_TRACE(c.name);
        Observe(0);
        gui_.Draw(*panel_);
        ASSERT_TRUE(gui_.Draw(*panel_).Has("Native scene: 0x0052 (all rooms)"));
        // The load observes once.
        runtime_->ObserveScene(std::nullopt, SceneEnvironmentTime{}, std::nullopt);
        // Refreshes at 60 Hz, each after its drain passes.
        const auto refresh = [&] {
            for (int pass = 0; pass < c.passesPerRefresh; ++pass) {
                runtime_->ObserveScene(std::nullopt, SceneEnvironmentTime{}, std::nullopt);
            }
            return gui_.Draw(*panel_);
        };
        for (int frame = 0; frame < 6; ++frame) {
            EXPECT_TRUE(refresh().Has("Native scene: 0x0052 (all rooms)")) << "refresh " << frame << " after the load";
        }
        bool gone = false;
        int refreshes = 6;
        for (; refreshes < 120 && !gone; ++refreshes) gone = Contains(refresh(), "No native gameplay scene is available.");
        EXPECT_TRUE(gone) << "the dropped scene is still shown two seconds after the load";
        EXPECT_GE(refreshes, 60) << "the hold ended before a second";
        EXPECT_FALSE(Contains(refresh(), "Native scene:"));
        OtherPage other;
        gui_.Draw(other);
        const Frame reopened = gui_.Draw(*panel_);
        EXPECT_TRUE(Contains(reopened, "No native gameplay scene is available."));
        EXPECT_FALSE(Contains(reopened, "Native scene:"));
    }
}

TEST_F(SceneEnvironmentPanelTest, AddingALightAndSavingReachTheRuntimeAndTheDisk) {
    Observe(0);
    Enable();
    Frame frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("Native scene: 0x0052 (all rooms)"));
    EXPECT_TRUE(frame.Has("Group: Unknown (no group standard)"));
    EXPECT_TRUE(frame.Has("Day source: Base"));
    EXPECT_FALSE(Contains(frame, "Night source"));  // fixed lighting: no night
    EXPECT_TRUE(Contains(frame, "Fixed scene lighting"));
    EXPECT_TRUE(frame.Has("0 / 16"));

    ClickButton("Add light at Jorv");
    SceneEnvironmentSnapshot snapshot = runtime_->Snapshot();
    ASSERT_EQ(snapshot.profile.placedLights.size(), 1u);
    const PlacedLight& light = snapshot.profile.placedLights[0];
    EXPECT_EQ(light.id, 1u);
    EXPECT_EQ(light.name, "Light 1");
    EXPECT_EQ(light.type, PlacedLightType::Point);
    EXPECT_EQ(light.position, (std::array<float, 3>{10.0f, 70.0f, 30.0f}));
    EXPECT_EQ(light.rotation, (std::array<float, 3>{45.0f, -30.0f, 0.0f}));
    EXPECT_TRUE(snapshot.dirty);
    frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("1 / 16"));
    EXPECT_TRUE(AnywhereHas(frame, "Light 1 (Point)"));
    EXPECT_TRUE(Contains(frame, "Unsaved changes in this tab."));

    const fs::path file = dir_.Path() / "environments" / "scene-0052.environment.json";
    EXPECT_FALSE(fs::exists(file));
    ClickButton("Save profile");
    EXPECT_TRUE(fs::exists(file));
    snapshot = runtime_->Snapshot();
    EXPECT_FALSE(snapshot.dirty);
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::SceneOwn);
    EXPECT_TRUE(Contains(gui_.Draw(*panel_), "Scene profile saved."));
}

// A state load keeps the unsaved edits of the same scene; one of another scene says what it dropped.
TEST_F(SceneEnvironmentPanelTest, AStateLoadSaysWhenItDroppedUnsavedEdits) {
    Observe(0);
    Enable();
    SceneEnvironmentProfile edited = runtime_->Snapshot().profile;
    edited.preserveSceneBrightness = !edited.preserveSceneBrightness;
    ASSERT_TRUE(runtime_->Preview(edited, std::nullopt));
    runtime_->ObserveStateLoad();
    Observe(0);
    Frame frame = gui_.Draw(*panel_);
    EXPECT_TRUE(Contains(frame, "Unsaved changes in this tab."));
    EXPECT_FALSE(Contains(frame, "were dropped"));

    runtime_->ObserveStateLoad();
    runtime_->ObserveScene(kScene + 1, Time(0), std::nullopt);
    frame = gui_.Draw(*panel_);
    EXPECT_TRUE(Contains(frame, "The state loaded is in another scene: the unsaved edits of scene 82 were dropped."));
    EXPECT_FALSE(Contains(frame, "Unsaved changes in this tab."));
}

TEST_F(SceneEnvironmentPanelTest, SixteenLightsDisableAddAndDuplicate) {
    Observe(0);
    std::vector<PlacedLight> lights;
    for (std::uint32_t id = 1; id <= 16; ++id) lights.push_back(Light(id, "L" + std::to_string(id)));
    Enable(lights);
    EXPECT_TRUE(gui_.Draw(*panel_).Has("16 / 16"));
    ClickButton("Add light at Jorv");
    ClickButton("Duplicate light");
    EXPECT_EQ(runtime_->Snapshot().profile.placedLights.size(), 16u);
    EXPECT_EQ(runtime_->Snapshot().error, "");  // not even tried: a 17th light would be refused with a message

    // One fewer: Duplicate copies the selected (first) light under the next id.
    lights.pop_back();
    Enable(lights);
    ClickButton("Duplicate light");
    const auto& after = runtime_->Snapshot().profile.placedLights;
    ASSERT_EQ(after.size(), 16u);
    EXPECT_EQ(after.back().id, 16u);
    EXPECT_EQ(after.back().name, "L1 copy");
}

TEST_F(SceneEnvironmentPanelTest, DuplicateCutsTheNameAndDeleteFallsBackToTheFirstLight) {
    Observe(0);
    Enable({Light(4, std::string(64, 'n')), Light(9, "Second")});
    ClickButton("Duplicate light");
    auto lights = runtime_->Snapshot().profile.placedLights;
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[2].id, 10u);
    EXPECT_EQ(lights[2].name, std::string(64, 'n'));

    ClickButton("Delete light");  // the copy was selected
    ASSERT_EQ(runtime_->Snapshot().profile.placedLights.size(), 2u);
    const Frame frame = gui_.Draw(*panel_);
    ClickButton("Delete light");  // now the first light
    lights = runtime_->Snapshot().profile.placedLights;
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].name, "Second");
}

TEST_F(SceneEnvironmentPanelTest, TheStatusLineShowsARefusedStaleEdit) {
    Observe(1);
    const std::uint64_t stale = runtime_->Snapshot().revision;
    runtime_->ObserveScene(0x53, Time(1), std::nullopt);
    EXPECT_FALSE(runtime_->Preview(BaseSceneEnvironmentProfile(), stale));
    const Frame frame = gui_.Draw(*panel_);
    EXPECT_TRUE(Contains(frame, "Environment error: The editor selection changed"));
    EXPECT_TRUE(frame.Has("Night source: Day result"));
    EXPECT_TRUE(Contains(frame, "Day applies at all times until a night profile is created."));
    EXPECT_TRUE(frame.Has("Applied: day 100% / night 0%"));
}

TEST_F(SceneEnvironmentPanelTest, CreatingTheNightProfileSelectsTheNightTab) {
    Observe(1);
    ClickButton("Create night (from day)");
    EXPECT_EQ(runtime_->Snapshot().tab, 1);
    EXPECT_TRUE(fs::exists(dir_.Path() / "environments" / "scene-0052.night.environment.json"));
    gui_.Draw(*panel_);
    const Frame frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("Save night"));
    EXPECT_TRUE(frame.Has("Night source: Scene's own"));
    EXPECT_EQ(runtime_->Snapshot().tab, 1);
}

// An edited profile's tab shows its whole name beside the unsaved mark.
TEST_F(SceneEnvironmentPanelTest, AnEditedProfilesTabKeepsItsWholeName) {
    Observe(1);
    gui_.Draw(*panel_);
    EXPECT_TRUE(gui_.Draw(*panel_).Has("Day")) << "the tab's label";
    ClickButton("Use scene environment");
    ASSERT_TRUE(runtime_->Snapshot().dayDirty);
    gui_.Draw(*panel_);
    const Frame edited = gui_.Draw(*panel_);
    EXPECT_TRUE(edited.Has("Day *"));
    for (const panel_test::TextLine& line : edited.page) {
        EXPECT_FALSE(line.text.starts_with("D") && line.text.size() < 3) << "a cut tab label: " << line.text;
    }
}

TEST_F(SceneEnvironmentPanelTest, AGroupConfirmationGoesStaleWhenTheSelectionChanges) {
    SceneEnvironmentTime time = Time(1);
    time.group = 0;
    runtime_->ObserveScene(kScene, time, std::nullopt);
    Frame frame = ClickButton("Save as group standard");
    frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.PopupHas("Group: Indoor; slot: Day"));
    EXPECT_FALSE(frame.PopupHas("The scene or profile changed. Cancel and reopen this action."));

    ASSERT_TRUE(runtime_->Reload());  // a reload in between disables the action
    frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.PopupHas("The scene or profile changed. Cancel and reopen this action."));

    // Reopened, the action writes the standard.
    for (const panel_test::TextLine& line : frame.popups) {
        if (line.text == "Cancel") gui_.ClickText(*panel_, line);
    }
    ClickButton("Save as group standard");
    frame = gui_.Draw(*panel_);
    const fs::path standard = dir_.Path() / "environments" / "group-indoor.environment.json";
    for (const panel_test::TextLine& line : frame.popups) {
        if (line.text == "Save standard") gui_.ClickText(*panel_, line);
    }
    EXPECT_TRUE(fs::exists(standard));
}

TEST_F(SceneEnvironmentPanelTest, FixedLightingHidesTheNightControls) {
    Observe(0);
    Frame frame = gui_.Draw(*panel_);
    EXPECT_FALSE(frame.Has("Preview"));
    EXPECT_FALSE(frame.Has("Create night (from day)"));
    EXPECT_TRUE(frame.Has("Save profile"));

    runtime_->ObserveScene(kScene, Time(1), std::nullopt);
    frame = gui_.Draw(*panel_);
    EXPECT_TRUE(frame.Has("Save day"));
    EXPECT_TRUE(frame.Has("Create night (from day)"));
    EXPECT_EQ(runtime_->Snapshot().tab, 0);
    EXPECT_FALSE(runtime_->SelectTab(true));
}

TEST(PlacedLightNames, NextIdsNeverWrapAndCutsKeepWholeCharacters) {
    const auto ids = [](std::initializer_list<std::uint32_t> values) {
        std::vector<PlacedLight> lights;
        for (const std::uint32_t id : values) lights.push_back(Light(id, ""));
        return NextPlacedLightId(lights);
    };
    EXPECT_EQ(ids({}), 1u);
    EXPECT_EQ(ids({3, 7}), 8u);
    EXPECT_EQ(ids({0xFFFFFFFFu}), 1u);
    EXPECT_EQ(ids({1, 2, 3, 0xFFFFFFFFu}), 4u);
    EXPECT_EQ(ids({2, 0xFFFFFFFFu, 1, 1}), 3u);

    struct Case {
        std::string text;
        std::size_t max;
        std::string cut;
    } cases[] = {{"abc", 64, "abc"},
                 {std::string(63, 'a') + "\xc3\xa9", 64, std::string(63, 'a')},
                 {std::string(62, 'a') + "\xe2\x82\xac", 64, std::string(62, 'a')},
                 {std::string(61, 'a') + "\xe2\x82\xac", 64, std::string(61, 'a') + "\xe2\x82\xac"},
                 {"\xf0\x9f\x94\xa5x", 3, ""}};
    for (const Case& c : cases) EXPECT_EQ(CutAtUtf8Boundary(c.text, c.max), c.cut);
}

}  // namespace
}  // namespace TavroNativeGame
