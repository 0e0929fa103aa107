#pragma once

// Test driver for a converted guest program: builds the host services from the process image
// manifest, creates the guest process, mounts the image and runs the guest through the bound title
// code module; each refresh runs the window session's own OS-service steps.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "tavro_native/guest/native_a32_host_services.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/image/native_a32_process_manifest.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/input/quarrow_hid_state.h"
#include "tavro_native/session/tavro_native_a32_window_frame_refresh_services.h"

namespace tavro_test {

// Selects the title code module for this test process; the module can be chosen only once per
// process, so a later call with another path throws std::runtime_error, as does a module that
// offers no compiled code.
void BindElfTitleModule(const std::filesystem::path& module);

class ElfTitleSession {
public:
    // Throws std::runtime_error naming the step that failed.
    ElfTitleSession(const std::filesystem::path& manifest, const std::filesystem::path& save_root);
    // `configure` adjusts the host configuration built from the manifest before the services start
    // (a PICA front end, its composition inputs).
    using HostConfigure = std::function<void(TavroNativeGame::NativeA32CtrHostConfig&)>;
    ElfTitleSession(const std::filesystem::path& manifest, const std::filesystem::path& save_root,
                    const HostConfigure& configure);

    TavroNativeGame::NativeA32CtrHostServices& Host() { return *host_; }
    TavroNativeGame::NativeA32Process& Process() { return *process_; }
    const TavroNativeGame::NativeA32ProcessImageManifest& Manifest() const { return manifest_; }

    // Runs until the guest waits (or exits or faults); the result is also kept as LastRun().
    const TavroNativeGame::NativeA32ProcessRunResult& RunUntilWait();
    const TavroNativeGame::NativeA32ProcessRunResult& LastRun() const { return last_run_; }

    // One guest refresh: the clock in steps that wake sleepers, then HID with Input(), the DSP
    // frames (signalled, not mixed) and VBlank. A faulted guest throws "native A32 process
    // faulted: ...", a failed service step the session's own message.
    void UpdateGuestServicesForRefresh();
    std::uint64_t Refreshes() const { return refreshes_; }
    Quarrow::Input::HidState& Input() { return input_; }
    // Where the refresh clock stands; part of a capture when a run continues from one.
    std::uint64_t RefreshTargetTick() const { return clock_.nextVblankTick; }
    std::uint64_t RefreshRemainder() const { return clock_.vblankTickRemainder; }
    const TavroA32Window::NativeGuestRefreshClock& Clock() const { return clock_; }
    void SetRefreshClock(std::uint64_t target_tick, std::uint64_t remainder);

    // Refreshes until the guest exits; false when it has not after max_refreshes.
    bool RunToExit(std::uint64_t max_refreshes);

    std::uint32_t Read32(std::uint32_t address);

private:
    TavroNativeGame::NativeA32ProcessImageManifest manifest_;
    std::unique_ptr<TavroNativeGame::NativeA32CtrHostServices> host_;
    std::unique_ptr<TavroNativeGame::NativeA32Process> process_;
    TavroNativeGame::NativeA32ProcessRunResult last_run_;
    Quarrow::Input::HidState input_;
    TavroA32Window::NativeGuestRefreshClock clock_;
    std::uint64_t refreshes_ = 0;
};

}  // namespace tavro_test
