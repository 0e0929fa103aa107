#pragma once

// One X display per test suite and an SDL Vulkan window per test, the renderer's validation layer on,
// and the renderer's log lines collected.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "scoped_env.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"

namespace vulkan_backend_test {

// The first frame start configures the texture packs, whose worker then moves their generation, and a
// frame start retires textures of another generation: tests that keep textures across frames begin
// after two frames with the worker idle.
inline void SettleTexturePacks(Fast::GfxRenderingAPIVulkan& renderer) {
    for (int frame = 0; frame < 2; ++frame) {
        renderer.StartFrame();
        renderer.EndFrame();
        renderer.FinishRender();
        while (::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Snapshot().busy) std::this_thread::yield();
    }
    renderer.WaitForIdle();
}

// The process-wide graphics settings runtime reads its environment overrides once, when it is made. It
// is made before the first test of a program that takes this header, so a variable that one test sets
// for its own life never becomes the setting of every later test in the process.
class GraphicsSettingsRuntimeMadeFirst final : public ::testing::Environment {
public:
    void SetUp() override { (void)Fast::Tavro::GraphicsSettingsRuntime::Instance(); }
};
inline const ::testing::Environment* const kGraphicsSettingsRuntimeMadeFirst =
    ::testing::AddGlobalTestEnvironment(new GraphicsSettingsRuntimeMadeFirst);

// Changes the process-wide graphics settings for the life of the object, then puts back what it found.
// The change is judged as if every capability were available, as an environment override is: a test
// asks for a mode this build lacks to see its fallback.
class ScopedGraphicsSettings {
public:
    explicit ScopedGraphicsSettings(const std::function<void(Fast::Tavro::GraphicsSettings&)>& change) {
        Fast::Tavro::GraphicsSettingsRuntime& runtime = Fast::Tavro::GraphicsSettingsRuntime::Instance();
        saved_ = runtime.Snapshot();
        // A chosen mode is a custom choice, made on the custom preset as an override is: another
        // preset would reset it.
        Fast::Tavro::GraphicsSettings settings =
            saved_.Preset == Fast::Tavro::GraphicsPreset::Custom
                ? saved_
                : Fast::Tavro::GraphicsSettingsService::Preset(Fast::Tavro::GraphicsPreset::Custom);
        change(settings);
        EXPECT_TRUE(runtime.RestorePreferences(settings, false).Accepted());
        // Kept at once, as settings the session started with are.
        runtime.ConfirmPresentation();
    }
    ~ScopedGraphicsSettings() {
        Fast::Tavro::GraphicsSettingsRuntime& runtime = Fast::Tavro::GraphicsSettingsRuntime::Instance();
        runtime.RestorePreferences(saved_, false);
        runtime.ConfirmPresentation();
    }
    ScopedGraphicsSettings(const ScopedGraphicsSettings&) = delete;
    ScopedGraphicsSettings& operator=(const ScopedGraphicsSettings&) = delete;

private:
    Fast::Tavro::GraphicsSettings saved_;
};

// Synchronization validation, in the setting names of older and newer validation layers, for the
// renderers made while the object lives.
struct ScopedSynchronizationValidation {
    ScopedEnv validateSync{"VK_KHRONOS_VALIDATION_VALIDATE_SYNC", "true"};
    ScopedEnv layerEnables{"VK_LAYER_ENABLES", "VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT"};
};

class BackendWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tavro_test::PrepareGpuTestEnvironment();
        display_ = std::make_unique<tavro_test::VirtualDisplay>();
    }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        window_ = std::make_unique<Fast::GfxWindowBackendSDL2>();
        window_->Init("vk swap chain test", "Vulkan", false, 320, 240, 0, 0);
        ASSERT_TRUE(window_->UsesVulkan());
        previous_logger_ = spdlog::default_logger();
        auto logger = std::make_shared<spdlog::logger>("test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_));
        logger->set_level(spdlog::level::info);
        logger->set_pattern("%v");
        spdlog::set_default_logger(logger);
    }
    void TearDown() override {
        spdlog::set_default_logger(previous_logger_);
        window_->Destroy();
    }

    // Init with standard error collected.
    std::string Init(Fast::GfxRenderingAPIVulkan& renderer) {
        ::testing::internal::CaptureStderr();
        try {
            renderer.Init();
        } catch (...) {
            ::testing::internal::GetCapturedStderr();
            throw;
        }
        return ::testing::internal::GetCapturedStderr();
    }

    // The log lines so far, then none.
    std::string TakeLog() {
        std::string text = log_.str();
        log_.str("");
        return text;
    }

    static void ExpectNoValidationMessages(const Fast::GfxRenderingAPIVulkan& renderer) {
        const Fast::Tavro::RendererValidationSnapshot counters = renderer.ValidationTelemetry().Snapshot();
        EXPECT_TRUE(counters.vulkan_validation_enabled);
        EXPECT_EQ(counters.vulkan_validation_warning_count, 0u);
        EXPECT_EQ(counters.vulkan_validation_error_count, 0u);
        // The project's NRI layer reports its own errors beside the Vulkan layer's.
        EXPECT_EQ(counters.nri_validation_warning_count, 0u);
        EXPECT_EQ(counters.nri_validation_error_count, 0u);
    }

    static inline std::unique_ptr<tavro_test::VirtualDisplay> display_;
    std::unique_ptr<Fast::GfxWindowBackendSDL2> window_;
    ScopedEnv validation_{"TAVRO_VULKAN_VALIDATION", "1"};
    std::ostringstream log_;
    std::shared_ptr<spdlog::logger> previous_logger_;
};

