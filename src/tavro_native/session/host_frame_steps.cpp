#include "tavro_native/session/host_frame_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_issue_log.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_native/launcher/harness/graphics_settings_schedule.h"

namespace TavroA32Window {

std::optional<TavroNativeGame::SavestateRequest> ResolveSavestateHotkeys(bool saveDown, bool loadDown, bool shiftDown,
                                                                         SavestateHotkeyLatches& latches) {
    std::optional<TavroNativeGame::SavestateRequest> request;
    if (loadDown && !latches.loadHeld) {
        request = TavroNativeGame::SavestateRequest{TavroNativeGame::SavestateRequestKind::Load, shiftDown, {}};
    } else if (saveDown && !latches.saveHeld) {
        request = TavroNativeGame::SavestateRequest{TavroNativeGame::SavestateRequestKind::Save, shiftDown, {}};
    }
    latches.saveHeld = saveDown;
    latches.loadHeld = loadDown;
    return request;
}

bool TakeSettingsButton(TavroNativeGame::NativeA32InputFrame& frame, bool halvoric, bool bindingCaptureIdle,
                        bool& held) {
    if (!halvoric) return false;
    const bool down = (frame.buttons & kSettingsButton) != 0;
    frame.buttons &= ~kSettingsButton;
    const bool pressed = down && !held;
    held = down;
    return pressed && bindingCaptureIdle;
}

bool PacingPolicyDiffers(const Fast::Tavro::PresentationPacingPolicy& a,
                         const Fast::Tavro::PresentationPacingPolicy& b) {
    return a.targetRateHz != b.targetRateHz || a.paced != b.paced || CompositionPolicyDiffers(a.composition, b.composition);
}

bool CompositionPolicyDiffers(const Fast::Renderer3ds::PicaFrameCompositionPolicy& a,
                              const Fast::Renderer3ds::PicaFrameCompositionPolicy& b) {
    return a.mode != b.mode || a.subframes != b.subframes;
}

float ClampInterpolationFactor(double factor) {
    if (!(factor > 0.0)) return 0.0f;
    return static_cast<float>(std::min(factor, 1.0));
}

bool RequiresSynchronousFrameBegin(bool inlineMode, bool presentationChangePending, bool forced,
                                   const FramebufferBeginKey& current, const FramebufferBeginKey& cached) {
    return inlineMode || presentationChangePending || forced || current != cached;
}

GraphicsScheduleOperations RuntimeGraphicsScheduleOperations() {
    GraphicsScheduleOperations operations;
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
        return Fast::Tavro::GraphicsSettingsRuntime::Instance().Apply(std::move(settings), false);
    };
    return operations;
}

bool GraphicsSettingsDecodeFailed(const Fast::Tavro::GraphicsSettingsLoadResult& result) {
    return std::any_of(result.Issues.begin(), result.Issues.end(),
                       [](const Fast::Tavro::GraphicsSettingsIssue& issue) { return !issue.Corrected; });
}

void ApplyDueGraphicsScheduleSteps(TavroNativeGame::GraphicsSettingsSchedule& schedule, std::uint32_t framesPresented,
                                   const GraphicsScheduleOperations& operations) {
    for (const TavroNativeGame::GraphicsSettingsScheduleStep* step : schedule.TakeDue(framesPresented)) {
        const Fast::Tavro::GraphicsSettings current = operations.snapshot();
        const nlohmann::json patch = step->graphics ? *step->graphics : nlohmann::json::object();
        const nlohmann::json merged = TavroNativeGame::MergeScheduledGraphics(operations.serialize(current), patch);
        const Fast::Tavro::GraphicsSettingsLoadResult decoded = operations.deserialize(merged, patch, current);
        const Fast::Tavro::GraphicsSettingsValidation validation = operations.apply(decoded.Settings);
        const bool accepted = validation.Accepted();
        std::fprintf(stderr, "CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=%u accepted=%d decode_issues=%zu apply_issues=%zu\n",
                     step->frame, accepted ? 1 : 0, decoded.Issues.size(), validation.Issues.size());
        // The counts alone do not say that a step was undone, or why (the runtime logs the apply's own).
        for (const auto* issues : {&decoded.Issues, &validation.Issues}) {
            for (const Fast::Tavro::GraphicsSettingsIssue& issue : *issues) {
                std::fprintf(stderr, "graphics settings schedule step at frame %u: %s: %s\n", step->frame,
                             issue.Path.c_str(), issue.Message.c_str());
            }
        }
        Fast::Tavro::LogGraphicsSettingsIssues("TAVRO graphics schedule step at frame " + std::to_string(step->frame),
                                               decoded.Issues, &merged);
        if (GraphicsSettingsDecodeFailed(decoded) || !accepted) {
            throw std::runtime_error("graphics settings schedule step at frame " + std::to_string(step->frame) +
                                     " was rejected");
        }
    }
}

}  // namespace TavroA32Window
