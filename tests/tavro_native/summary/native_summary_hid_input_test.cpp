/*
 * Builds the HID input section of the window summary from a set of session records and checks the
 * JSON that comes back. A shared fixture owns the records and points the summary inputs at them
 * once, so a test changes a record and builds again without wiring anything. The tests go from the
 * list of keys, through an idle session and the spelling of paths and enumerations, to a session
 * whose counters hold different numbers. Building also empties the consumer's change log, so its
 * entries have to be read from the section and not from the record afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/input/native_a32_input_diagnostics.h"
#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/launcher/harness/native_a32_input_timeline.h"
#include "tavro_native/session/records/native_candidate_dispatch_state.h"
#include "tavro_native/session/records/native_control_polling_state.h"
#include "tavro_native/summary/native_a32_window_diagnostics.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_hid_input.h"
#include "summary_json_keys.h"

namespace {

using nlohmann::json;
using TavroA32Window::BuildSummaryHidInput;

using summary_test::KeyOrder;

class HidInputSection : public ::testing::Test {
protected:
    // Each input is the address of a fixture member, so later changes to that member are seen by
    // the next build. For the controls it is the address of the shared pointer itself, which is
    // why UseControls can swap the runtime without setting the input again.
    void SetUp() override {
        inputs.services = &services;
        inputs.controlConfig = &controls;
        inputs.controlPolling = &polling;
        inputs.candidateDispatch = &dispatch;
        inputs.inputTimeline = &timeline;
        inputs.inputDiagnostics = &sampled;
        inputs.inputConsumerDiagnostics = &consumer;
    }
    // Path and configuration enter the runtime together at construction, so a test that changes
    // either one calls this again before it builds.
    void UseControls(const std::filesystem::path& path, const TavroNativeGame::NativeControlConfig& config) {
        controls = std::make_shared<TavroNativeGame::NativeControlConfigRuntime>(path, config);
    }

    TavroNativeGame::NativeA32CtrHostServices services{TavroNativeGame::NativeA32CtrHostConfig{}};
    std::shared_ptr<TavroNativeGame::NativeControlConfigRuntime> controls =
        std::make_shared<TavroNativeGame::NativeControlConfigRuntime>("", TavroNativeGame::NativeControlConfig{});
    TavroA32Window::NativeControlPollingState polling;
    TavroA32Window::NativeCandidateDispatchState dispatch;
    TavroNativeGame::NativeA32InputTimeline timeline;
    TavroNativeGame::NativeA32InputDiagnostics sampled;
    TavroA32Window::NativeInputConsumerDiagnostics consumer;
    // Declared last, so it is destroyed before the records it points at.
    TavroA32Window::NativeA32WindowSummaryInputs inputs;
};

TEST_F(HidInputSection, KeysOfTheSectionAndItsObjects) {
    const json section = BuildSummaryHidInput(inputs);
    // nlohmann::json keeps object keys sorted, so the expected lists are alphabetical whatever
    // order the builder writes in. Comparing whole lists makes a missing, renamed or additional
    // key fail; a new key has to be inserted at its alphabetical place.
    EXPECT_EQ(KeyOrder(section),
              (std::vector<std::string>{
                  "accelerometer_samples_written", "active_segment_host_frames", "button_host_frames",
                  "circle_pad_host_frames", "controls_config", "controls_profile", "event_batches_signaled",
                  "free_camera_input", "free_camera_source", "gameplay_mouse_owned", "gyroscope_samples_written",
                  "last_accelerometer", "last_additions", "last_buttons", "last_circle_pad_x", "last_circle_pad_y",
                  "last_gyroscope", "last_removals", "last_sample_tick", "mouse_polling", "native_aim_source",
                  "native_consumer", "next_accelerometer_index", "next_gyroscope_index", "next_pad_index",
                  "sampled_host_frames", "samples_written", "scripted_host_frames", "shared_memory_mapped",
                  "start_edge_pending", "start_edges_observed", "start_short_presses_recovered",
                  "timeline_enabled", "timeline_frame_origin", "timeline_path", "timeline_segments",
                  "touch_host_frames"}));
    EXPECT_EQ(KeyOrder(section["mouse_polling"]), (std::vector<std::string>{"capture_transitions", "eligible", "host_ui",
                                                                         "movement", "native_ui", "released"}));
    EXPECT_EQ(KeyOrder(section["free_camera_input"]),
              (std::vector<std::string>{"pending_x", "pending_y", "relative_samples_consumed",
                                        "relative_samples_observed"}));
    EXPECT_EQ(KeyOrder(section["native_consumer"]),
              (std::vector<std::string>{"held_frames", "last_held", "last_pressed", "last_raw_current",
                                        "last_raw_previous", "last_released", "pressed_frames", "read_failures",
                                        "released_frames", "samples", "transitions"}));
}

// The fixture is used as constructed: no timeline loaded, no HID memory mapped, empty controls
// path. Keys must keep their types in that state, with empty strings, zeros and empty arrays
// instead of nulls.
TEST_F(HidInputSection, WithoutATimelineOrAMappedHidMemory) {
    const json section = BuildSummaryHidInput(inputs);
    EXPECT_EQ(section["timeline_enabled"], false);
    EXPECT_EQ(section["timeline_path"], "");
    EXPECT_EQ(section["timeline_segments"], 0);
    EXPECT_EQ(section["timeline_frame_origin"], "guest");
    EXPECT_EQ(section["shared_memory_mapped"], false);
    EXPECT_EQ(section["samples_written"], 0);
    // Without a sample the vectors still have three elements, so a reader can index x, y and z
    // without checking first.
    EXPECT_EQ(section["last_accelerometer"], json::array({0, 0, 0}));
    EXPECT_EQ(section["last_gyroscope"], json::array({0, 0, 0}));
    EXPECT_EQ(section["native_consumer"]["transitions"], json::array());
    EXPECT_EQ(section["controls_config"], "");
}

TEST_F(HidInputSection, PathsShowForwardSlashesAndUnknownEnumerationsAName) {
    TavroNativeGame::NativeControlConfig config;
    config.profile = Quarrow::Input::ControlProfile::Controller;
    config.aim_source = Quarrow::Input::MotionSource::RightStick;
    UseControls(R"(C:\Users\player\controls.json)", config);
    json section = BuildSummaryHidInput(inputs);
    // On POSIX systems std::filesystem takes a backslash for an ordinary character, so this text
    // needs a real replacement of the separators there, not just the generic form of the path.
    EXPECT_EQ(section["controls_config"], "C:/Users/player/controls.json");
    EXPECT_EQ(section["controls_profile"], "controller");
    EXPECT_EQ(section["native_aim_source"], "right_stick");
    // The configuration leaves the free camera source untouched, so this is its default.
    EXPECT_EQ(section["free_camera_source"], "mouse");

    // 200 matches no name the section knows. Both keys must then read "unknown" instead of failing
    // or printing the number.
    config.profile = static_cast<Quarrow::Input::ControlProfile>(200);
    config.aim_source = static_cast<Quarrow::Input::MotionSource>(200);
    UseControls("a\\b", config);
    section = BuildSummaryHidInput(inputs);
    EXPECT_EQ(section["controls_config"], "a/b");
    EXPECT_EQ(section["controls_profile"], "unknown");
    EXPECT_EQ(section["native_aim_source"], "unknown");
}

// The numbers run upwards from 1 in the order of the assignments, so two swapped keys show as two
// wrong numbers. Several keys differ from their fields: interfaceOwnedFrames goes to host_ui and
// touchEnabledFrames to native_ui.
TEST_F(HidInputSection, SessionCountersGoUnderTheirKeys) {
    polling.mouseActive = true;
    polling.mouseOwnedFrames = 1;
    polling.captureReleasedFrames = 2;
    polling.interfaceOwnedFrames = 3;
    polling.touchEnabledFrames = 4;
    polling.captureChangedFrames = 5;
    polling.mouseMovedFrames = 6;
    dispatch.freeCameraAxes.Observe({-7, 8, true});
    dispatch.startLatch.edges_observed = 9;
    dispatch.startLatch.short_presses_recovered = 10;
    dispatch.startLatch.edge_pending = true;
    sampled.sampled_frames = 11;
    sampled.scripted_frames = 12;
    sampled.active_segment_frames = 13;
    sampled.button_frames = 14;
    sampled.circle_pad_frames = 15;
    sampled.touch_frames = 16;
    TavroNativeGame::NativeA32Memory memory;
    std::string error;
    // The region runs from 0x565000 up to 0x566000 and so covers both words written below. The
    // steps are assertions because the consumer values mean nothing if the mapping or a write
    // failed.
    ASSERT_TRUE(memory.MapRegion({"consumer", 0x565000, 0x1000, true, false, {}}, &error)) << error;
    // The expected JSON reads this word back as held, 0x21, and the word at 0x565664 as
    // raw_previous, 0x22. The other words are left unwritten and come out as 0.
    ASSERT_TRUE(memory.Write32(0x5655A0, 0x21));
    ASSERT_TRUE(memory.Write32(0x565664, 0x22));
    consumer.Observe(memory, 17);

    const json section = BuildSummaryHidInput(inputs);
    EXPECT_EQ(section["gameplay_mouse_owned"], true);
    EXPECT_EQ(section["mouse_polling"], (json{{"eligible", 1}, {"released", 2}, {"host_ui", 3}, {"native_ui", 4},
                                               {"capture_transitions", 5}, {"movement", 6}}));
    const json axes = section["free_camera_input"];
    // The expected values are taken from the axes after the build, not written as numbers. The
    // comparison therefore relies on the build leaving the pending movement in place.
    EXPECT_EQ(axes["pending_x"], dispatch.freeCameraAxes.Peek().x);
    EXPECT_EQ(axes["pending_y"], dispatch.freeCameraAxes.Peek().y);
    EXPECT_EQ(axes["relative_samples_observed"], dispatch.freeCameraAxes.RelativeSamplesObserved());
    EXPECT_EQ(section["start_edges_observed"], 9);
    EXPECT_EQ(section["start_short_presses_recovered"], 10);
    EXPECT_EQ(section["start_edge_pending"], true);
    const char* sampledKeys[] = {"sampled_host_frames", "scripted_host_frames", "active_segment_host_frames",
                                 "button_host_frames", "circle_pad_host_frames", "touch_host_frames"};
    // The keys stand in the order in which the sampled fields were set, so index 0 expects 11 and
    // index 5, the touch frames, expects 16.
    for (std::size_t i = 0; i < std::size(sampledKeys); ++i) EXPECT_EQ(section[sampledKeys[i]], 11 + i) << sampledKeys[i];
    // One sample with a nonzero held word counts as a held frame but not as a pressed one, because
    // the pressed word is 0. It also logs one transition, carrying the host frame 17 given to
    // Observe.
    EXPECT_EQ(section["native_consumer"],
              (json{{"samples", 1}, {"read_failures", 0}, {"held_frames", 1}, {"pressed_frames", 0},
                    {"released_frames", 0}, {"last_held", 0x21}, {"last_pressed", 0}, {"last_released", 0},
                    {"last_raw_current", 0}, {"last_raw_previous", 0x22},
                    {"transitions", json::array({{{"host_frame", 17}, {"held", 0x21}, {"pressed", 0}, {"released", 0},
                                                  {"raw_current", 0}, {"raw_previous", 0x22}}})}}));
    // The change log was moved into the document.
    EXPECT_TRUE(consumer.transitions.empty());
}

}  // namespace
