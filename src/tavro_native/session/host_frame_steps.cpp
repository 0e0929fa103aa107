/*
 * Takes the per-frame decisions of the host loop from the values passed in. Savestate key presses
 * become requests, and a queue feeds these to the library one at a time, returning a message for
 * each that is refused. Scripted settings steps are merged into the current settings, decoded,
 * applied and reported, and a rejected step ends in an exception. The remaining functions are
 * small comparisons and clamps. State that lasts between frames sits in the hotkey queue and in
 * the button latch owned by the caller.
 */
#include "tavro_native/session/host_frame_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_setting_names.h"
#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_issue_log.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_native/launcher/harness/graphics_settings_schedule.h"
#include "tavro_native/savestate/savestate_library.h"

namespace TavroA32Window {

std::vector<TavroNativeGame::SavestateRequest> ResolveSavestateHotkeys(const std::vector<Fast::WindowKeyPress>& presses,
                                                                       bool windowKeysHeld) {
    std::vector<TavroNativeGame::SavestateRequest> requests;
    // A binding capture has the keys: F5 or F8 pressed then asks for nothing, then or once it ends.
    if (windowKeysHeld) return requests;
    for (const Fast::WindowKeyPress& press : presses) {
        // Other keys are skipped, so the key test below can treat whatever is not a save as a
        // load.
        if (press.key != kSaveStateKey && press.key != kLoadStateKey) continue;
        const auto kind = press.key == kSaveStateKey ? TavroNativeGame::SavestateRequestKind::Save
                                                     : TavroNativeGame::SavestateRequestKind::Load;
        requests.push_back({kind, press.shiftHeld, {}});
    }
    return requests;
}

std::optional<std::string> SavestateHotkeyRefusal(const TavroNativeGame::SavestateRequest& request, bool guestHeld,
                                                  std::optional<TavroNativeGame::SavestateRequestKind> waiting) {
    const bool save = request.kind == TavroNativeGame::SavestateRequestKind::Save;
    const std::string what = save ? "Save state: " : "Load state: ";
    // A load may wait for the start; a state of a title that has not started is none.
    if (save && guestHeld) return what + "not yet, the game is still starting";
    // Checked after the guest test, so a save pressed while the guest is held reports the start
    // even if another request is waiting.
    if (waiting) {
        return what + (*waiting == TavroNativeGame::SavestateRequestKind::Save ? "a save is running"
                                                                               : "a load is running");
    }
    return std::nullopt;
}

// The queue is served twice: once for leftovers of earlier frames, then again so that this frame's
// presses can act at once. For a save followed by a load, the load stays queued here for as long
// as the library still reports the save as waiting.
std::vector<std::string> SavestateHotkeyQueue::Follow(std::vector<TavroNativeGame::SavestateRequest> requests,
                                                      bool guestHeld, TavroNativeGame::SavestateLibrary& library) {
    std::vector<std::string> said;
    HandOn(guestHeld, library, said);
    // What waits from an earlier frame is running: this frame's presses come too late for it.
    if (const std::optional<TavroNativeGame::SavestateRequestKind> waiting = library.WaitingRequestKind()) {
        for (const TavroNativeGame::SavestateRequest& request : requests) {
            // The dereference relies on `waiting` being set: SavestateHotkeyRefusal then returns a
            // text for both kinds of request.
            said.push_back(*SavestateHotkeyRefusal(request, guestHeld, waiting));
        }
        return said;
    }
    // Appended at the back, so older requests keep their place in front.
    waiting_.insert(waiting_.end(), std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end()));
    HandOn(guestHeld, library, said);
    return said;
}

void SavestateHotkeyQueue::HandOn(bool guestHeld, TavroNativeGame::SavestateLibrary& library,
                                  std::vector<std::string>& said) {
    // The slot is asked again on each pass, because the Request below may have filled it.
    while (!waiting_.empty() && !library.WaitingRequestKind()) {
        TavroNativeGame::SavestateRequest request = std::move(waiting_.front());
        // Removed before the refusal test, so a refused request is dropped and not tried again
        // next frame. With the guest held, a save followed by a load reports the save and still
        // hands on the load.
        waiting_.pop_front();
        // Passes no waiting kind, since the loop condition has just found the slot free.
        if (std::optional<std::string> refusal = SavestateHotkeyRefusal(request, guestHeld, std::nullopt)) {
            said.push_back(std::move(*refusal));
            continue;
        }
        library.Request(std::move(request));
    }
}

