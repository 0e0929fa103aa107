/*
 * Passes keyboard and mouse events to the controllers plugged into the ports, and tells whether
 * game input is blocked for each kind of device. The constructor here adds no ports, so a derived
 * class has to fill mPorts before Init or the event methods can reach a controller. Init then
 * reloads saved mappings, or gives the first port defaults when it has none. The blocking queries
 * combine the blocker ids held here with ImGui's state and the GUI, which is looked up through the
 * Context on each call.
 */
#include "vorn/controller/controldeck/ControlDeck.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <utility>

#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldeck/ControlPort.h"
#include "vorn/controller/controldevice/controller/Controller.h"
#include "vorn/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"
#include "vorn/controller/physicaldevice/GlobalSDLDeviceSettings.h"
#include "vorn/window/Window.h"
#include "vorn/window/gui/Gui.h"

namespace Vorn {

namespace {

// Null when the context, the window or its GUI is missing, so callers have to test the result.
std::shared_ptr<Gui> CurrentGui() {
    Context* context = Context::GetRawInstance();
    const std::shared_ptr<Window> window = context ? context->GetWindow() : nullptr;
    return window ? window->GetGui() : nullptr;
}

std::shared_ptr<ConsoleVariable> CurrentVariables() {
    Context* context = Context::GetRawInstance();
    return context ? context->GetConsoleVariables() : nullptr;
}

// Every record and list the controllers save would rewrite the file: the whole start writes it once.
class SavesHeld {
public:
    SavesHeld() : mVariables(CurrentVariables()) {
        if (mVariables) mVariables->HoldSaves();
    }
    ~SavesHeld() {
        if (mVariables) mVariables->ReleaseSaves();
    }
    // A copy would release the saves a second time for a single hold.
    SavesHeld(const SavesHeld&) = delete;
    SavesHeld& operator=(const SavesHeld&) = delete;

private:
    // Kept from construction so the release reaches the very object that was held; when null,
    // neither call is made.
    std::shared_ptr<ConsoleVariable> mVariables;
};

ImGuiID MainGameWindowId() {
    const std::shared_ptr<Gui> gui = CurrentGui();
    return gui ? gui->GetMainGameWindowID() : 0;
}

}  // namespace

// A null defaultMappings is replaced by a plain ControllerDefaultMappings, so the member starts
// out non-null.
ControlDeck::ControlDeck(std::vector<uint32_t> additionalBitmasks,
                         std::shared_ptr<ControllerDefaultMappings> defaultMappings,
                         std::unordered_map<uint32_t, std::string> buttonNames)
    : mConnectedPhysicalDeviceManager(std::make_shared<ConnectedPhysicalDeviceManager>()),
      mGlobalSDLDeviceSettings(std::make_shared<GlobalSDLDeviceSettings>()),
      mControllerDefaultMappings(defaultMappings ? std::move(defaultMappings)
                                                 : std::make_shared<ControllerDefaultMappings>()),
      mButtonNames(std::move(buttonNames)) {
    (void)additionalBitmasks;
}

ControlDeck::~ControlDeck() { SPDLOG_TRACE("destruct control deck"); }

void ControlDeck::Init(uint8_t* controllerBits) {
    // Declared first so that it outlives each return below and the saves made by
    // AddDefaultMappings fall inside the hold.
    const SavesHeld held;
    // Only the pointer is kept, so the byte stays the caller's. Bit 0 is set and the others are
    // left alone: 4 becomes 5.
    mControllerBits = controllerBits;
    if (mControllerBits != nullptr) *mControllerBits |= 1;
    for (const auto& port : mPorts) {
        const auto controller = port->GetConnectedController();
        if (controller && controller->HasConfig()) controller->ReloadAllMappingsFromConfig();
    }
    const auto first = GetControllerByPort(0);
    // AddDefaultMappings sets the mark that HasConfig reads, so once it is saved, later starts
    // reload the mappings instead of adding defaults again.
    if (!first || first->HasConfig()) return;
    first->AddDefaultMappings(PhysicalDeviceType::Keyboard);
    first->AddDefaultMappings(PhysicalDeviceType::Mouse);
    first->AddDefaultMappings(PhysicalDeviceType::SDLGamepad);
}

bool ControlDeck::ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode) {
    bool result = false;
    for (const auto& port : mPorts) {
        const auto controller = port->GetConnectedController();
        // The call stands left of the ||, so a controller still gets the event after an earlier
        // one has returned true.
        if (controller) result = controller->ProcessKeyboardEvent(eventType, scancode) || result;
    }
    return result;
}

