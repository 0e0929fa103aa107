/*
 * Flattens the input path of a run into one JSON object, reading control configuration, mouse
 * polling, dispatch state, timeline, sampling diagnostics and HID counters. Each source is first
 * resolved to either the real object or a local default, so the large initializer at the end can
 * read its fields without null tests. The title's own consumption is rendered by a helper that
 * drains the collector's change log, so this section should be built once per run.
 */
#include "tavro_native/summary/native_summary_hid_input.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/input/native_a32_input_diagnostics.h"
#include "tavro_native/input/native_control_config_names.h"
#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/launcher/harness/native_a32_input_timeline.h"
#include "tavro_native/session/records/native_candidate_dispatch_state.h"
#include "tavro_native/session/records/native_control_polling_state.h"
#include "tavro_native/summary/native_a32_window_diagnostics.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

using Json = nlohmann::json;

namespace {

// The 16-bit axes are widened as signed values, so a reading of -5 stays -5, and their order is
// kept.
Json TripleJson(const std::array<std::int16_t, 3>& values) {
    return Json::array({std::int64_t{values[0]}, std::int64_t{values[1]}, std::int64_t{values[2]}});
}

// Binding the reference to either the collector or a local empty one lets a null collector take
// the same path and produce the same keys, with the defaults as values.
Json NativeConsumerJson(NativeInputConsumerDiagnostics* collector) {
    NativeInputConsumerDiagnostics empty;
    NativeInputConsumerDiagnostics& c = collector != nullptr ? *collector : empty;
    Json transitions = Json::array();
    // The exchange hands the whole change log to the loop and leaves an empty one in the
    // collector. The returned temporary lives until the loop ends, so the references into it stay
    // valid.
    for (const NativeInputConsumerChange& change : std::exchange(c.transitions, {})) {
        transitions.push_back({{"host_frame", change.hostFrame},
                               {"held", change.held},
                               {"pressed", change.pressed},
                               {"released", change.released},
                               {"raw_current", change.rawCurrent},
                               {"raw_previous", change.rawPrevious}});
    }
    // The totals and last values are only read, not reset. Building the section a second time
    // would repeat them beside an empty "transitions" array.
    return {{"samples", c.samples},
            {"read_failures", c.readFailures},
            {"held_frames", c.heldFrames},
            {"pressed_frames", c.pressedFrames},
            {"released_frames", c.releasedFrames},
            {"last_held", c.lastHeld},
            {"last_pressed", c.lastPressed},
            {"last_released", c.lastReleased},
            {"last_raw_current", c.lastRawCurrent},
            {"last_raw_previous", c.lastRawPrevious},
            {"transitions", std::move(transitions)}};
}

}  // namespace