bool TakeSettingsButton(TavroNativeGame::NativeA32InputFrame& frame, bool down, bool halvoric,
                        bool bindingCaptureIdle, bool& held) {
    if (!halvoric) return false;
    // Cleared whether or not this call reports a press, so the guest does not see the button
    // during a capture or while it stays held.
    frame.buttons &= ~kSettingsButton;
    const bool pressed = down && !held;
    // The latch follows the button during a binding capture too. A press begun there is used up
    // and does not fire when the capture ends with the button still down. The old value has to be
    // read first, as the edge is found from it.
    held = down;
    return pressed && bindingCaptureIdle;
}

bool PacingPolicyDiffers(const Fast::Tavro::PresentationPacingPolicy& a,
                         const Fast::Tavro::PresentationPacingPolicy& b) {
    // The composition part counts by mode and subframes alone; a change in just its simulation or
    // presentation rate is not a difference here.
    return a.targetRateHz != b.targetRateHz || a.paced != b.paced || CompositionPolicyDiffers(a.composition, b.composition);
}

bool CompositionPolicyDiffers(const Fast::Renderer3ds::PicaFrameCompositionPolicy& a,
                              const Fast::Renderer3ds::PicaFrameCompositionPolicy& b) {
    return a.mode != b.mode || a.subframes != b.subframes;
}

float ClampInterpolationFactor(double factor) {
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0.
    if (!(factor > 0.0)) return 0.0f;
    // Limited while still a double: 1.7 and infinity both become 1.
    return static_cast<float>(std::min(factor, 1.0));
}

bool RequiresSynchronousFrameBegin(bool inlineMode, bool presentationChangePending, bool forced,
                                   const FramebufferBeginKey& current, const FramebufferBeginKey& cached) {
    // Any one reason is enough. The key comparison covers a changed size, settings revision or
    // presentation override.
    return inlineMode || presentationChangePending || forced || current != cached;
}

GraphicsScheduleOperations RuntimeGraphicsScheduleOperations(std::shared_ptr<Fast::Tavro::OpenGlSettingsReport> openGl) {
    GraphicsScheduleOperations operations;
    // Each operation looks up the runtime when it is called, so a snapshot shows the settings of
    // that moment and not those at construction.
    operations.snapshot = [] { return Fast::Tavro::GraphicsSettingsRuntime::Instance().Snapshot(); };
    operations.serialize = [](const Fast::Tavro::GraphicsSettings& settings) {
        return Fast::Tavro::SerializeGraphicsSettings(settings);
    };
    operations.deserialize = [](const nlohmann::json& document, const nlohmann::json& step,
                                Fast::Tavro::GraphicsSettings base) {
        return Fast::Tavro::DeserializeGraphicsSettingsChange(document, step, std::move(base));
    };
    // A scripted step is part of a measurement run, not a choice of the player: it is not stored.
    operations.apply = [](Fast::Tavro::GraphicsSettings settings) {
        return Fast::Tavro::GraphicsSettingsRuntime::Instance().ApplyStep(std::move(settings), false);
    };
    operations.check = [](Fast::Tavro::GraphicsSettings settings) {
        return Fast::Tavro::GraphicsSettingsRuntime::Instance().Check(std::move(settings));
    };
    operations.openGl = std::move(openGl);
    return operations;
}

bool GraphicsSettingsDecodeFailed(const Fast::Tavro::GraphicsSettingsLoadResult& result) {
    // An issue marked as corrected does not count as a failure, and an empty list gives false.
    return std::any_of(result.Issues.begin(), result.Issues.end(),
                       [](const Fast::Tavro::GraphicsSettingsIssue& issue) { return !issue.Corrected; });
}

