#pragma once

// Header-only so the test program's glob needs no extra source.
// A framework context with console variables over a temporary configuration file, a deck whose
// names and default tables the test chooses, a window whose wheel motion the test sets, a headless
// GUI that puts the mouse over the game window or a popup, and virtual SDL controllers on port 0.

#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestWindow.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldeck/ControlDeck.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"
#include "vorn/controller/controldevice/controller/mapping/mousewheel/WheelHandler.h"
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"
#include "vorn_test_support.h"

namespace controller_test {

class TestDeck : public Vorn::ControlDeck {
public:
    TestDeck(std::shared_ptr<Vorn::ControllerDefaultMappings> tables, std::unordered_map<uint32_t, std::string> names)
        : Vorn::ControlDeck({}, std::move(tables), std::move(names)) {}
    void WriteToPad(void*) override {}
};

// Answers the wheel motion the test sets, once, like the renderer window.
class WheelWindow : public vorn_test::TestWindow {
public:
    Vorn::CoordsF GetMouseWheel() override { return std::exchange(wheel, Vorn::CoordsF{0, 0}); }
    Vorn::CoordsF wheel{0, 0};
};

// One virtual game controller; SDL's joystick subsystem must run while it lives.
class VirtualPad {
public:
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = 0x7A11;
        desc.product_id = 0x0135;
        desc.name = "Test Pad";
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        if (device >= 0) instanceId_ = SDL_JoystickGetDeviceInstanceID(device);
    }
    ~VirtualPad() {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instanceId_) SDL_JoystickDetachVirtual(i);
        }
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool Attached() const { return instanceId_ >= 0; }
    SDL_JoystickID InstanceId() const { return instanceId_; }
    // The joystick the device manager opened for this pad.
    SDL_Joystick* Joystick() const { return SDL_JoystickFromInstanceID(instanceId_); }
    void SetButton(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(Joystick(), button, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }
    // Stick axes only: SDL maps a trigger's raw range onto 0..32767.
    void SetAxis(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(Joystick(), axis, value);
        SDL_GameControllerUpdate();
    }

private:
    SDL_JoystickID instanceId_ = -1;
};

class MappingTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        deck_ = std::make_shared<TestDeck>(Tables(), Names());
        ASSERT_TRUE(context->InitControlDeck(deck_));
        window_ = std::make_shared<WheelWindow>();
        ASSERT_TRUE(context->InitWindow(window_));
        variables_ = context->GetConsoleVariables();
        DrainWheel();
    }
    void TearDown() override {
        DrainWheel();
        if (sdlStarted_) {
            deck_->GetConnectedPhysicalDeviceManager()->Shutdown();
            SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        }
        if (ImGui::GetCurrentContext() != nullptr) ImGui::DestroyContext();
        variables_.reset();
        deck_.reset();
        window_.reset();
        AppDirectoryTest::TearDown();
    }

    virtual std::shared_ptr<Vorn::ControllerDefaultMappings> Tables() { return nullptr; }
    virtual std::unordered_map<uint32_t, std::string> Names() { return {{0x8000, "A"}, {0x1, "CRight"}}; }

    // The saved configuration file as python3's json module reads it: the console variables.
    nlohmann::json SavedVariables() {
        if (!std::filesystem::exists(Dir() / "settings.json")) return nlohmann::json::object();
        const std::string script = R"(
import json, sys
doc = json.load(open(sys.argv[1], encoding='utf-8'))
print(json.dumps(doc.get('CVars', {}).get('', {}), sort_keys=True))
)";
        return nlohmann::json::parse(vorn_test::RunPython(script, {(Dir() / "settings.json").string()}));
    }

    // The wheel handler is process-wide: let every buffered motion run out.
    void DrainWheel() {
        for (int i = 0; i < 8; ++i) Wheel(0, 0);
    }
    void Wheel(float x, float y) {
        window_->wheel = {x, y};
        Vorn::WheelHandler::GetInstance()->Update();
    }

    // Starts the device manager with SDL's joystick subsystem kept up around it, so virtual pads
    // can be attached; Refresh opens them on port 0.
    bool StartSDL() {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
        sdlStarted_ = true;
        return deck_->GetConnectedPhysicalDeviceManager()->Initialize("");
    }
    void Refresh() { deck_->GetConnectedPhysicalDeviceManager()->RefreshConnectedSDLGamepads(); }

    // A headless GUI whose next frames put the mouse at a point: the game window fills the display,
    // a popup "Bind" covers (100, 100)-(300, 200) while popupOpen.
    void GuiFrames(ImVec2 mouse, bool popupOpen) {
        if (ImGui::GetCurrentContext() == nullptr) {
            ImGui::CreateContext();
            ImGuiIO& io = ImGui::GetIO();
            io.IniFilename = nullptr;
            io.DeltaTime = 1.0f / 60.0f;
            io.DisplaySize = ImVec2(640, 480);
            unsigned char* pixels = nullptr;
            int width = 0;
            int height = 0;
            io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        }
        // Hovering is decided at the start of a frame from the windows of the one before.
        for (int frame = 0; frame < 3; ++frame) {
            ImGui::GetIO().MousePos = mouse;
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(640, 480));
            ImGui::Begin("Main Game", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav);
            ImGui::End();
            if (popupOpen) {
                if (!ImGui::IsPopupOpen("Bind")) ImGui::OpenPopup("Bind");
                ImGui::SetNextWindowPos(ImVec2(100, 100));
                ImGui::SetNextWindowSize(ImVec2(200, 100));
                if (ImGui::BeginPopup("Bind", ImGuiWindowFlags_NoSavedSettings)) ImGui::EndPopup();
            }
            ImGui::EndFrame();
        }
    }
    // The mouse over the game window: mouse game input is free.
    void MouseOverGame() { GuiFrames(ImVec2(500, 400), false); }
    void MouseOverPopup() { GuiFrames(ImVec2(150, 150), true); }

    std::shared_ptr<TestDeck> deck_;
    std::shared_ptr<WheelWindow> window_;
    std::shared_ptr<Vorn::ConsoleVariable> variables_;
    bool sdlStarted_ = false;
};

}  // namespace controller_test