std::string SummaryDisplayPath(const std::filesystem::path& path) {
    std::string text = path.string();
    // Makes the text the same whichever separator the host uses: C:\cfg\a.ini becomes
    // C:/cfg/a.ini.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

Json BuildSummaryHidInput(const NativeA32WindowSummaryInputs& inputs) {
    const TavroNativeGame::NativeA32CtrHidRuntimeProfile hid =
        inputs.services != nullptr ? inputs.services->HidRuntimeProfile() : TavroNativeGame::NativeA32CtrHidRuntimeProfile{};
    // The input is a pointer to an owning pointer, and either level can be null. Both cases end as
    // a null `controls`, which is tested below.
    const TavroNativeGame::NativeControlConfigRuntime* controls =
        inputs.controlConfig != nullptr ? inputs.controlConfig->get() : nullptr;
    // One snapshot supplies the profile and both motion sources, so the three values belong to the
    // same configuration.
    const TavroNativeGame::NativeControlConfigSnapshot snapshot =
        controls != nullptr ? controls->Snapshot() : TavroNativeGame::NativeControlConfigSnapshot{};
    // A named empty path gives the reference below something that lives until the function
    // returns.
    const std::filesystem::path noPath;
    const std::filesystem::path& controlsPath = controls != nullptr ? controls->Path() : noPath;

    // The same pattern repeats for the next sources: a local default object is declared first, and
    // a const reference then selects it or the real one. The defaults must stay declared in this
    // scope, because the initializer at the end still reads through the references.
    const NativeControlPollingState noPolling;
    const NativeControlPollingState& polling = inputs.controlPolling != nullptr ? *inputs.controlPolling : noPolling;
    const NativeCandidateDispatchState noDispatch;
    const NativeCandidateDispatchState& dispatch =
        inputs.candidateDispatch != nullptr ? *inputs.candidateDispatch : noDispatch;
    const TavroNativeGame::NativeA32InputTimeline noTimeline;
    const TavroNativeGame::NativeA32InputTimeline& timeline =
        inputs.inputTimeline != nullptr ? *inputs.inputTimeline : noTimeline;
    const TavroNativeGame::NativeA32InputDiagnostics noDiagnostics;
    const TavroNativeGame::NativeA32InputDiagnostics& sampled =
        inputs.inputDiagnostics != nullptr ? *inputs.inputDiagnostics : noDiagnostics;
    // Read once, so that pending_x and pending_y come from the same sample.
    const Quarrow::Input::AxisInputSample pending = dispatch.freeCameraAxes.Peek();

    // The outer braces become an object because each entry is a pair that starts with a string;
    // one entry of another shape would turn the whole value into an array. Narrow integers are
    // widened explicitly to fix their sign: circle pad positions stay signed, so -40 is written as
    // -40, while button masks and indices are unsigned. Under "mouse_polling" some keys differ
    // from the fields behind them: "eligible" is mouseOwnedFrames, "host_ui" is
    // interfaceOwnedFrames and "native_ui" is touchEnabledFrames.
    return {
        {"controls_config", SummaryDisplayPath(controlsPath)},
        {"controls_profile", TavroNativeGame::NativeControlProfileName(snapshot.config.profile)},
        {"native_aim_source", TavroNativeGame::NativeMotionSourceName(snapshot.config.aim_source)},
        {"free_camera_source", TavroNativeGame::NativeMotionSourceName(snapshot.config.free_camera_source)},
        {"gameplay_mouse_owned", polling.mouseActive},
        {"mouse_polling",
         {{"eligible", polling.mouseOwnedFrames},
          {"released", polling.captureReleasedFrames},
          {"host_ui", polling.interfaceOwnedFrames},
          {"native_ui", polling.touchEnabledFrames},
          {"capture_transitions", polling.captureChangedFrames},
          {"movement", polling.mouseMovedFrames}}},
        {"free_camera_input",
         {{"pending_x", std::int64_t{pending.x}},
          {"pending_y", std::int64_t{pending.y}},
          {"relative_samples_observed", dispatch.freeCameraAxes.RelativeSamplesObserved()},
          {"relative_samples_consumed", dispatch.freeCameraAxes.RelativeSamplesConsumed()}}},
        {"timeline_enabled", timeline.Enabled()},
        {"timeline_path", SummaryDisplayPath(timeline.SourcePath())},
        {"timeline_segments", std::uint64_t{timeline.SegmentCount()}},
        {"timeline_frame_origin", TavroNativeGame::NativeA32InputTimelineFrameOriginName(timeline.FrameOrigin())},
        {"sampled_host_frames", std::uint64_t{sampled.sampled_frames}},
        {"scripted_host_frames", std::uint64_t{sampled.scripted_frames}},
        {"active_segment_host_frames", std::uint64_t{sampled.active_segment_frames}},
        {"button_host_frames", std::uint64_t{sampled.button_frames}},
        {"circle_pad_host_frames", std::uint64_t{sampled.circle_pad_frames}},
        {"touch_host_frames", std::uint64_t{sampled.touch_frames}},
        {"start_edges_observed", dispatch.startLatch.edges_observed},
        {"start_short_presses_recovered", dispatch.startLatch.short_presses_recovered},
        {"start_edge_pending", dispatch.startLatch.edge_pending},
        {"shared_memory_mapped", hid.shared_memory_mapped},
        {"samples_written", hid.samples_written},
        {"event_batches_signaled", hid.event_batches_signaled},
        {"accelerometer_samples_written", hid.accelerometer_samples_written},
        {"gyroscope_samples_written", hid.gyroscope_samples_written},
        {"last_sample_tick", hid.last_sample_tick},
        {"last_buttons", std::uint64_t{hid.last_buttons}},
        {"last_additions", std::uint64_t{hid.last_additions}},
        {"last_removals", std::uint64_t{hid.last_removals}},
        {"last_circle_pad_x", std::int64_t{hid.last_circle_pad_x}},
        {"last_circle_pad_y", std::int64_t{hid.last_circle_pad_y}},
        {"last_accelerometer", TripleJson(hid.last_accelerometer)},
        {"last_gyroscope", TripleJson(hid.last_gyroscope)},
        {"next_pad_index", std::uint64_t{hid.next_pad_index}},
        {"next_accelerometer_index", std::uint64_t{hid.next_accelerometer_index}},
        {"next_gyroscope_index", std::uint64_t{hid.next_gyroscope_index}},
        {"native_consumer", NativeConsumerJson(inputs.inputConsumerDiagnostics)},
    };
}

}  // namespace TavroA32Window
