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

#include "fast/tavro/settings/presentation_settings_value.h"
#include "runtime_test_support.h"
#include "tavro_test/machine_wait.h"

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
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fputs("graphics settings runtime threads did not finish in time\n", stderr);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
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
    std::thread thread_;
};

// One frame of the renderer in its calling order. Returns false when an invariant broke.
bool RenderFrame(GraphicsSettingsRuntime& runtime, std::mt19937& random, bool& appliedOnce,
                 std::uint64_t& lastRevision) {
    runtime.TickPresentation();
    const GraphicsSettings snapshot = runtime.Snapshot();
    const PresentationTransactionStatus status = runtime.PresentationStatus();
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
    const bool consistent =
        frame.Revision >= lastRevision &&
        (!nativeLighting || (effects.GlobalIllumination.Mode == GlobalIlluminationMode::Off &&
                             effects.DirectionalShadows.Mode == DirectionalShadowMode::Off)) &&
        capabilities.Get(GraphicsCapability::Mxao).reason.size() <= 64;
    lastRevision = frame.Revision;
    return consistent;
}

GraphicsSettings RandomSettings(const GraphicsSettings& base, std::mt19937& random) {
    static constexpr std::uint32_t kSizes[][2] = {{1280, 720}, {1920, 1080}, {2560, 1440}};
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

TEST(GraphicsSettingsRuntimeConcurrency, RendererAndMainThreadShareTheRuntime) {
    const TestRuntime::ManualClock clock;
    const auto runtime = TestRuntime::Make({}, clock);
    std::atomic<bool> renderConsistent = true;
    {
        const Watchdog watchdog(tavro_test::MachineBound(std::chrono::seconds(240)));
        std::thread render([&] {
            std::mt19937 random(7);
            bool appliedOnce = false;
            std::uint64_t lastRevision = 0;
            for (int frame = 0; frame < kIterations; ++frame) {
                if (!RenderFrame(*runtime, random, appliedOnce, lastRevision)) {
                    renderConsistent = false;
                }
            }
        });

        std::mt19937 random(11);
        for (int change = 0; change < kIterations; ++change) {
            const GraphicsSettings settings = RandomSettings(runtime->Snapshot(), random);
            switch (random() % 10) {
                case 0: runtime->RestorePreferences(settings, false); break;
                case 1: runtime->ConfirmPresentation(); break;
                case 2: runtime->RollbackPresentation(); break;
                case 3: runtime->PresentationConfirmationVisible(); break;
                case 4: runtime->ToggleNativePresentationOverride(); break;
                default: runtime->Apply(settings, random() % 2 == 0); break;
            }
            clock.Advance(random() % 40);
            runtime->LastPresentationRejection();
            runtime->DisplayMetrics();
        }
        render.join();
    }
    EXPECT_TRUE(renderConsistent);

    // Whatever the interleaving, the transaction can still be brought to rest and then shows what
    // the settings say.
    for (int step = 0; step < 4 && runtime->PresentationStatus().State != State::Idle; ++step) {
        runtime->ConfirmPresentation();
        runtime->AcknowledgePresentationApplied(runtime->Snapshot());
    }
    const PresentationTransactionStatus status = runtime->PresentationStatus();
    EXPECT_EQ(status.State, State::Idle);
    EXPECT_EQ(status.LastKnownGood, GetPresentationSettings(runtime->Snapshot()));
}

}  // namespace
}  // namespace Fast::Tavro
