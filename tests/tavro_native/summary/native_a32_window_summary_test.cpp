/*
 * Runs the summary writer against a small guest process with two mapped regions and checks the
 * JSON document and the line on stderr. The fixture hands the writer pointers to its own members,
 * so a test changes a member such as the output path and the next write sees it. Without an output
 * path the writer stops after the stderr line; with one it captures the probes, moves recorded
 * events out of their owners and replaces the document as a whole. The tests therefore also look
 * at what the inputs hold after a write.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/native_widescreen_projection_state.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "tavro_native/summary/native_summary_root.h"
#include "tavro_test/file_size_limit.h"
#include "tavro_test/recording_gfx_rendering_api.h"
#include "tavro_test/temp_dir.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using TavroA32Window::NativeA32WindowSummaryInputs;
using TavroA32Window::WriteNativeA32WindowRuntimeSummary;

// A file that cannot be opened gives an empty string, not an error, so the document test asserts
// that the text is not empty before it parses. Binary mode keeps the line ends as written for the
// check of the last two characters.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class RunSummary : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("run_summary_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder is removed but not created: one test expects it to stay absent, another
        // expects the writer to create it with its parents.
        fs::remove_all(folder);
        std::string error;
        ASSERT_TRUE(process.MapRegion({"code", 0x00100000, 0x1000, false, true, {}}, &error)) << error;
        ASSERT_TRUE(process.MapRegion({"data", 0x00200000, 0x1000, true, false, {}}, &error)) << error;
        ASSERT_TRUE(process.Memory().Write32(0x00200010, 0x12345678));
        inputs.options = &launch;
        inputs.services = &services;
        inputs.process = &process;
        inputs.guestRefreshFrames = &guestRefreshFrames;
        inputs.runFrames = &runFrames;
        inputs.presentationFrames = &presentationFrames;
        inputs.vblanks = &vblanks;
        inputs.screenshotWritten = &screenshotWritten;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    TavroNativeGameLaunch launch;
    TavroNativeGame::NativeA32CtrHostServices services{TavroNativeGame::NativeA32CtrHostConfig{}};
    tavro::recomp::a32::Registry registry{};
    // Built from the registry and the services, so both are declared above it: members are
    // constructed in this order and destroyed in reverse, which keeps them alive for as long as
    // the process.
    TavroNativeGame::NativeA32Process process{registry, services};
    // 1200 and 605 differ, so the document can show which of them a key takes: "frames" must hold
    // 1200, not the run's 605.
    std::uint32_t guestRefreshFrames = 1200;
    std::uint32_t runFrames = 605;
    std::uint64_t presentationFrames = 605;
    std::uint64_t vblanks = 1200;
    bool screenshotWritten = true;
    NativeA32WindowSummaryInputs inputs;
};

// The stderr line does not depend on an output path; the document does. The check on the folder
// shows that not even the directory is made.
TEST_F(RunSummary, WithoutAnOutputOnlyTheFileSystemLineIsPrinted) {
    ::testing::internal::CaptureStderr();
    WriteNativeA32WindowRuntimeSummary(inputs);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "CORVANE_FS_REQUEST_SUMMARY unserved=0\n");
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(RunSummary, TheDocumentHoldsEveryRootKeyAndTheRunsFigures) {
    // Neither "missing" nor "deeper" exists, so the writer has to create the whole chain of
    // directories.
    launch.args.output = folder / "missing" / "deeper" / "summary.json";
    ::testing::internal::CaptureStderr();
    WriteNativeA32WindowRuntimeSummary(inputs);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "CORVANE_FS_REQUEST_SUMMARY unserved=0\n");

    const std::string text = ReadText(launch.args.output);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    EXPECT_EQ(text.substr(0, 4), "{\n  ");
    const json root = json::parse(text);
    ASSERT_EQ(root.size(), TavroA32Window::kSummaryRootKeyCount);
    // Equal size, no name listed twice and every listed name present together mean that the
    // document has exactly the listed keys; drop one of the checks and an extra or a missing key
    // could pass.
    std::set<std::string> keys(TavroA32Window::kSummaryRootKeys.begin(), TavroA32Window::kSummaryRootKeys.end());
    EXPECT_EQ(keys.size(), TavroA32Window::kSummaryRootKeyCount) << "a key is listed twice";
    for (const std::string& key : keys) EXPECT_TRUE(root.contains(key)) << key;

    EXPECT_EQ(root.at("schema"), "tavro_native_a32_vulkan_runtime_v1");
    EXPECT_EQ(root.at("authority"), "tavro_a32_process_pica_vulkan");
    EXPECT_TRUE(root.at("structural_scenario").is_null());
    EXPECT_EQ(root.at("frames"), 1200);
    EXPECT_EQ(root.at("guest_refresh_frames"), 1200);
    EXPECT_EQ(root.at("run_frames"), 605);
    EXPECT_EQ(root.at("presentation_frames"), 605);
    EXPECT_EQ(root.at("vblanks"), 1200);
    EXPECT_EQ(root.at("screenshot_written"), true);
    EXPECT_EQ(root.at("lcd_force_black"), services.LcdForceBlack());
    EXPECT_EQ(root.at("system_ticks"), services.SystemTicks());
    EXPECT_EQ(root.at("process_state_fingerprint"), process.StateFingerprint());
    EXPECT_EQ(root.at("memory_state_fingerprint"), process.Memory().StateFingerprint());
    EXPECT_EQ(root.at("memory_content_fingerprint"), process.Memory().ContentFingerprint());
    // The state and the content fingerprint are separate figures; were one written under both
    // keys, this line would catch it.
    EXPECT_NE(root.at("memory_state_fingerprint"), root.at("memory_content_fingerprint"));
    EXPECT_TRUE(root.at("top_framebuffer").is_null());
    EXPECT_TRUE(root.at("threads").is_array() && root.at("threads").empty());
    // Kinds of the sections still to be gathered.
    EXPECT_TRUE(root.at("draw_events").is_array());
    EXPECT_TRUE(root.at("gpu_completions_queued").is_number_integer());
    EXPECT_TRUE(root.at("ui_profile").is_string());
    EXPECT_TRUE(root.at("compiled_functions").is_object());
}

// Recomputes the fingerprint outside the program: the regions are dumped to files and a Python
// script hashes them, so an error in the C++ hash cannot confirm itself.
TEST_F(RunSummary, TheContentFingerprintIsFnv1a64OverEveryRegion) {
    launch.args.output = folder / "summary.json";
    ::testing::internal::CaptureStderr();
    WriteNativeA32WindowRuntimeSummary(inputs);
    ::testing::internal::GetCapturedStderr();
    const json root = json::parse(ReadText(launch.args.output));

    struct Region {
        const char* name;
        std::uint32_t base;
        bool writable;
        bool executable;
    };
    // Must match what SetUp maps: name, base, both flags and the size of 0x1000 read below. A
    // region added there without an entry here would change the document's figure and not the
    // script's.
    const Region regions[] = {{"code", 0x00100000, false, true}, {"data", 0x00200000, true, false}};
    std::vector<std::string> command = {TAVRO_PYTHON3, TAVRO_SUMMARY_FNV};
    for (const Region& region : regions) {
        std::string bytes(0x1000, '\0');
        ASSERT_TRUE(process.Memory().ReadBytes(
            region.base, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size())));
        const fs::path file = folder / region.name;
        vorn_test::WriteFile(file, bytes);
        char base[16];
        std::snprintf(base, sizeof(base), "%x", region.base);
        command.push_back("--region");
        // The argument is name:base:writable:executable:file, with the base in hex without a
        // prefix, for example data:200000:1:0: and then the path.
        command.push_back(std::string(region.name) + ":" + base + ":" + (region.writable ? "1" : "0") + ":" +
                          (region.executable ? "1" : "0") + ":" + file.string());
    }
    const vorn_test::ProgramRun run = vorn_test::RunProgram(command, {}, 60);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    // The hash may use the top bit of its 64, so it is taken as unsigned; the script prints the
    // decimal number and a newline.
    EXPECT_EQ(run.output, std::to_string(root.at("memory_content_fingerprint").get<std::uint64_t>()) + "\n");
}

TEST_F(RunSummary, AFailedWriteLeavesTheEarlierDocumentWhole) {
    launch.args.output = folder / "summary.json";
    fs::create_directories(folder);
    {
        // The inner block closes the stream, so the 18 bytes are written out before the limit is
        // set.
        std::ofstream earlier(launch.args.output);
        earlier << "{\"earlier\": true}\n";
    }
    ::testing::internal::CaptureStderr();
    {
        // A file size limit below the document's makes its write fail even for the superuser, as a full
        // disk would.
        const tavro_test::FileSizeLimit limit(64);
        try {
            WriteNativeA32WindowRuntimeSummary(inputs);
            ADD_FAILURE() << "the failed write was reported as success";
        } catch (const std::runtime_error& error) {
            // The message ends in the system's reason, so the comparison also shows that the size
            // limit stopped the write and not, say, a missing folder.
            EXPECT_EQ(std::string(error.what()),
                      "could not write JSON file " + launch.args.output.string() + ": File too large");
        }
    }
    ::testing::internal::GetCapturedStderr();
    // Neither a half-written temporary nor a changed document may remain; both are checked after
    // the limit's block has ended.
    EXPECT_EQ(tavro_test::TemporariesBeside(launch.args.output), std::vector<fs::path>{});
    EXPECT_EQ(ReadText(launch.args.output), "{\"earlier\": true}\n");
}

TEST_F(RunSummary, RecordedEventsAreMovedIntoTheDocumentAndTheProbesCaptured) {
    json transfers = json::array({json{{"index", 0}}, json{{"index", 1}}});
    json draws = json::array({json{{"draw", 7}}});
    TavroNativeGame::NativeA32SceneViewProbe sceneView;
    TavroNativeGame::NativeA32PlayerTimingProbe playerTiming;
    inputs.displayTransferEvents = &transfers;
    inputs.drawEvents = &draws;
    inputs.sceneViewProbe = &sceneView;
    inputs.playerTimingProbe = &playerTiming;
    sceneView.ObservePerspective(0x00100000, 0x00100004, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 100.0f);
    // The scene view counts its captures; the player probe, never given a player, only says why it failed.
    const auto captures = [&] {
        // The first number is the scene view's count of captures, the second turns to 1 once the
        // player probe has an error text. Comparing the pair before and after a write shows
        // whether both probes were asked.
        return std::pair(sceneView.Stats().snapshots_captured, playerTiming.LastError().empty() ? 0 : 1);
    };
    const auto before = captures();

    // Without a document nothing is taken and nothing captured.
    ::testing::internal::CaptureStderr();
    WriteNativeA32WindowRuntimeSummary(inputs);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(transfers.size(), 2u);
    EXPECT_EQ(captures(), before);

    launch.args.output = folder / "summary.json";
    ::testing::internal::CaptureStderr();
    WriteNativeA32WindowRuntimeSummary(inputs);
    ::testing::internal::GetCapturedStderr();
    const json root = json::parse(ReadText(launch.args.output));
    EXPECT_EQ(root.at("display_transfer_events"), json::array({json{{"index", 0}}, json{{"index", 1}}}));
    EXPECT_EQ(root.at("draw_events"), json::array({json{{"draw", 7}}}));
    // A moved-from json value is null, so this tells a move from a copy, which would have left two
    // transfers and one draw behind.
    EXPECT_TRUE(transfers.is_null());
    EXPECT_TRUE(draws.is_null());
    EXPECT_EQ(captures(), std::pair(before.first + 1, 1));
}

TEST_F(RunSummary, TheBackendKeysComeFromTheActiveRenderingApiOnce) {
    launch.args.output = folder / "summary.json";
    // The names follow the order of the record's counters, because the loop below fills them by
    // position. The 13 values 300 to 312 differ, so two keys that swapped their counters would
    // show.
    const char* counterKeys[] = {"geometry_registry_hits", "geometry_registry_misses", "geometry_registry_updates",
                                 "geometry_registry_evictions", "geometry_registry_entries",
                                 "geometry_persistent_draws", "geometry_streaming_draws",
                                 "geometry_persistent_uploads", "geometry_persistent_upload_bytes",
                                 "geometry_streaming_uploads", "geometry_streaming_upload_bytes", "uniform_uploads",
                                 "uniform_upload_bytes"};
    // The deduced return type makes the lambda return a copy of the profile, not a reference into
    // the parsed document, which is gone when it returns.
    const auto profile = [&](const tavro_test::RecordingGfxRenderingAPI& api) {
        inputs.renderingApi = &api;
        ::testing::internal::CaptureStderr();
        WriteNativeA32WindowRuntimeSummary(inputs);
        ::testing::internal::GetCapturedStderr();
        return json::parse(ReadText(launch.args.output)).at("a32_runtime_profile");
    };

    // An OpenGL backend with native PICA state answers a filled record.
    tavro_test::RecordingGfxRenderingAPI opengl;
    opengl.name = "OpenGL";
    Fast::NativePicaBackendStats stats;
    stats.stats_available = true;
    stats.geometry_cache_enabled = true;
    std::uint64_t* counters = &stats.geometry_registry_hits;
    for (std::size_t i = 0; i < std::size(counterKeys); ++i) counters[i] = 300 + i;
    opengl.stats = stats;
    const json filled = profile(opengl);
    // One call in the whole list: the record is fetched once for all its keys, and nothing else is
    // asked of the backend.
    EXPECT_EQ(opengl.CallTexts(), std::vector<std::string>{"GetNativePicaBackendStats()"});
    EXPECT_EQ(filled.at("pica_backend_stats_available"), true);
    EXPECT_EQ(filled.at("pica_backend_geometry_cache_enabled"), true);
    for (std::size_t i = 0; i < std::size(counterKeys); ++i) {
        EXPECT_EQ(filled.at(std::string("pica_backend_") + counterKeys[i]), 300 + i) << counterKeys[i];
    }

    // A backend that keeps the base answer, as the Vulkan one does, reports every key unavailable.
    tavro_test::RecordingGfxRenderingAPI base;
    const json unavailable = profile(base);
    EXPECT_EQ(unavailable.at("pica_backend_stats_available"), false);
    EXPECT_EQ(unavailable.at("pica_backend_geometry_cache_enabled"), false);
    for (const char* key : counterKeys) EXPECT_EQ(unavailable.at(std::string("pica_backend_") + key), 0) << key;
}

TEST_F(RunSummary, TheObserversTracesAreMovedIntoTheirSections) {
    launch.args.output = folder / "summary.json";
    TavroA32Window::NativeWidescreenProjectionState observer;
    // The counts are set apart from the events: 30 updates with one recorded event must appear as
    // 30 and one entry, so a count derived from the list would fail.
    observer.tulvoInitCalls = 1;
    observer.tulvoUpdateCalls = 30;
    observer.tulvoDrawCalls = 29;
    observer.tulvoEvents.Append(json{{"function", "update"}, {"call", 30}});
    // Filled in another order than expected below; json objects compare by key, so the order does
    // not matter.
    observer.uiLifecycleCallCounts = {{"pause_open", 2}, {"file_select_init", 1}};
    observer.uiLifecycleEvents.Append(json{{"function", "pause_open"}});
    observer.gameStateUpdateCalls = 7;
    observer.gameStateEvents.Append(json{{"function", "game_state_update"}, {"state", 0x00200000}});
    observer.rendererQueueCallCounts = {{"queue_push", 3}};
    for (int i = 0; i < 3; ++i) observer.rendererQueueEvents.Append(json{{"sequence", i}});
    inputs.widescreenProjection = &observer;
    ::testing::internal::CaptureStderr();
    WriteNativeA32WindowRuntimeSummary(inputs);
    ::testing::internal::GetCapturedStderr();
    const json root = json::parse(ReadText(launch.args.output));

    EXPECT_EQ(root.at("tulvo_trace"), (json{{"init_calls", 1}, {"update_calls", 30}, {"draw_calls", 29},
                                           {"events", json::array({json{{"function", "update"}, {"call", 30}}})}}));
    EXPECT_EQ(root.at("ui_lifecycle_trace"),
              (json{{"call_counts", {{"file_select_init", 1}, {"pause_open", 2}}},
                    {"events", json::array({json{{"function", "pause_open"}}})}}));
    EXPECT_EQ(root.at("game_state_trace").at("update_calls"), 7);
    EXPECT_EQ(root.at("game_state_trace").at("events").size(), 1u);
    EXPECT_EQ(root.at("renderer_queue_events"),
              json::array({json{{"sequence", 0}}, json{{"sequence", 1}}, json{{"sequence", 2}}}));
    EXPECT_EQ(root.at("renderer_queue_call_counts"), (json{{"queue_push", 3}}));
    // Moved, not copied.
    EXPECT_EQ(observer.tulvoEvents.Size(), 0u);
    EXPECT_EQ(observer.uiLifecycleEvents.Size(), 0u);
    EXPECT_EQ(observer.gameStateEvents.Size(), 0u);
    EXPECT_EQ(observer.rendererQueueEvents.Size(), 0u);

    // A run without an observer state writes the sections empty.
    inputs.widescreenProjection = nullptr;
    ::testing::internal::CaptureStderr();
    WriteNativeA32WindowRuntimeSummary(inputs);
    ::testing::internal::GetCapturedStderr();
    const json empty = json::parse(ReadText(launch.args.output));
    EXPECT_EQ(empty.at("tulvo_trace").at("events"), json::array());
    EXPECT_EQ(empty.at("ui_lifecycle_trace").at("call_counts"), json::object());
    EXPECT_EQ(empty.at("renderer_queue_events"), json::array());
}

}  // namespace