bool ControlDeck::ProcessMouseButtonEvent(bool isPressed, MouseBtn button) {
    bool result = false;
    for (const auto& port : mPorts) {
        const auto controller = port->GetConnectedController();
        if (controller) result = controller->ProcessMouseButtonEvent(isPressed, button) || result;
    }
    return result;
}

// Null for an index past the last port, and also for a port whose device is absent or not a
// Controller.
std::shared_ptr<Controller> ControlDeck::GetControllerByPort(uint8_t port) {
    if (port >= mPorts.size()) return nullptr;
    return mPorts[port]->GetConnectedController();
}

bool ControlDeck::AllGameInputBlocked() { return !mGameInputBlockers.empty(); }

bool ControlDeck::GamepadGameInputBlocked() {
    if (AllGameInputBlocked()) return true;
    const std::shared_ptr<Gui> gui = CurrentGui();
    if (gui && gui->GetMenuOrMenubarVisible()) {
        const std::shared_ptr<ConsoleVariable> variables = CurrentVariables();
        // An open menu alone does not block the gamepad; .ControlNav has to be nonzero as well.
        return variables && variables->GetInteger(".ControlNav", 0) != 0;
    }
    return false;
}

bool ControlDeck::KeyboardGameInputBlocked() {
    if (AllGameInputBlocked()) return true;
    const ImGuiContext* imgui = GImGui;
    // Without an ImGui context no widget can hold the keyboard, so the game gets it; the mouse
    // query answers the opposite way.
    if (imgui == nullptr) return false;
    // An active item in another window, such as a text field being typed in, keeps its keys from
    // the game. An open modal does so even with no item active.
    if (imgui->ActiveIdWindow != nullptr && imgui->ActiveIdWindow->ID != MainGameWindowId()) return true;
    return ImGui::GetTopMostPopupModal() != nullptr;
}

bool ControlDeck::MouseGameInputBlocked() {
    const ImGuiContext* imgui = GImGui;
    // With no window under the pointer there is no game window to receive the click, so this
    // counts as blocked.
    if (imgui == nullptr || imgui->HoveredWindow == nullptr) return true;
    if (AllGameInputBlocked()) return true;
    return imgui->HoveredWindow->ID != MainGameWindowId();
}

// Blockers are a set of ids, not a count: after blocking 3, 3 and 5, unblocking 3 once leaves only
// 5, and input stays blocked until 5 is gone too.
void ControlDeck::BlockGameInput(int32_t blockerId) { mGameInputBlockers[blockerId] = true; }

void ControlDeck::UnblockGameInput(int32_t blockerId) { mGameInputBlockers.erase(blockerId); }

std::shared_ptr<ConnectedPhysicalDeviceManager> ControlDeck::GetConnectedPhysicalDeviceManager() {
    return mConnectedPhysicalDeviceManager;
}

std::shared_ptr<GlobalSDLDeviceSettings> ControlDeck::GetGlobalSDLDeviceSettings() { return mGlobalSDLDeviceSettings; }

std::shared_ptr<ControllerDefaultMappings> ControlDeck::GetControllerDefaultMappings() {
    return mControllerDefaultMappings;
}

const std::unordered_map<uint32_t, std::string>& ControlDeck::GetAllButtonNames() const { return mButtonNames; }

// A mask without a name gives its decimal text, so an unnamed 0x40 reads "64".
std::string ControlDeck::GetButtonNameForBitmask(uint32_t bitmask) {
    const auto found = mButtonNames.find(bitmask);
    return found != mButtonNames.end() ? found->second : std::to_string(bitmask);
}

}  // namespace Vorn
