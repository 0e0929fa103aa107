/*
 * Checks the first half of a session's set-up, up to the framework start-up, and then the write
 * observer while guest code runs. The fixture installs a starter that throws its own exception
 * type; a helper swallows just that type, so the tests can inspect what was built, while real
 * set-up errors still reach them. Tests of failing input mostly call Setup directly and compare
 * the exact error text. The temporary directory is shared by all cases of a test, so files left by
 * one case are visible to the next, and some loops depend on removing or rewriting them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "elf_title/elf_title_session.h"
#include "session_title_launch.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_hooks.h"
#include "tavro_native/guest/process/native_a32_run_until_wait.h"
#include "tavro_native/hooks/native_actor_visibility.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_framework.h"
#include "tavro_test/temp_dir.h"
#include "vorn/frontend/Frontend.h"

namespace {

using TavroA32Window::NativeA32WindowSession;
using session_test::kVramAddress;
using session_test::kVramSize;
using session_test::SessionTitleLaunch;
using session_test::WriteSessionTitleManifest;

// The tavro profile's observer sites: the eight fixed addresses and the composition hooks.
std::vector<std::uint32_t> TavroObserverSites() {
    std::vector<std::uint32_t> sites{0x2FDE9C, 0x300AA8, 0x417014, 0x1E1B54, 0x3FD27C, 0x3FD3A8, 0x3FD3B8, 0x466E2C};
    const auto hooks = TavroNativeGame::TavroNativePicaCompositionHookPcs();
    sites.insert(sites.end(), hooks.begin(), hooks.end());
    // The actor visibility, object bank and rain hooks and the contracted UI entries are observed in
    // every profile.
    for (const auto list : {TavroNativeGame::NativeActorVisibilityHookPcs(), TavroNativeGame::ObjectBankExtension::HookPcs(), TavroNativeGame::TopScreenRainAdapter::HookPcs(),
                            TavroNativeGame::TavroNativeUiLifecycleBridge::GuestEntryPoints()}) {
        sites.insert(sites.end(), list.begin(), list.end());
    }
    // std::unique removes only neighbouring duplicates, so the sort has to come first. The
    // session's own list is compared element by element with this one and must therefore be sorted
    // and free of duplicates too.
    std::sort(sites.begin(), sites.end());
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    return sites;
}

// Stands for the framework start-up, which these tests do not reach past: what set-up built before
// it stays for the test to look at.
struct FrameworkNotStarted : std::runtime_error {
    // A type of its own lets the helper tell the planned stop from a real failure, although both
    // are runtime errors.
    FrameworkNotStarted() : std::runtime_error("the framework is not started by this test") {}
};

void StopAtTheFramework(const Args&) { throw FrameworkNotStarted(); }

// Returns normally only when set-up got as far as the starter, or past it with a recorded failure.
// Any other exception passes through to the caller, which the top-screen test relies on to read
// the error text.
void SetUpToTheFramework(NativeA32WindowSession& session) {
    try {
        session.Setup();
        ADD_FAILURE() << "set-up went past the framework start-up";
    } catch (const FrameworkNotStarted&) {
    }
}

// The mini-title's image and module, with a RomFS image that carries one complete language (US
// English) in place of the program's own: set-up reads the RomFS only for its languages.
class SessionSetup : public testing::Test {
protected:
    void SetUp() override {
        tavro_test::BindElfTitleModule(TAVRO_MINITITLE_MODULE);
        previousStarter = TavroA32Window::SetNativeFrameworkStarter(&StopAtTheFramework);
    }
    // The starter is process-wide, so the earlier one is put back for the tests of other fixtures
    // in the same program.
    void TearDown() override { TavroA32Window::SetNativeFrameworkStarter(previousStarter); }

    TavroA32Window::NativeFrameworkStarter previousStarter = nullptr;

    std::filesystem::path WriteManifest(bool withVram) { return WriteSessionTitleManifest(dir.Path(), withVram); }
    TavroNativeGameLaunch Launch(bool withVram = false) { return SessionTitleLaunch(dir.Path(), withVram); }

    // Sessions are locals of the test bodies, so they are destroyed before this directory is, and
    // can still write their files on the way out.
    tavro_test::TempDir dir;
};

TEST_F(SessionSetup, RefusesAnUnknownRendererBeforeReadingAnyFile) {
    // The name has to match exactly: "gl" and the empty name are refused, and so are "Vulkan" and
    // "NRI" on their own.
    for (const char* renderer : {"Vulkan", "gl", "", "NRI"}) {
        SCOPED_TRACE(renderer);
        TavroNativeGameLaunch launch;
        launch.args.renderer = renderer;
        // The path does not exist, so reading the manifest first would fail with a different text
        // than the one expected below.
        launch.processManifest = dir.Path() / "missing" / "process_manifest.json";
        NativeA32WindowSession session(launch);
        try {
            session.Setup();
            FAIL() << "set-up accepted the renderer";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "the native process requires the OpenGL or NRI/Vulkan backend");
        }
        EXPECT_FALSE(session.manifest.has_value());
    }
}

TEST_F(SessionSetup, AMissingManifestFailsWithTheLoadersText) {
    TavroNativeGameLaunch launch;
    launch.processManifest = dir.Path() / "missing" / "process_manifest.json";
    NativeA32WindowSession session(launch);
    EXPECT_THROW(session.Setup(), std::runtime_error);
    // The failure is reported twice: by the exception and by a text that stays in the session
    // after Setup has thrown.
    EXPECT_FALSE(session.errorText.empty());
}

TEST_F(SessionSetup, TheFirstHalfBuildsThePartsUpToThePicaPath) {
    for (const bool withVram : {false, true}) {
        SCOPED_TRACE(withVram ? "with ctr_vram" : "without ctr_vram");
        const TavroNativeGameLaunch launch = Launch(withVram);
        NativeA32WindowSession session(launch);
        SetUpToTheFramework(session);

        ASSERT_TRUE(session.manifest.has_value());
        EXPECT_EQ(session.manifest->process_name, "minititle");
        ASSERT_TRUE(session.languageSettings);
        // The language found in the RomFS image has two forms, the code "en" and the system id 1.
        // The id has to be the one the host services are configured with below.
        EXPECT_EQ(session.languageSettings->ActiveCode(), "en");
        EXPECT_EQ(session.languageSettings->SystemId(), 1);
        ASSERT_TRUE(session.hostServices.has_value());
        EXPECT_EQ(session.hostServices->Config().system_language, 1);
        // Without a save folder in the launch, saves go beside the process manifest; a later test
        // names one and expects it to be used instead.
        EXPECT_EQ(session.hostServices->Config().save_data_root,
                  launch.processManifest.parent_path() / "tavro_native_savedata");
        EXPECT_EQ(session.saveDataRoot, session.hostServices->Config().save_data_root);
        EXPECT_EQ(session.savestateCompatibility.code_bin_sha256, session.manifest->code_bin_sha256);
        EXPECT_EQ(session.savestateCompatibility.a32_source_snapshot_id.size(), 16u);
        EXPECT_TRUE(session.savestateCompatibility.has_gameplay_timing_mode);
        // The location set-up recorded has to agree with the library's own directory.
        EXPECT_EQ(session.savestateLocation, session.savestateLibrary->Directory());

        // Mounted, and no guest block has run.
        ASSERT_TRUE(session.process.has_value());
        // Four bytes are one A32 instruction, so this asks whether the first instruction can be
        // executed.
        EXPECT_TRUE(session.process->Memory().IsExecutable(session.manifest->entrypoint, 4));
        // Register 15 is the program counter; still at the entry point, it shows that the guest
        // has not moved on.
        EXPECT_EQ(session.process->PrimaryThreadState().r[15], session.manifest->entrypoint);
        EXPECT_EQ(session.lastRunResult.rounds, 0u);

        ASSERT_TRUE(session.physicalMemoryView.has_value());
        const auto& regions = session.physicalMemoryView->Regions();
        // The linear heap is mapped in both cases. The VRAM region is added after it when the
        // manifest has one, so the heap keeps index 0.
        ASSERT_EQ(regions.size(), withVram ? 2u : 1u);
        EXPECT_EQ(regions[0].physical_address, 0x20000000u);
        EXPECT_EQ(regions[0].guest_address, session.manifest->linear_heap_base_address);
        EXPECT_EQ(regions[0].size, session.manifest->linear_heap_size);
        if (withVram) {
            EXPECT_EQ(regions[1].physical_address, 0x18000000u);
            EXPECT_EQ(regions[1].guest_address, kVramAddress);
            EXPECT_EQ(regions[1].size, kVramSize);
        }
        ASSERT_TRUE(session.submissionQueue.has_value());
        // The front end hands its GPU work to the queue: a memory fill of the linear heap arrives there.
        TavroNativeGame::TavroGspCommandPacket fill{};
        // Words 1 and 3 carry the two ends of the range, here 0x100 bytes from the heap's base.
        // The words not set here stay zero from the empty initialiser.
        fill.words[0] = 2;
        fill.words[1] = session.manifest->linear_heap_base_address;
        fill.words[3] = session.manifest->linear_heap_base_address + 0x100;
        fill.words[7] = 1;
        std::string error;
        ASSERT_TRUE(session.picaFrontend.SubmitGspCommand(fill, {}, &error)) << error;
        // The fill is still pending, so submitting a command queues it and does not carry it out.
        EXPECT_EQ(session.submissionQueue->PendingMemoryFills().size(), 1u);
        EXPECT_TRUE(session.copyWriteObserverLifetime.has_value());
        EXPECT_TRUE(session.uiBridge.has_value());

        // The observer and the native block callback see each other and the guest.
        EXPECT_EQ(session.projectionState.memory, &session.process->Memory());
        EXPECT_EQ(session.dispatchState.memory, &session.process->Memory());
        EXPECT_EQ(session.dispatchState.observerContext, &session.projectionState);
        // The same data address means that the dispatch state views the session's list and holds
        // no copy. Growing the list after set-up could move its storage and leave the view
        // dangling.
        EXPECT_EQ(session.dispatchState.observedPcs.data(), session.sites.observerSites.data());
        EXPECT_EQ(session.sites.observerSites, TavroObserverSites());
        // The two states point into each other: the observer can arm a skip that the dispatch
        // state holds, and the dispatch state can see that the observer has a page redraw active.
        EXPECT_EQ(session.projectionState.observerSkipArmed, &session.dispatchState.observerSkipArmed);
        EXPECT_EQ(session.dispatchState.itemsPageForced, &session.projectionState.pageRedrawActive);
        EXPECT_FALSE(session.projectionState.blockTraceEnabled);
        // The observer feeds the session's timing probes, which the refresh and presentation read.
        EXPECT_EQ(session.projectionState.sceneViewProbe, &session.sceneViewProbe);
        EXPECT_EQ(session.projectionState.playerTimingProbe, &session.playerTimingProbe);
        EXPECT_EQ(session.projectionState.temporalLedger, &session.temporalLedger);
        // The bridge is fed only in the "enhanced60" timing.
        EXPECT_EQ(session.projectionState.playerTemporalBridge,
                  session.frameRateContract.mode == TavroNativeGame::GameplayTimingMode::Enhanced60
                      ? &session.playerTemporalBridge
                      : nullptr);
        // The top-screen hooks reach the dispatch state's input frame, routes and latch byte.
        EXPECT_EQ(session.projectionState.extendedInputFrame, &session.dispatchState.extendedInput);
        EXPECT_EQ(session.projectionState.topScreenInputLatch, &session.topScreenInputLatch);
        EXPECT_EQ(session.projectionState.itemDispatch, &session.dispatchState.itemDispatch);
        EXPECT_EQ(session.projectionState.pauseRoute, &session.dispatchState.pauseRoute);
        EXPECT_EQ(session.projectionState.sceneGateFlag, &session.dispatchState.touchCoordinateRoute.runtime_scene_latch);
        // The camera starts from the zoom in the top-screen configuration, not from a value fixed
        // in the dispatch state.
        EXPECT_EQ(session.dispatchState.freeCamera.state.zoom_percent, session.topScreenConfig.camera_zoom_percent);
    }
}

TEST_F(SessionSetup, ProfilingOrTracingMakesTheObserverSeeEveryBlock) {
    struct Case {
        const char* name;
        bool profile;
        const char* trace;
    };
    // The profile case has to stay first. Both cases share the directory, and a trace file left by
    // the other one would make the final existence check fail.
    for (const Case& c : {Case{"profile", true, ""}, Case{"trace", false, "trace/blocks.jsonl"}}) {
        SCOPED_TRACE(c.name);
        TavroNativeGameLaunch launch = Launch();
        launch.profileA32Blocks = c.profile;
        // An empty string means no trace. The "trace" folder is not made here, so the session has
        // to create it.
        if (*c.trace) launch.traceA32Blocks = dir.Path() / c.trace;
        launch.saveData = dir.Path() / "saves";
        {
            NativeA32WindowSession session(launch);
            SetUpToTheFramework(session);
            // An empty list stands for no filter, so the observer is called for every block. The
            // list of sites is still built in full, as the next check shows.
            EXPECT_TRUE(session.dispatchState.observedPcs.empty());
            EXPECT_EQ(session.sites.observerSites, TavroObserverSites());
            EXPECT_EQ(session.saveDataRoot, dir.Path() / "saves");
            // Profiling alone turns on neither the block trace nor the fingerprint of memory
            // writes; both follow the trace path.
            EXPECT_EQ(session.projectionState.blockTraceEnabled, *c.trace != '\0');
            EXPECT_EQ(session.process->Memory().WriteTraceFingerprintEnabled(), *c.trace != '\0');
        }
        // A session torn down without its finish step still leaves its trace.
        EXPECT_EQ(std::filesystem::exists(dir.Path() / "trace" / "blocks.jsonl"), *c.trace != '\0');
    }
}

TEST_F(SessionSetup, HdFontsAreLookedForUnderTheResourceRootAndAreOptional) {
    // An empty archive opens, and its reader throws for the missing manifest: a broken pack must not
    // stop the run any more than one that cannot be opened.
    const std::string emptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    struct Case {
        const char* what;
        const char* contents;  // null: no pack
        // The length travels with the pointer because the empty archive contains zero bytes: it is
        // 4 + 18 = 22 bytes long, but a C string would end after the first 4.
        std::size_t size;
        const char* printed;
    };
    const Case cases[] = {
        {"no font pack", nullptr, 0, ""},
        {"not a zip", "zip", 3, "HD font coverage unavailable; re-run Gresk: cannot open HD font coverage pack\n"},
        {"no manifest", emptyZip.data(), emptyZip.size(),
         "HD font coverage unavailable; re-run Gresk: missing or oversized HD font entry: manifest.json\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TavroNativeGameLaunch launch = Launch();
        // Clears the pack of the previous case, which would otherwise still be there for a case
        // that writes none.
        std::filesystem::remove(dir.Path() / "font_coverage.zip");
        if (c.contents != nullptr) {
            std::ofstream(dir.Path() / "font_coverage.zip", std::ios::binary).write(c.contents, c.size);
        }
        NativeA32WindowSession session(launch);
        testing::internal::CaptureStderr();
        SetUpToTheFramework(session);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(session.hdFontsLoaded);
        EXPECT_EQ(session.projectionState.hdFonts, nullptr);
        // The whole of stderr is compared, so the case without a pack must print nothing and the
        // broken packs one line each.
        EXPECT_EQ(printed, c.printed);
    }

    // Without an override pack the working folder is not a candidate: its broken pack goes unread.
    std::filesystem::remove(dir.Path() / "font_coverage.zip");
    const std::filesystem::path working = dir.Path() / "working";
    std::filesystem::create_directories(working);
    std::ofstream(working / "font_coverage.zip") << "zip";
    // The current folder belongs to the whole process. It is saved here and put back below, also
    // because the new one lies inside the temporary directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(working);
    {
        const TavroNativeGameLaunch launch = Launch();
        // Guards the premise of this case: the launch names no override pack.
        ASSERT_TRUE(launch.topscreenTextureOverrides.empty());
        NativeA32WindowSession session(launch);
        testing::internal::CaptureStderr();
        SetUpToTheFramework(session);
        const std::string printed = testing::internal::GetCapturedStderr();
        std::filesystem::current_path(previous);
        EXPECT_EQ(printed, "");
    }
    std::filesystem::current_path(previous);
}

TEST_F(SessionSetup, AFontPackSetsTheDialogueWeightFromTheConfigurationAndItsChoices) {
    struct Case {
        const char* config;
        const char* weight;
    };
    // Only the exact text "regular" selects the regular weight. Another case ("Regular"), an
    // unknown weight ("light") and a missing key all give "bold".
    const Case cases[] = {
        {R"({"Interface": {"DialogueFontWeight": "regular"}})", "regular"},
        {R"({"Interface": {"DialogueFontWeight": "Regular"}})", "bold"},
        {R"({"Interface": {"DialogueFontWeight": "light"}})", "bold"},
        {R"({})", "bold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const TavroNativeGameLaunch launch = Launch();
        // Three plain bytes are no archive, so the pack is present but cannot be opened. The
        // weight has to be set from the configuration all the same.
        std::ofstream(dir.Path() / "font_coverage.zip") << "zip";
        std::ofstream(launch.args.configFile) << c.config;
        // Both globals start at values that set-up must change: "unset" is no weight, and true is
        // the opposite of what is expected. A set-up that leaves them alone fails the checks.
        SondrelFrontend::ActiveDialogueFontWeight = "unset";
        SondrelFrontend::DialogueFontChoicesAvailable = true;
        NativeA32WindowSession session(launch);
        testing::internal::CaptureStderr();
        SetUpToTheFramework(session);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(SondrelFrontend::ActiveDialogueFontWeight, c.weight);
        // The pack did not load, so neither weight can be chosen.
        EXPECT_FALSE(SondrelFrontend::DialogueFontChoicesAvailable);
    }
    // The globals outlive the test, so they are given plain values again for the tests that
    // follow.
    SondrelFrontend::ActiveDialogueFontWeight = "bold";
    SondrelFrontend::DialogueFontChoicesAvailable = false;
}
TEST_F(SessionSetup, NamedTextureOverridesThatDoNotLoadStopTheRun) {
    // A missing file, and a pack whose one entry is cut short.
    const std::vector<std::uint8_t> damaged = {'T', 'V', 'T', 'U', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        bool write;
        const char* message;
    } cases[] = {
        {false, "cannot load TopScreen texture overrides: cannot open TopScreen texture override pack"},
        {true, "cannot load TopScreen texture overrides: truncated TopScreen texture override entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TavroNativeGameLaunch launch = Launch();
        // Each case uses a file name of its own, so the missing pack stays missing whatever order
        // the cases run in.
        launch.topscreenTextureOverrides = dir.Path() / (c.write ? "damaged.tvtu" : "missing.tvtu");
        if (c.write) {
            std::ofstream(launch.topscreenTextureOverrides, std::ios::binary)
                .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
        }
        NativeA32WindowSession session(launch);
        try {
            // Called directly, without the helper. If set-up got past the overrides, the starter's
            // exception would arrive in the same catch, and its different text would fail the
            // comparison.
            session.Setup();
            ADD_FAILURE() << "set-up ran without the named overrides";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // The overrides are checked before the process is built, so a bad pack stops the run with
        // no guest in memory.
        EXPECT_FALSE(session.process.has_value());
    }
}

// One recipe in the catalog format the harness reads.
nlohmann::json ScenarioCatalog() {
    // The entrance 0x00B1 is 177 in decimal, which is how the test below expects it to be printed.
    const nlohmann::json recipe = {
        {"id", "market"}, {"category", "town"}, {"entrance_index", 0x00B1}, {"scene_id", 16},
        {"local_entrance_index", 1}, {"field", 0x1234}, {"scene_path", "scenes/market"},
        {"scene_source_basename", "market.c"}, {"scene_index_symbol", "SCENE_market"}, {"semantic_scene", "room"},
        {"validation_status", "validated"}, {"reference_kinds", "entrance"}, {"reference_use_count", 4},
        {"coverage",
         {{"setup_count", 1}, {"gameplay_setup_count", 2}, {"cutscene_setup_count", 3}, {"spawn_count", 4},
          {"transition_actor_count", 5}, {"light_setting_count", 6}, {"cutscene_reference_count", 7},
          {"actor_placement_count", 8}, {"decoded_light_record_count", 9}, {"cutscene_source_count", 10},
          {"unresolved_command_count", 11}}},
        {"execution", {{"settle_frames", 30}, {"capture_frames", 60}, {"ready_timeout_guest_frames", 600}}},
    };
    // The two summary counts agree with the single recipe in the list. A second recipe here needs
    // them raised, and its own id, because scenarios are chosen by id.
    return {
        {"format", "tavro_structural_scenario_catalog_v2"},
        {"source_policy", "decompiled-scene-tables"},
        {"runtime_contract",
         {{"request_transition_function", 0x1000},
          {"prepare_transition_effect_function", 0x2000},
          {"direct_call_return_address", 0xFFFF0000u},
          {"current_entrance_address", 0x30000},
          {"play_scene_id_offset", 0xA4},
          {"pending_entrance_offset", 0x11E18},
          {"pending_trigger_offset", 0x11E15},
          {"transition_effect_offset", 0x11E5E},
          {"transition_trigger", 0x14},
          {"accepted_transition_identity", "requested_entrance_observed_before_target_scene"},
          {"native_departure_completion", "complete_after_settle"}}},
        {"summary", {{"recipe_count", 1}, {"unique_scene_count", 1}}},
        {"recipes", {recipe}},
    };
}

TEST_F(SessionSetup, AStructuralScenarioIsSelectedFromItsCatalog) {
    TavroNativeGameLaunch launch = Launch();
    launch.scenarioCatalog = dir.Path() / "catalog.json";
    // The stream is a temporary, so the catalog is written and closed before the session reads it.
    std::ofstream(launch.scenarioCatalog) << ScenarioCatalog().dump();
    launch.scenario = "market";
    {
        NativeA32WindowSession session(launch);
        testing::internal::CaptureStdout();
        SetUpToTheFramework(session);
        // The first launch has to print the id, the scene path and the decimal entrance, and
        // nothing else may reach stdout up to the framework start-up.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "tavro_native_game: structural scenario market selects scenes/market entrance 177\n");
        EXPECT_TRUE(session.scenarioBootstrap.has_value());
    }
    launch.scenario = "nowhere";
    NativeA32WindowSession session(launch);
    try {
        // An unknown id is an error that stops set-up; the session does not fall back to a start
        // without a scenario.
        session.Setup();
        FAIL() << "an unknown scenario was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "unknown structural scenario: nowhere");
    }
}

TEST_F(SessionSetup, ThePauseTabHintLastsOneHundredMillisecondsFromTheLatestCall) {
    const TavroNativeGameLaunch launch = Launch();
    NativeA32WindowSession session(launch);
    SetUpToTheFramework(session);
    // Starts with an end time a minute ahead. A call that only ever extended the time would leave
    // it there and fail the upper bound, so the latest call must overwrite it.
    SondrelFrontend::TabHintsUntil.store(SondrelFrontend::SteadyMilliseconds() + 60000);
    const std::int64_t before = SondrelFrontend::SteadyMilliseconds();
    // Calls the function that set-up placed in the host services' configuration, the way the
    // services would reach the frontend.
    session.hostServices->Config().show_pause_tab_hints();
    const std::int64_t after = SondrelFrontend::SteadyMilliseconds();
    // The call happens between the two clock readings, so the stored time lies between them plus
    // 100. With readings of 5000 and 5002, anything from 5100 to 5102 passes.
    EXPECT_GE(SondrelFrontend::TabHintsUntil.load(), before + 100);
    EXPECT_LE(SondrelFrontend::TabHintsUntil.load(), after + 100);
}

TEST_F(SessionSetup, TheTopScreenProfileChecksItsBlockStarts) {
    // The title module has no top-screen sites, so the check names every required start.
    TavroNativeGameLaunch launch = Launch();
    launch.uiProfile = TavroNativeGame::TavroUiProfile::TopScreen;
    NativeA32WindowSession session(launch);
    try {
        // The helper lets the error through because it is not the framework's stop. Reaching the
        // framework would be recorded as a failure instead.
        SetUpToTheFramework(session);
        FAIL() << "set-up accepted a module without the top-screen blocks";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        // A match at position 0 makes this a test for the beginning of the text, so the first
        // three addresses and their order are fixed.
        EXPECT_EQ(text.rfind("the title module does not start a block at the TopScreen sites 0x0012966C 0x0019AB08 0x001DADCC ", 0),
                  0u)
            << text;
        // Every required start is named, in the order of the merged hook lists.
        EXPECT_NE(text.find(" 0x0023A930 "), std::string::npos);
        EXPECT_NE(text.find(" 0x00478EBC; rebuild it with whole_aot_observed_sites.json"), std::string::npos);
    }
    // The sites are checked before the process is built, so an unsuitable module is refused with
    // no guest mounted.
    EXPECT_FALSE(session.process.has_value());
}

}  // namespace

namespace {

// The guest writes its stack from the first block on; a view that aliases the stack's bytes in the
// (otherwise unused) VRAM region sees every one of those writes.
class SessionGuestWrites : public SessionSetup {
protected:
    void Alias(NativeA32WindowSession& session, std::uint32_t second) {
        const auto& thread = session.manifest->primary_thread;
        // Both regions have the physical address 0x20000000, so offset n in the stack and offset n
        // in the second region are one physical byte. The view set-up made is replaced, and the
        // observer it installed has to find this one.
        session.physicalMemoryView.emplace(
            session.process->Memory(),
            std::vector<TavroNativeGame::TavroPicaPhysicalMemoryRegion>{
                {0x20000000, thread.stack_base_address, thread.stack_size},
                {0x20000000, second, thread.stack_size}});
        // Writes are reported for observed ranges, so the stack's range is added here; the guest's
        // stack writes then reach the observer.
        ASSERT_TRUE(session.process->Memory().ObserveWrites(thread.stack_base_address,
                                                            static_cast<std::uint32_t>(thread.stack_size)));
    }
};

TEST_F(SessionGuestWrites, TheObserverKeepsAliasesInStepWhileCompiledCodeRuns) {
    // The launch needs the VRAM region, because the second copy of the stack is placed at its
    // address and must be mapped memory.
    const TavroNativeGameLaunch launch = Launch(true);
    NativeA32WindowSession session(launch);
    SetUpToTheFramework(session);
    ASSERT_TRUE(session.observesMemoryWrites);
    const std::uint32_t second = kVramAddress;
    Alias(session, second);
    // Runs the guest until it first waits, within the block budget of the launch, so the writes
    // come from compiled code and not from the test.
    session.lastRunResult = TavroNativeGame::RunUntilGuestWait(*session.process, launch.wholeAotBlockBudget, 64);
    TavroNativeGame::RequireRunnableGuest(session.lastRunResult);

    const auto& thread = session.manifest->primary_thread;
    std::vector<std::uint8_t> stack(thread.stack_size), alias(thread.stack_size);
    ASSERT_TRUE(session.process->Memory().ReadBytes(thread.stack_base_address, stack));
    ASSERT_TRUE(session.process->Memory().ReadBytes(second, alias));
    // At least one stack byte must be non-zero. Without this, a guest that wrote nothing would
    // leave two equal blocks of zeros, and the next check would prove nothing.
    EXPECT_NE(std::count(stack.begin(), stack.end(), 0), static_cast<std::ptrdiff_t>(stack.size()));
    EXPECT_EQ(alias, stack);
}

TEST_F(SessionGuestWrites, AnObserverFailureReachesTheRunCallThroughCompiledCode) {
    const TavroNativeGameLaunch launch = Launch(true);
    NativeA32WindowSession session(launch);
    SetUpToTheFramework(session);
    // Used here for its observed range: a guest write to the stack then calls the observer
    // installed next.
    Alias(session, kVramAddress);
    // Takes the place of the session's own observer and fails on the first write it is told about.
    session.process->Memory().SetWriteObserver([](std::uint32_t, std::uint64_t) {
        throw std::runtime_error("cannot make a guest write visible through its physical aliases");
    });
    try {
        // The exception starts under the guest's write and has to unwind through the compiled
        // blocks to reach this catch. If those frames could not be unwound, the program would
        // terminate instead of failing the test.
        TavroNativeGame::RunUntilGuestWait(*session.process, launch.wholeAotBlockBudget, 64);
        FAIL() << "the guest ran past the failing observer";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "cannot make a guest write visible through its physical aliases");
    }
}

}  // namespace