// A renderer initialised on the window; tear-down shuts it down and expects no validation message
// (object tracking reports at device destruction whatever was left behind).
class BackendRendererTest : public BackendWindowTest {
protected:
    void SetUp() override {
        BackendWindowTest::SetUp();
        StartRenderer();
    }
    void TearDown() override {
        if (renderer_) {
            renderer_->Shutdown();
            ExpectNoValidationMessages(*renderer_);
            AfterShutdown(*renderer_);
            // The validation layer's lines name what was left or mismatched.
            if (HasFailure()) std::fprintf(stderr, "%s\n", TakeLog().c_str());
            renderer_.reset();
        }
        BackendWindowTest::TearDown();
    }
    // More checks of the shut-down renderer.
    virtual void AfterShutdown(const Fast::GfxRenderingAPIVulkan&) {}

    // A renderer on the current window.
    void StartRenderer() {
        renderer_ = std::make_unique<Fast::GfxRenderingAPIVulkan>(window_.get());
        Init(*renderer_);
    }
    void Start() {
        renderer_->StartFrame();
        ASSERT_TRUE(renderer_->HasActiveFrame());
    }
    // The frame's work may still be running on the GPU afterwards.
    void Finish() {
        renderer_->EndFrame();
        renderer_->FinishRender();
    }
    void FinishAndWait() {
        Finish();
        renderer_->WaitForIdle();
    }

    std::unique_ptr<Fast::GfxRenderingAPIVulkan> renderer_;
};

// A renderer on the window whose process-wide settings ask for the window's own 320 x 240 windowed
// output, its presentation settings held; a frame left open is ended before the shut-down, and the
// settings found are put back (later tests find what this one found).
class WindowedRendererTest : public BackendWindowTest {
protected:
    void SetUp() override {
        BackendWindowTest::SetUp();
        Fast::Tavro::GraphicsSettingsRuntime& runtime = Fast::Tavro::GraphicsSettingsRuntime::Instance();
        saved_ = runtime.Snapshot();
        Fast::Tavro::GraphicsSettings settings = saved_;
        settings.Window.Mode = Fast::Tavro::GraphicsWindowMode::Windowed;
        settings.Output.Width = 320;
        settings.Output.Height = 240;
        runtime.Apply(settings, false);
        renderer_ = std::make_unique<Fast::GfxRenderingAPIVulkan>(window_.get());
        Init(*renderer_);
        renderer_->SetPresentationSettingsHeld(true);
    }
    void TearDown() override {
        if (renderer_->HasActiveFrame()) renderer_->EndFrame();
        renderer_->FinishRender();
        renderer_->Shutdown();
        ExpectNoValidationMessages(*renderer_);
        AfterShutdown(*renderer_);
        if (HasFailure()) std::fprintf(stderr, "%s\n", TakeLog().c_str());
        renderer_.reset();
        Fast::Tavro::GraphicsSettingsRuntime::Instance().Apply(saved_, false);
        BackendWindowTest::TearDown();
    }
    // More checks of the shut-down renderer.
    virtual void AfterShutdown(Fast::GfxRenderingAPIVulkan&) {}

    std::unique_ptr<Fast::GfxRenderingAPIVulkan> renderer_;
    Fast::Tavro::GraphicsSettings saved_;
};

}  // namespace vulkan_backend_test