// Each step runs in a fixed order: snapshot, merge, decode, check, apply, report. An exception
// from one step leaves the later ones taken in the same call unapplied.
void ApplyDueGraphicsScheduleSteps(TavroNativeGame::GraphicsSettingsSchedule& schedule, std::uint32_t framesPresented,
                                   const GraphicsScheduleOperations& operations) {
    using Fast::Tavro::GraphicsSettingsIssue;
    for (const TavroNativeGame::GraphicsSettingsScheduleStep* step : schedule.TakeDue(framesPresented)) {
        const std::string name = "schedule step at frame " + std::to_string(step->frame);
        // Taken anew for each step, so the second of two steps due together builds on what the
        // first one applied.
        const Fast::Tavro::GraphicsSettings current = operations.snapshot();
        // A step without graphics settings becomes an empty patch and still goes through the whole
        // sequence.
        const nlohmann::json patch = step->graphics ? *step->graphics : nlohmann::json::object();
        const nlohmann::json merged = TavroNativeGame::MergeScheduledGraphics(operations.serialize(current), patch);
        const Fast::Tavro::GraphicsSettingsLoadResult decoded = operations.deserialize(merged, patch, current);
        // Has to run before the apply, while the old settings are in force, to learn which issues
        // were there already. Without a check operation the list is empty, and no corrected issue
        // is put down to the earlier settings.
        const std::vector<GraphicsSettingsIssue> held =
            operations.check ? operations.check(current).Issues : std::vector<GraphicsSettingsIssue>{};
        const Fast::Tavro::GraphicsSettingsValidation validation = operations.apply(decoded.Settings);
        const bool accepted = validation.Accepted();
        std::vector<GraphicsSettingsIssue> own;
        std::vector<GraphicsSettingsIssue> before;
        for (const GraphicsSettingsIssue& issue : validation.Issues) {
            // Path and message must both match. If the step changes the message at a path that
            // already had an issue, the issue counts as the step's own.
            const auto same = [&](const GraphicsSettingsIssue& other) {
                return other.Path == issue.Path && other.Message == issue.Message;
            };
            // A refusal ends the run: it is always said. OpenGL publishes no capabilities, so what the
            // validation finds of a setting that renderer does not run says nothing.
            if (!issue.Corrected) {
                own.push_back(issue);
            } else if (operations.openGl && Fast::Tavro::NeedsVulkanRenderer(Fast::Tavro::SettingOfPath(issue.Path))) {
                continue;
            } else if (std::any_of(held.begin(), held.end(), same)) {
                before.push_back(issue);
            } else {
                own.push_back(issue);
            }
        }
        // apply_issues counts the step's own issues: with three found, one of them held before, it
        // prints 2.
        std::fprintf(stderr, "CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=%u accepted=%d decode_issues=%zu apply_issues=%zu\n",
                     step->frame, accepted ? 1 : 0, decoded.Issues.size(), own.size());
        // The counts alone do not say that a step was undone, or why.
        for (const std::vector<GraphicsSettingsIssue>* issues : {&decoded.Issues, &std::as_const(own)}) {
            for (const GraphicsSettingsIssue& issue : *issues) {
                std::fprintf(stderr, "graphics settings %s: %s: %s\n", name.c_str(), issue.Path.c_str(),
                             issue.Message.c_str());
            }
        }
        // Names the settings from the patch and not from the merged document, which would bring in
        // settings the step did not touch.
        if (operations.openGl) operations.openGl->Say(Fast::Tavro::SettingsNamedBy(patch), "the " + name);
        Fast::Tavro::LogGraphicsSettingsIssues("TAVRO graphics " + name, decoded.Issues, &merged);
        Fast::Tavro::LogGraphicsSettingsIssues("TAVRO graphics " + name, own);
        Fast::Tavro::LogGraphicsSettingsIssues("TAVRO graphics settings held before the " + name, before);
        // Tested after all reporting, so the reasons are out before the exception leaves. The
        // apply has already been called by then, even for a step whose decoding failed.
        if (GraphicsSettingsDecodeFailed(decoded) || !accepted) {
            throw std::runtime_error("graphics settings " + name + " was rejected");
        }
    }
}

}  // namespace TavroA32Window
