/*
 * Drives one GraphicsSettingsRuntime from a render thread and a settings thread at once and checks
 * rules that must hold for any interleaving. RunRendererAgainstMainThread loops RenderFrame on a
 * second thread while the calling thread applies RandomSettings, with a Watchdog over both. Once
 * the threads are joined, ExpectTheTransactionComesToRest brings the presentation transaction to
 * Idle. The first test runs without a configuration file; the second stores into a real one that a
 * third thread saves as well. The seeds are fixed but the interleaving is not, so no exact
 * sequence is expected.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/presentation_settings_value.h"
#include "runtime_test_support.h"
#include "tavro_test/machine_wait.h"
#include "tavro_test/temp_dir.h"
#include "vorn/config/Config.h"

namespace Fast::Tavro {
namespace {

using State = PresentationTransactionState;

constexpr int kIterations = 10'000;

// Ends the process when the threads have not finished in time: a deadlock must not hang the suite.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              // The predicate covers spurious wake-ups and a destructor that ran before the wait
              // began; without it such a notification would be lost and the limit would run out.
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fputs("graphics settings runtime threads did not finish in time\n", stderr);
                  // A stuck thread cannot be joined, so a failed check could not end the test;
                  // only ending the process can.
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            // Setting the flag under the mutex keeps it from falling between the waiter's check
            // and its sleep, where the notification would be missed.
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Must stay the last member: members are initialised in order of declaration, and the thread
    // uses the three above as soon as it starts.
    std::thread thread_;
};

// One frame of the renderer in its calling order. Returns false when an invariant broke.
bool RenderFrame(GraphicsSettingsRuntime& runtime, std::mt19937& random, bool& appliedOnce,
                 std::uint64_t& lastRevision) {
    runtime.TickPresentation();
    const GraphicsSettings snapshot = runtime.Snapshot();
    const PresentationTransactionStatus status = runtime.PresentationStatus();
    // A rollback is acknowledged without exception, while a change being applied is refused in
    // about one of four cases. Snapshot and status come from separate calls, so the other thread
    // may have changed the settings in between.
    if (status.State == State::RollingBack) {
        runtime.AcknowledgePresentationApplied(snapshot);
    } else if (status.State == State::Applying) {
        if (random() % 4 == 0) {
            runtime.RejectPresentationApply(snapshot, "the display refused the mode");
        } else {
            runtime.AcknowledgePresentationApplied(snapshot);
        }
    } else if (!appliedOnce) {
        appliedOnce = true;
    }

    runtime.SetCapability(static_cast<GraphicsCapability>(random() % kGraphicsCapabilityCount),
                          random() % 3 != 0, "published by the render thread");
    const VersionedGraphicsSettings frame = runtime.SnapshotForRendering();
    const GraphicsCapabilities capabilities = runtime.Capabilities();
    GraphicsDisplayMetrics metrics;
    metrics.OutputWidth = frame.Settings.Output.Width;
    metrics.OutputHeight = frame.Settings.Output.Height;
    metrics.RenderScale = frame.Settings.RenderScale;
    runtime.PublishDisplayMetrics(metrics);
    if (random() % 8 == 0) {
        runtime.PublishSceneExtent(metrics.OutputWidth / 2, metrics.OutputHeight / 2);
    }

    const EffectsSettings& effects = frame.Settings.Effects;
    const bool nativeLighting = effects.SurfaceLighting == SurfaceLightingMode::Native ||
                                effects.SurfaceLighting == SurfaceLightingMode::NativePBR;
    // Revisions may repeat but not go back. RandomSettings combines native lighting freely with
    // global illumination and directional shadows, so the snapshot for rendering has to have
    // switched both off.
    const bool consistent =
        frame.Revision >= lastRevision &&
        (!nativeLighting || (effects.GlobalIllumination.Mode == GlobalIlluminationMode::Off &&
                             effects.DirectionalShadows.Mode == DirectionalShadowMode::Off)) &&
        capabilities.Get(GraphicsCapability::Mxao).reason.size() <= 64;
    // Updated after a broken frame too, so each frame is compared with the one directly before it.
    lastRevision = frame.Revision;
    return consistent;
}

GraphicsSettings RandomSettings(const GraphicsSettings& base, std::mt19937& random) {
    static constexpr std::uint32_t kSizes[][2] = {{1280, 720}, {1920, 1080}, {2560, 1440}};
    // Fields not drawn below keep the value of the base, so changes build on one another over the
    // rounds.
    GraphicsSettings settings = base;
    settings.Preset = random() % 8 == 0 ? GraphicsPreset::Authentic : GraphicsPreset::Custom;
    settings.Window.Mode = static_cast<GraphicsWindowMode>(random() % 3);
    const auto& size = kSizes[random() % 3];
    settings.Output.Width = size[0];
    settings.Output.Height = size[1];
    settings.Presentation.VSync = random() % 2 == 0;
    settings.RenderScale = 0.5f + static_cast<float>(random() % 4) * 0.25f;
    settings.Effects.SurfaceLighting = static_cast<SurfaceLightingMode>(random() % 4);
    settings.Effects.AO.Mode = static_cast<AmbientOcclusionMode>(random() % 4);
    settings.Effects.GlobalIllumination.Mode = static_cast<GlobalIlluminationMode>(random() % 3);
    settings.Effects.DirectionalShadows.Mode = static_cast<DirectionalShadowMode>(random() % 2);
    settings.TexturePacks.Razizi.AdaptiveTextureMemory = random() % 2 == 0;
    settings.Effects.Reflections.Materials.resize(random() % 4);
    return settings;
}

// The renderer's frames on one thread against the settings window's changes on this one, `iterations`
// each. Returns whether every frame saw consistent settings.
bool RunRendererAgainstMainThread(GraphicsSettingsRuntime& runtime, const TestRuntime::ManualClock& clock,
                                  int iterations) {
    // Written by the render thread and only ever set to false, so one bad frame decides the
    // result.
    std::atomic<bool> renderConsistent = true;
    // Declared before the render thread starts and destroyed after it is joined, so the limit
    // covers the join too.
    const Watchdog watchdog(tavro_test::MachineBound(std::chrono::seconds(240)));
    std::thread render([&] {
        // Each thread has a generator of its own, as std::mt19937 must not be shared without a
        // lock.
        std::mt19937 random(7);
        bool appliedOnce = false;
        std::uint64_t lastRevision = 0;
        for (int frame = 0; frame < iterations; ++frame) {
            if (!RenderFrame(runtime, random, appliedOnce, lastRevision)) {
                renderConsistent = false;
            }
        }
    });

    std::mt19937 random(11);
    for (int change = 0; change < iterations; ++change) {
        const GraphicsSettings settings = RandomSettings(runtime.Snapshot(), random);
        // Cases 0 to 4 come up in about a tenth of the rounds each; the other half are ordinary
        // applies.
        switch (random() % 10) {
            case 0: runtime.RestorePreferences(settings, false); break;
            case 1: runtime.ConfirmPresentation(); break;
            case 2: runtime.RollbackPresentation(); break;
            case 3: runtime.PresentationConfirmationVisible(); break;
            case 4: runtime.ToggleNativePresentationOverride(); break;
            default: runtime.Apply(settings, random() % 2 == 0); break;
        }
        // Moves the manual clock by 0 to 39, so time passes for the transaction without real
        // waiting.
        clock.Advance(random() % 40);
        // The results are dropped; the two calls are there to read while the render thread rejects
        // and publishes.
        runtime.LastPresentationRejection();
        runtime.DisplayMetrics();
    }
    render.join();
    return renderConsistent;
}

// Whatever the interleaving, the transaction can still be brought to rest and then shows what the
// settings say.
void ExpectTheTransactionComesToRest(GraphicsSettingsRuntime& runtime) {
    // The limit of four steps makes a transaction that never settles fail the check below instead
    // of looping forever.
    for (int step = 0; step < 4 && runtime.PresentationStatus().State != State::Idle; ++step) {
        runtime.ConfirmPresentation();
        runtime.AcknowledgePresentationApplied(runtime.Snapshot());
    }
    const PresentationTransactionStatus status = runtime.PresentationStatus();
    EXPECT_EQ(status.State, State::Idle);
    EXPECT_EQ(status.LastKnownGood, GetPresentationSettings(runtime.Snapshot()));
}

TEST(GraphicsSettingsRuntimeConcurrency, RendererAndMainThreadShareTheRuntime) {
    const TestRuntime::ManualClock clock;
    const auto runtime = TestRuntime::Make({}, clock);
    EXPECT_TRUE(RunRendererAgainstMainThread(*runtime, clock, kIterations));
    ExpectTheTransactionComesToRest(*runtime);
}

// The configuration file as the program keeps it: one instance over a real file, which the settings
// store into from both threads while a third thread saves keys of its own.
class ConfigFilePort final : public GraphicsSettingsPersistencePort {
public:
    // Keeps a reference, so the configuration must outlive the port; the test declares it before
    // the slot and the runtime, which makes it the last of them to be destroyed.
    explicit ConfigFilePort(Vorn::Config& config) : config_(config) {}
    bool LoadRoot(nlohmann::json& root) override {
        root = config_.GetNestedJson();
        return true;
    }
    bool StoreGraphics(const nlohmann::json& block) override { return config_.SetBlock("Graphics", block); }
    bool StoreGraphicsPresets(const nlohmann::json& block) override {
        return config_.SetBlock("GraphicsPresets", block);
    }
    bool StoreGraphicsBackup(const std::string& key, const nlohmann::json& block) override {
        return config_.SetBlock(key, block);
    }

private:
    Vorn::Config& config_;
};

TEST(GraphicsSettingsRuntimeConcurrency, StoresFromBothThreadsAndAThirdSaverShareTheConfigurationFile) {
    const tavro_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "settings.json";
    Vorn::Config config(path.string());
    GraphicsSettingsPersistencePortSlot slot;
    slot.Install(std::make_shared<ConfigFilePort>(config));
    const TestRuntime::ManualClock clock;
    // The port has to be installed by now, because the runtime takes it from the slot when
    // constructed.
    GraphicsSettingsRuntime runtime(TestRuntime::Lookup({}), clock.Function(), slot);

    std::atomic<bool> stop = false;
    // Needs no atomic: only the saver touches it while running, and this thread reads it after the
    // join.
    int saved = 0;
    std::thread saver([&] {
        while (!stop) {
            config.SetInt("Other.Counter", ++saved);
            config.Save();
        }
    });
    // Every store writes and syncs the whole file, so fewer rounds than without a file.
    EXPECT_TRUE(RunRendererAgainstMainThread(runtime, clock, 400));
    // Has to come before the join, since the saver loops until it sees the flag.
    stop = true;
    saver.join();
    ExpectTheTransactionComesToRest(runtime);
    // Runs after the other threads have ended, so no later writer can follow these stores.
    runtime.SavePending();
    runtime.RetrySave();

    // The file holds the last of every writer: the settings as they stand and the third thread's key.
    std::ifstream file(path);
    // With exceptions off, a damaged file yields a discarded value, which fails the object check
    // below instead of throwing.
    const nlohmann::json root = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(root.is_object());
    EXPECT_EQ(root.value("Other", nlohmann::json()).value("Counter", 0), saved);
    // Only a successful last store promises that the file matches the runtime. The comparison goes
    // through the loader and serialises both sides, so it covers the way back from the file too.
    if (runtime.SaveState() == GraphicsSettingsSaveState::Saved) {
        const GraphicsSettingsLoadResult stored = LoadGraphicsSettingsConfig(root, GraphicsSettings{});
        EXPECT_EQ(SerializeGraphicsSettings(stored.Settings), SerializeGraphicsSettings(runtime.Snapshot()));
    }
}

}  // namespace
}  // namespace Fast::Tavro
