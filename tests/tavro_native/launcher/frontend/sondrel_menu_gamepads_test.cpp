/*
 * Checks which game controllers the menus listen to, by holding a button on a virtual controller
 * and asking the GUI whether it sees the key. UpdateMenuGamepads chooses the controllers from the
 * application context and its control deck, and the next GUI frame reads them. Without a context
 * or deck the GUI keeps its own choice.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include "VirtualGamepad.h"
#include "tavro_native/launcher/frontend/sondrel_frontend.h"
#include "vorn/Context.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/gui/ImGuiCompat.h"
#include "vorn_test_support.h"

namespace {

using Vorn::ImGuiCompat::IsKeyDown;
using Vorn::ImGuiCompat::NamedKey;

class MenuGamepadsTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        SondrelFrontend::InstallFrontend();
        ImGui::CreateContext();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ASSERT_TRUE(pad_.Attached()) << SDL_GetError();
        // The button stays down for the whole test, so a change in the key state can come only
        // from which controllers are read. SDL's B is the right face button.
        pad_.SetButton(SDL_CONTROLLER_BUTTON_B, true);
    }
    void TearDown() override {
        // The GUI layer shuts down while the ImGui context still exists, and the base class cleans
        // up last.
        Vorn::ImGuiCompat::Shutdown();
        ImGui::DestroyContext();
        SondrelFrontend::InstallFrontendHooks({});
        AppDirectoryTest::TearDown();
    }
    bool RightFaceDownAfterUpdate() {
        // The update has to come first, as NewFrame samples the controllers chosen by then.
        SondrelFrontend::UpdateMenuGamepads();
        Vorn::ImGuiCompat::NewFrame();
        return IsKeyDown(NamedKey::GamepadFaceRight);
    }

    vorn_test::VirtualGamepad pad_;
};

TEST_F(MenuGamepadsTest, WithoutAContextOrDeckNothingChanges) {
    EXPECT_TRUE(RightFaceDownAfterUpdate()) << "the first attached controller, as before";
    Vorn::Context::CreateUninitializedInstance("Gamepads", "gp", "settings.json");
    EXPECT_TRUE(RightFaceDownAfterUpdate()) << "a context without a control deck";
}

TEST_F(MenuGamepadsTest, PortZeroOfTheDeckIsHandedOverInManualMode) {
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Gamepads", "gp", "settings.json");
    ASSERT_TRUE(context->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>()));
    // The update refreshes the manager, which finds the controller and shows it to port 0.
    EXPECT_TRUE(RightFaceDownAfterUpdate());
    // A controller port 0 ignores is not handed over.
    const auto manager = context->GetControlDeck()->GetConnectedPhysicalDeviceManager();
    // Ports ignore a controller by its instance id, not by its device index, hence the conversion.
    // The button is still held, so the false below shows that an empty port 0 does not fall back
    // to the first attached controller.
    manager->IgnoreInstanceIdForPort(0, SDL_JoystickGetDeviceInstanceID(pad_.Device()));
    EXPECT_FALSE(RightFaceDownAfterUpdate());
}

}  // namespace
