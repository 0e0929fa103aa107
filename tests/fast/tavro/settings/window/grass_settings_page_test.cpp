// The grass panel inside the settings window: what a drag applies and when it is stored.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "vorn/frontend/Frontend.h"
#include "window_frames.h"

namespace Fast::Tavro {
namespace {

// Keeps every stored graphics block, so a test can count the saves and read the last one. Loading
// reports false, so no stored settings are supplied, and the other stores simply succeed.
class CountingPort final : public GraphicsSettingsPersistencePort {
public:
    bool LoadRoot(nlohmann::json&) override { return false; }
    bool StoreGraphics(const nlohmann::json& block) override {
        graphics.push_back(block);
        return true;
    }
    bool StoreGraphicsPresets(const nlohmann::json&) override { return true; }
    bool StoreGraphicsBackup(const std::string&, const nlohmann::json&) override { return true; }

    std::vector<nlohmann::json> graphics;
};

TEST(GrassSettingsPage, ADraggedSliderAppliesEveryFrameAndIsStoredOnceAfterRelease) {
    const auto port = std::make_shared<CountingPort>();
    GraphicsSettingsPersistencePortSlot slot;
    slot.Install(port);
    // The test never moves this clock forward, so the store it waits for comes from the release
    // and not from time passing.
    TestRuntime::ManualClock clock;
    GraphicsSettingsRuntime runtime(TestRuntime::Lookup({}), clock.Function(), slot);
    GraphicsSettingsPanel panel(runtime);
    window_test::Gui gui(ImVec2(1600, 2400));
    const std::function<void()> draw = [&] { panel.Draw(); };
    SondrelFrontend::RequestedSettingsPage = 9;
    gui.Draw(draw);
    gui.Draw(draw);
    gui.ClickText(draw, "Wind");
    // Opening the page may have stored something already; only what is added to this count belongs
    // to the drag.
    const std::size_t storedBefore = port->graphics.size();

    const window_test::TextLine label = gui.Draw(draw).Get("Turbulence");
    const float y = label.pos.y + 3;
    // The label stands to the right of its slider, so 600 pixels to the left is on the slider
    // itself. Four steps of 60 then move the pointer 240 pixels.
    float x = label.pos.x - 600;
    Vorn::ImGuiCompat::AddMousePosEvent(x, y);
    gui.Draw(draw);
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
    gui.Draw(draw);
    std::vector<float> applied{runtime.Snapshot().Grass.Wind.Turbulence};
    for (int step = 0; step < 4; ++step) {
        x += 60;
        Vorn::ImGuiCompat::AddMousePosEvent(x, y);
        gui.Draw(draw);
        applied.push_back(runtime.Snapshot().Grass.Wind.Turbulence);
    }
    EXPECT_EQ(port->graphics.size(), storedBefore);  // nothing stored while held
    for (std::size_t i = 1; i < applied.size(); ++i) EXPECT_GT(applied[i], applied[i - 1]) << i;

    Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
    gui.Draw(draw);
    // Further frames would bring out a second store, which the exact count below rejects.
    gui.Draw(draw);
    gui.Draw(draw);
    // No fixture clears this global here, so it is done before the ASSERT, which could leave the
    // test early.
    SondrelFrontend::RequestedSettingsPage = -1;
    ASSERT_EQ(port->graphics.size(), storedBefore + 1);
    EXPECT_FLOAT_EQ(runtime.Snapshot().Grass.Wind.Turbulence, applied.back());
    EXPECT_FLOAT_EQ(port->graphics.back()["Grass"]["Wind"]["Turbulence"].get<float>(), applied.back())
        << port->graphics.back()["Grass"].dump();
}

}  // namespace
}  // namespace Fast::Tavro
