/*
 * Takes a native session through its whole set-up over a recording rendering API and a scripted
 * window backend, then checks what set-up connected and how tear-down undoes it. The fixture swaps
 * in a framework starter that registers the scripted pair before the window is made; set-up runs
 * the starter, and the tests read the recorded calls and callbacks from that shared pair. The
 * pair, the starter, the environment variable and the frontend's settings are process-wide, so
 * they are put back after use. A session has to be gone before the fixture clears the pair, which
 * the local scopes in the tests see to.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "elf_title/elf_title_session.h"
#include "fast/window/fast3d_gui.h"
#include "fast/window/fast3d_window.h"
#include "fast/window/window_backend_pairs.h"
#include "session_title_launch.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_framework.h"
#include "tavro_test/scripted_window_backend_pair.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/frontend/AudioOutput.h"
#include "vorn/frontend/Frontend.h"
#include "vorn_test_support.h"

namespace {

using TavroA32Window::NativeA32WindowSession;

// The pair the last framework start-up made.
tavro_test::ScriptedWindowBackendPair made;

// The framework as set-up needs it, over the recording rendering API and a scripted window backend.
void StartRecordingFramework(const Args& args) {
    // The conditions are joined by ||, so the start-up steps run in this order and stop at the
    // first one that fails. A null context is tested first because the other steps are called on
    // it.
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance(args.windowTitle, args.shortName, args.configFile);
    if (context == nullptr || !context->InitConfiguration() || !context->InitConsoleVariables() ||
        !context->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>())) {
        throw std::runtime_error("the test framework did not start");
    }
    // The pair has to be registered under the OpenGL id before InitWindow, which is where the
    // window needs a backend. The address of the shared variable goes in, so the tests can reach
    // the pair afterwards.
    tavro_test::RegisterScriptedWindowBackendPair(Fast::kWindowBackendOpenGL, &made);
    if (!context->InitWindow(std::make_shared<Fast::Fast3dWindow>())) {
        throw std::runtime_error("the test window did not start");
    }
}

class SessionPresentationSetup : public vorn_test::AppDirectoryTest {
protected:
    // Two tests also call this and TearDown by hand inside their loops, so the two must stay
    // repeatable as a pair and must not rely on running once per test.
    void SetUp() override {
        AppDirectoryTest::SetUp();
        tavro_test::BindElfTitleModule(TAVRO_MINITITLE_MODULE);
        previousStarter = TavroA32Window::SetNativeFrameworkStarter(&StartRecordingFramework);
        // A value inherited from the shell would override the launch option and change which
        // thread presents, so every test starts without one.
        unsetenv("CORVANE_PARALLEL_PRESENTATION");
    }
    void TearDown() override {
        unsetenv("CORVANE_PARALLEL_PRESENTATION");
        TavroA32Window::SetNativeFrameworkStarter(previousStarter);
        // Drops the last pair so that a later test cannot pass on calls or callbacks recorded for
        // an earlier session.
        made = {};
        AppDirectoryTest::TearDown();
    }

    TavroNativeGameLaunch Launch() {
        // With a VRAM region the renderer reads through.
        TavroNativeGameLaunch launch = session_test::SessionTitleLaunch(Dir(), true);
        launch.args.maxSeconds = 30.0;  // the frame loop's guard, should a test ever run frames
        return launch;
    }

    // True when a command given to the stream ran on another thread than the caller's.
    static bool RunsOnWorker(TavroNativeGame::NativeRenderCommandStream& stream) {
        // The command reports its thread through the promise, and get() blocks until it has run.
        // On an inline stream Submit runs the command itself, so the id equals the caller's and
        // the result is false.
        std::promise<std::thread::id> ran;
        stream.Submit([&ran] { ran.set_value(std::this_thread::get_id()); }, false);
        const std::thread::id id = ran.get_future().get();
        // The command refers to the local promise, and on a worker it may still be returning from
        // set_value when get() wakes up. Draining lets it finish before the promise is destroyed.
        stream.Drain();
        return id != std::this_thread::get_id();
    }

    static std::vector<std::string> SetTargetFpsCalls() {
        std::vector<std::string> calls;
        for (const std::string& call : made.backend->CallTexts()) {
            // rfind with position 0 can match only at the start of the text, so this keeps calls
            // such as "SetTargetFps(0)" and drops others that merely contain the name.
            if (call.rfind("SetTargetFps(", 0) == 0) calls.push_back(call);
        }
        return calls;
    }

    TavroA32Window::NativeFrameworkStarter previousStarter = nullptr;
};

TEST_F(SessionPresentationSetup, SetUpRunsTheGuestToItsFirstWaitAndPresentsOnTheWorker) {
    const TavroNativeGameLaunch launch = Launch();
    NativeA32WindowSession session(launch);
    testing::internal::CaptureStdout();
    try {
        session.Setup();
    } catch (const std::exception& error) {
        // GoogleTest allows one stdout capture at a time, so the failure path has to end this one
        // too before it leaves the test.
        testing::internal::GetCapturedStdout();
        FAIL() << error.what();
    }
    // The tavro profile applies no layout and says nothing about it.
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("TopScreen source-port layout"), std::string::npos);

    // Waiting with more than zero rounds means that the guest really executed and then blocked,
    // not that it was merely loaded.
    EXPECT_EQ(session.lastRunResult.status, TavroNativeGame::kRunWaiting);
    EXPECT_GT(session.lastRunResult.rounds, 0u);
    // Asserted first because two null pointers would make the next comparison pass.
    ASSERT_NE(made.api, nullptr);
    EXPECT_EQ(session.renderingApi, made.api);
    ASSERT_TRUE(session.gui);
    ASSERT_TRUE(session.preparationScreen.has_value());
    EXPECT_FALSE(session.preparationScreen->Done());
    // At 32728 samples per second, 160 samples last about 4.9 ms, and the desired 3273 buffered
    // samples about 100 ms.
    EXPECT_EQ(session.args.audioSampleRate, 32728u);
    EXPECT_EQ(session.args.audioSampleLength, 160u);
    EXPECT_EQ(session.args.audioDesiredBuffered, 3273u);
    ASSERT_TRUE(session.dsp.has_value());
    // Main memory at the linear heap, then the manifest's video memory.
    const auto regions = session.dsp->PhysicalRegions();
    ASSERT_EQ(regions.size(), 2u);
    ASSERT_TRUE(session.manifest.has_value());
    EXPECT_EQ(regions[0].physical_address, 0x20000000u);
    EXPECT_EQ(regions[0].virtual_address, session.manifest->linear_heap_base_address);
    EXPECT_EQ(regions[0].size, session.manifest->linear_heap_size);
    EXPECT_EQ(regions[1].physical_address, 0x18000000u);
    EXPECT_EQ(regions[1].virtual_address, session_test::kVramAddress);
    EXPECT_EQ(regions[1].size, session_test::kVramSize);
    ASSERT_TRUE(session.refreshPacer.has_value());
    EXPECT_TRUE(session.refreshPacer->Enabled());  // no frame limit
    // The whole list is compared, so a second call would fail the test as well as a wrong value.
    EXPECT_EQ(SetTargetFpsCalls(), std::vector<std::string>{"SetTargetFps(0)"});
    // Taking the address of the dereferenced member checks identity, not equality: the dispatch
    // state has to point at the session's own adapter.
    EXPECT_EQ(session.dispatchState.rainAdapter, &*session.rainAdapter);
    EXPECT_EQ(session.rainAdapter->Config(), TavroNativeGame::kTopScreenRainDefaultConfig);
    EXPECT_EQ(session.uiBridge->WideItems(), &*session.wideItems);

    // The renderer reads guest memory through the callbacks set-up installed, here on the main thread.
    const auto& read = made.api->ReadPhysicalMemory();
    ASSERT_TRUE(read);
    const std::array<std::uint8_t, 4> word{0x12, 0x34, 0x56, 0x78};
    // Writes at a guest virtual address and reads back by physical address. The second region maps
    // 0x18000000 to kVramAddress, so offset 0x100 on both sides names the same four bytes, which
    // must come back in the same order.
    ASSERT_TRUE(session.process->Memory().WriteBytes(session_test::kVramAddress + 0x100, word));
    std::array<std::uint8_t, 4> seen{};
    EXPECT_TRUE(read(0x18000100, seen));
    EXPECT_EQ(seen, word);

    EXPECT_TRUE(session.workerPresentation);
    // Phase times are collected in a separate object when the worker presents; the serial case
    // further down expects phaseTimes here instead.
    EXPECT_EQ(session.currentPhaseTimes, &session.workerPhaseTimes);
    EXPECT_TRUE(RunsOnWorker(session.renderCommands));
    EXPECT_EQ(session.rendererRoutingLifetime.Gui(), dynamic_cast<Fast::Fast3dGui*>(session.gui.get()));
}

// The settings window offers the menu size and the audio output in every profile, so every profile
// starts with what the last run saved; here the default one.
TEST_F(SessionPresentationSetup, EveryProfileStartsWithTheSavedMenuSizeAndAudioOutput) {
    TavroNativeGameLaunch launch = Launch();
    ASSERT_EQ(launch.uiProfile, TavroNativeGame::TavroUiProfile::Tavro);
    {
        // The scope ends this Config before the session starts, so set-up has to take the values
        // from the saved file.
        Vorn::Config saved(launch.args.configFile);
        saved.SetFloat("Interface.Scale", 1.2f);
        saved.SetFloat("Audio.Volume", 0.35f);
        saved.SetBool("Audio.Muted", true);
        ASSERT_TRUE(saved.Save());
    }
    // These settings are process-wide. They start at values that differ from the saved ones (1.0
    // against 1.2 for the menu size), so the checks below hold only if set-up loaded the file.
    SondrelFrontend::MenuSize = 1.0f;
    Sondrel::OutputVolume.store(1.0f);
    Sondrel::OutputMuted.store(false);
    {
        NativeA32WindowSession session(launch);
        session.Setup();
        EXPECT_FLOAT_EQ(SondrelFrontend::MenuSize, 1.2f);
        EXPECT_FLOAT_EQ(Sondrel::OutputVolume.load(), 0.35f);
        EXPECT_TRUE(Sondrel::OutputMuted.load());
        // Only the frontend's own profile turns the start screen on.
        EXPECT_FALSE(SondrelFrontend::NativeFrontendEnabled.load());
    }
    // Put back after the session has gone, so that the saved values do not leak into later tests.
    SondrelFrontend::MenuSize = 1.0f;
    Sondrel::OutputVolume.store(1.0f);
    Sondrel::OutputMuted.store(false);
}

TEST_F(SessionPresentationSetup, SerialPresentationOrTheEnvironmentKeepsTheStreamInline) {
    struct Case {
        const char* name;
        bool parallelOption;
        const char* environment;
        bool worker;
    };
    // The environment wins over the option when it is exactly "0" or "1". Other text, such as
    // "true", counts as not set, and the option decides.
    const Case cases[] = {
        {"--serial-presentation", false, nullptr, false},
        {"environment 0 over --parallel-presentation", true, "0", false},
        {"environment 1 over --serial-presentation", false, "1", true},
        {"environment true leaves --serial-presentation", false, "true", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh fixture. The first TearDown matches the SetUp that GoogleTest
        // ran, and the last SetUp is matched by GoogleTest's own TearDown. The previous
        // iteration's session is already destroyed here.
        TearDown();
        SetUp();
        // Has to follow SetUp, which clears the variable. A null entry leaves it unset.
        if (c.environment != nullptr) setenv("CORVANE_PARALLEL_PRESENTATION", c.environment, 1);
        TavroNativeGameLaunch launch = Launch();
        launch.parallelPresentation = c.parallelOption;
        NativeA32WindowSession session(launch);
        session.Setup();
        EXPECT_EQ(session.workerPresentation, c.worker);
        EXPECT_EQ(RunsOnWorker(session.renderCommands), c.worker);
        // The routing lifetime holds the GUI only when a worker presents; with an inline stream
        // there is nothing to route, and it stays null.
        EXPECT_EQ(session.rendererRoutingLifetime.Gui() != nullptr, c.worker);
        EXPECT_EQ(session.currentPhaseTimes, c.worker ? &session.workerPhaseTimes : &session.phaseTimes);
    }
}

TEST_F(SessionPresentationSetup, AFrameLimitKeepsTheFrameworkTargetAndStartsThePacerDisabled) {
    TavroNativeGameLaunch launch = Launch();
    // With a limit of 100 frames set-up must not call SetTargetFps at all, unlike the unlimited
    // launch in the first test, which calls it once with 0.
    launch.args.frames = 100;
    NativeA32WindowSession session(launch);
    session.Setup();
    EXPECT_TRUE(SetTargetFpsCalls().empty());
    EXPECT_FALSE(session.refreshPacer->Enabled());
}

// The visual presentation scheduler times its steps only for the extended diagnostics.
TEST_F(SessionPresentationSetup, ExtendedDiagnosticsSwitchTheVisualSchedulersTiming) {
    for (const bool extended : {false, true}) {
        SCOPED_TRACE(extended);
        TearDown();
        SetUp();
        TavroNativeGameLaunch launch = Launch();
        launch.extendedDiagnostics = extended;
        NativeA32WindowSession session(launch);
        session.Setup();
        EXPECT_EQ(session.presentationScheduler.Timings().timing_enabled, extended);
    }
}

TEST_F(SessionPresentationSetup, AnInitialStateThatCannotBeReadEndsSetUpBeforeTheGuestRuns) {
    TavroNativeGameLaunch launch = Launch();
    // The file is not written by this test, so opening it fails. The full text is compared below,
    // which ties the failure to this path.
    launch.loadState = Dir() / "start.state";
    NativeA32WindowSession session(launch);
    try {
        session.Setup();
        FAIL() << "set-up loaded a state";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "native savestate load failed: could not open savestate file: " + launch.loadState.string());
    }
    // The guest never ran.
    EXPECT_EQ(session.lastRunResult.rounds, 0u);
}

TEST_F(SessionPresentationSetup, AnHdAtlasNeedsThePacksNativeAtlas) {
    TavroNativeGameLaunch launch = Launch();
    // The image is not written either, yet the error expected below names the pack: the missing
    // pack is noticed before the image matters.
    launch.topscreenUiAtlasHd = Dir() / "atlas.png";
    NativeA32WindowSession session(launch);
    try {
        session.Setup();
        FAIL() << "set-up took an HD atlas without a pack";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "--topscreen-ui-atlas-hd needs the Unicadre 3.0 atlas in the TopScreen pack");
    }
}

TEST_F(SessionPresentationSetup, TheHdAtlasIsSizedByThePacksProfileTexture) {
    // A version-2 pack whose one profile texture is the 2 x 2 native atlas, and a 1 x 1 HD image.
    const std::string name = "tavro/topscreen/3.0/ui_atlas";
    // Sixteen bytes are 2 x 2 pixels of four bytes each.
    const std::vector<std::uint8_t> payload(16, 0x40);
    // This is 64-bit FNV-1a: the byte is mixed in with xor before the multiplication. The hash
    // covers the payload alone and has to be worked out again if the payload changes.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const std::uint8_t byte : payload) hash = (hash ^ byte) * 0x100000001B3ull;
    std::vector<std::uint8_t> pack = {'T', 'V', 'T', 'U', 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    // Appends the low byte first, whatever the host's byte order: the 28-character name length
    // becomes 1C 00 00 00.
    const auto le = [&pack](std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) pack.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    le(name.size(), 4);
    le(2, 2);
    le(2, 2);
    le(0, 4);
    le(payload.size(), 4);
    le(hash, 8);
    pack.insert(pack.end(), name.begin(), name.end());
    pack.insert(pack.end(), payload.begin(), payload.end());
    const std::uint8_t png[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
        0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
        0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    TavroNativeGameLaunch launch = Launch();
    launch.topscreenTextureOverrides = Dir() / "overrides.tvtu";
    launch.topscreenUiAtlasHd = Dir() / "atlas.png";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // set-up opens it.
    std::ofstream(launch.topscreenTextureOverrides, std::ios::binary)
        .write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
    std::ofstream(launch.topscreenUiAtlasHd, std::ios::binary)
        .write(reinterpret_cast<const char*>(png), sizeof png);
    NativeA32WindowSession session(launch);
    try {
        session.Setup();
        FAIL() << "set-up took an HD atlas smaller than the native one";
    } catch (const std::runtime_error& error) {
        // The image is 1 x 1 and the native atlas 2 x 2, so no whole scale factor fits.
        EXPECT_STREQ(error.what(), "the TopScreen HD UI atlas is not a multiple of the native atlas size");
    }
}

// What happened during a tear-down, in order; written from both threads.
class TearDownLog {
public:
    void Add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<std::string> Entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

// Writes its entry when the last holder lets go: held by the connections the session undoes.
struct EntryOnRelease {
    // Not owned: the log, and the promise below if there is one, must outlive every holder of the
    // marker.
    TearDownLog* log;
    std::string entry;
    std::promise<void>* released = nullptr;
    ~EntryOnRelease() {
        // The entry is written before the promise is fulfilled. A thread woken by the promise
        // therefore adds its own entry after this one, which keeps the order in the log reliable.
        log->Add(entry);
        if (released != nullptr) released->set_value();
    }
};

TEST_F(SessionPresentationSetup, TearDownUndoesThePresentationConnectionsInOrderBeforeTheProcessGoes) {
    const TavroNativeGameLaunch launch = Launch();
    // The log and the promise are declared outside the session's scope because the markers write
    // to them while the session is being destroyed.
    TearDownLog log;
    std::promise<void> routingEmptied;
    {
        NativeA32WindowSession session(launch);
        session.Setup();
        ASSERT_TRUE(session.workerPresentation);
        auto* gui = dynamic_cast<Fast::Fast3dGui*>(session.gui.get());
        ASSERT_NE(gui, nullptr);
        ASSERT_EQ(session.rendererRoutingLifetime.Gui(), gui);

        // The same connections as set-up's, each holding a marker of its own release.
        auto routing = std::make_shared<EntryOnRelease>(&log, "routing emptied", &routingEmptied);
        gui->SetRendererRouting({[routing](std::function<void()> call) { call(); },
                                 [routing](std::function<void()> call) { call(); }});
        // Gives up the test's own reference. The two routing functions now hold the last ones, so
        // the entry appears when both are dropped; the same pattern follows for the other two
        // markers.
        routing.reset();
        auto memory = std::make_shared<EntryOnRelease>(&log, "memory callbacks removed", nullptr);
        made.api->SetPicaPhysicalMemoryAccess([memory](std::uint32_t, std::span<std::uint8_t>) { return false; },
                                              {}, {}, {}, {});
        memory.reset();
        auto observer = std::make_shared<EntryOnRelease>(&log, "write observer emptied", nullptr);
        session.process->Memory().SetWriteObserver([observer](std::uint32_t, std::uint64_t) {});
        observer.reset();
        // A worker command still running when the session goes: it ends only once the routing is gone.
        std::shared_future<void> emptied = routingEmptied.get_future().share();
        // If tear-down waited for the worker before removing the routing, this command would never
        // end and the test would hang. The future is shared because a callable kept in a
        // std::function must be copyable, and a plain future is not.
        session.renderCommands.Submit(
            [emptied, &log] {
                emptied.wait();
                log.Add("worker command finished");
            },
            false);
    }
    // The worker finishes before the memory callbacks and the write observer go, so a command
    // still in flight can use both.
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"routing emptied", "worker command finished",
                                                       "memory callbacks removed", "write observer emptied"}));
}

}  // namespace
