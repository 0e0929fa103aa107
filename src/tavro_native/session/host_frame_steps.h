#pragma once

// The decisions of one host frame that need no session: the savestate hotkeys, the settings button,
// when the pacing policy changed, when the framebuffer must begin synchronously, the interpolation
// factor, and the scripted graphics settings steps over the settings operations they are given.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "fast/records/presentation_pacing_policy.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_load_result.h"
#include "fast/tavro/settings/graphics_settings_validation.h"
#include "fast/tavro/settings/opengl_settings_limits.h"
#include "fast/window/window_key_press.h"
#include "tavro_native/input/native_a32_input_frame.h"
#include "tavro_native/savestate/savestate_records.h"

namespace TavroNativeGame {
class GraphicsSettingsSchedule;
class SavestateLibrary;
}

namespace TavroA32Window {

// The window's keyboard scan codes (set 1) of the savestate hotkeys.
inline constexpr int kSaveStateKey = 0x3F;   // F5
inline constexpr int kLoadStateKey = 0x42;   // F8
inline constexpr int kLeftShiftKey = 0x2A;
inline constexpr int kRightShiftKey = 0x36;

// The polled button that opens the settings in the "halvoric" profile (START).
inline constexpr std::uint32_t kSettingsButton = 1u << 3;

inline constexpr std::size_t kUiSubsystemCount = 10;
// The interface's UI subsystems by index.
inline constexpr std::array<std::string_view, kUiSubsystemCount> kUiSubsystemNames = {
    "gameplay_hud", "pause_shell", "items",       "equipment",  "quest_status",
    "map",          "system_menu", "file_select", "name_entry", "touch_controls"};

// The render commands of a host frame, in the order they can be queued.
enum class HostFrameCommand : std::uint8_t {
    ApplyPacingPolicy = 0,
    ObservePresentation,
    WindowFrameStart,
    FramebufferBegin,
    WindowEndFrame,
    ResetPacerDeadline,
    InterfaceSubsystem,
    EndOfFrame,
};

// One command as the frame handed it to the stream.
struct HostFrameCommandRecord {
    HostFrameCommand command = HostFrameCommand::ApplyPacingPolicy;
    bool counted = false;
    bool synchronous = false;  // run with the stream's Run

    friend bool operator==(const HostFrameCommandRecord&, const HostFrameCommandRecord&) = default;
};

// One request a press of F5 (a save) or F8 (a load) since the last frame, in the order they were made;
// either shift key held with the press adds the settings. While the window's keys are held for a binding
// capture nothing is asked.
std::vector<TavroNativeGame::SavestateRequest> ResolveSavestateHotkeys(const std::vector<Fast::WindowKeyPress>& presses,
                                                                       bool windowKeysHeld);

// What a key's request meets instead of acting: nothing when it may go to the library; "not yet" for
// a save while the title has not started (the guest is held); a request already waiting.
std::optional<std::string> SavestateHotkeyRefusal(const TavroNativeGame::SavestateRequest& request, bool guestHeld,
                                                  std::optional<TavroNativeGame::SavestateRequestKind> waiting);

// The savestate keys' requests on their way to the library's one-slot mailbox. The presses of one frame
// act in the order they were made, each once the library has taken the one before it (a load pressed
// right after a save loads that save); a press while a request of an earlier frame still waits says why
// it does nothing.
class SavestateHotkeyQueue {
public:
    // Hands on what waits here once the library's slot is free, then takes this frame's requests.
    // Returns what each press that cannot act says, in order.
    std::vector<std::string> Follow(std::vector<TavroNativeGame::SavestateRequest> requests, bool guestHeld,
                                    TavroNativeGame::SavestateLibrary& library);

private:
    void HandOn(bool guestHeld, TavroNativeGame::SavestateLibrary& library, std::vector<std::string>& said);

    std::deque<TavroNativeGame::SavestateRequest> waiting_;
};

// In the "halvoric" profile the settings button is taken out of the polled frame; true on the press
// edge of `down`, the button as the player holds it, while no binding capture is under way: a press held
// across the window's opening or closing acts once. Other profiles leave the frame and the latch alone.
bool TakeSettingsButton(TavroNativeGame::NativeA32InputFrame& frame, bool down, bool halvoric,
                        bool bindingCaptureIdle, bool& held);

// Target rate, paced flag, composition mode or samples differ.
bool PacingPolicyDiffers(const Fast::Tavro::PresentationPacingPolicy& a, const Fast::Tavro::PresentationPacingPolicy& b);
// Mode or samples differ: the interpolation history starts a new epoch.
bool CompositionPolicyDiffers(const Fast::Renderer3ds::PicaFrameCompositionPolicy& a,
                              const Fast::Renderer3ds::PicaFrameCompositionPolicy& b);

// The scheduler's factor as the frame uses it: 0 ... 1, NaN as 0.
float ClampInterpolationFactor(double factor);

// What decides whether the framebuffer begins as a synchronous command.
struct FramebufferBeginKey {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t settingsRevision = 0;
    bool presentationOverride = false;

    friend bool operator==(const FramebufferBeginKey&, const FramebufferBeginKey&) = default;
};

bool RequiresSynchronousFrameBegin(bool inlineMode, bool presentationChangePending, bool forced,
                                   const FramebufferBeginKey& current, const FramebufferBeginKey& cached);

// The graphics settings operations a schedule step goes through.
struct GraphicsScheduleOperations {
    std::function<Fast::Tavro::GraphicsSettings()> snapshot;
    std::function<nlohmann::json(const Fast::Tavro::GraphicsSettings&)> serialize;
    // The merged document, the step's own patch and the settings it was merged into.
    std::function<Fast::Tavro::GraphicsSettingsLoadResult(const nlohmann::json&, const nlohmann::json&,
                                                          Fast::Tavro::GraphicsSettings)>
        deserialize;
    // Applies without logging: the step logs its own issues.
    std::function<Fast::Tavro::GraphicsSettingsValidation(Fast::Tavro::GraphicsSettings)> apply;
    // What applying would find, changing nothing; unset, nothing is found.
    std::function<Fast::Tavro::GraphicsSettingsValidation(Fast::Tavro::GraphicsSettings)> check;
    // Set under the OpenGL renderer, which runs only some of the settings a step sets.
    std::shared_ptr<Fast::Tavro::OpenGlSettingsReport> openGl;
};

// The process's settings runtime and its settings document; `openGl` under the OpenGL renderer.
GraphicsScheduleOperations RuntimeGraphicsScheduleOperations(
    std::shared_ptr<Fast::Tavro::OpenGlSettingsReport> openGl = nullptr);

// A decode issue that left data unread fails the decoding.
bool GraphicsSettingsDecodeFailed(const Fast::Tavro::GraphicsSettingsLoadResult& result);

// Applies every step due at `framesPresented`, in order, reporting each on standard error, with every
// issue of its decoding and its own of validation, each also in the log under the step. A step's own are
// those of what it changes: not those the settings held before it had (logged apart), nor under OpenGL
// those of a setting that renderer does not run, whose line (once in the run) says so instead. Throws
// "graphics settings schedule step at frame <n> was rejected" for a step that fails to decode or
// validate, and lets the operations' own exceptions through.
void ApplyDueGraphicsScheduleSteps(TavroNativeGame::GraphicsSettingsSchedule& schedule, std::uint32_t framesPresented,
                                   const GraphicsScheduleOperations& operations);

}  // namespace TavroA32Window
