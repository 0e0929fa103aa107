#pragma once

// A session over the recording renderer and the mini-title, on a scripted host clock: every sleep is
// recorded and advances the clock. Tear-down puts back the clock, the framework starter, the graphics
// settings and the frontend switches this process-wide state had.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "elf_title/elf_title_session.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_native/launcher/harness/tavro_demo_host_clock.h"
#include "tavro_native/session/tavro_native_a32_window_framework.h"
#include "tavro_test/recording_session_framework.h"
#include "vorn/frontend/Frontend.h"
#include "vorn_test_support.h"

namespace session_test {

class RecordingSessionTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        tavro_test::BindElfTitleModule(TAVRO_MINITITLE_MODULE);
        previousStarter = TavroA32Window::SetNativeFrameworkStarter(&tavro_test::StartRecordingSessionFramework);
        DemoHostClock clock;
        clock.steadyNanoseconds = [this] { return nowNanoseconds.load(); };
        clock.sleep = [this](std::chrono::nanoseconds duration) {
            {
                const std::lock_guard<std::mutex> lock(sleepsMutex);
                sleeps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
            }
            nowNanoseconds += duration.count();
        };
        previousClock = InstallDemoHostClock(std::move(clock));
        originalSettings = Fast::Tavro::GraphicsSettingsRuntime::Instance().Snapshot();
        SondrelFrontend::NativeFrontendEnabled = false;
    }
    void TearDown() override {
        Fast::Tavro::GraphicsSettingsRuntime::Instance().Apply(originalSettings, false);
        SondrelFrontend::NativeFrontendEnabled = false;
        SondrelFrontend::StartupVisible = true;
        InstallDemoHostClock(std::move(previousClock));
        unsetenv("CORVANE_PARALLEL_PRESENTATION");
        TavroA32Window::SetNativeFrameworkStarter(previousStarter);
        tavro_test::RecordingSessionFrameworkPair() = {};
        AppDirectoryTest::TearDown();
    }

    // Read from another thread while a session runs.
    std::atomic<std::int64_t> nowNanoseconds{1'000'000'000};
    std::mutex sleepsMutex;
    std::vector<std::int64_t> sleeps;  // milliseconds
    Fast::Tavro::GraphicsSettings originalSettings;
    DemoHostClock previousClock;
    TavroA32Window::NativeFrameworkStarter previousStarter = nullptr;
};

}  // namespace session_test
