/*
 * Drives a converted guest program from a test, without a window. A session turns the manifest
 * into a host configuration, starts the host services, creates the process on them and mounts the
 * image, in that order. After that the guest moves on through RunUntilWait, called directly or
 * from within a refresh, and its latest result in last_run_ is what RunToExit looks at. The title
 * code module is bound separately and for the whole test process, not per session.
 */
#include "elf_title/elf_title_session.h"

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_native/guest/process/native_a32_run_until_wait.h"
#include "tavro_native/host/image/native_a32_process_image_mount.h"

namespace tavro_test {

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kBlockBudget = 1'000'000;
// A guest that never waits must not hang a test.
constexpr std::uint64_t kMaxRunsPerWait = 4096;

// A static object, so the reference given to each process stays valid however long the session
// lives.
const tavro::recomp::a32::Registry& EmptyRegistry() {
    static const tavro::recomp::a32::Registry registry{};
    return registry;
}

}  // namespace

void BindElfTitleModule(const std::filesystem::path& module) {
    static std::mutex mutex;
    static std::filesystem::path bound;
    std::lock_guard<std::mutex> lock(mutex);
    if (!bound.empty()) {
        // Paths are compared as written, so two spellings of the same file count as different
        // modules.
        if (bound != module) throw std::runtime_error("title code module already bound: " + bound.string());
        return;
    }
    ConfigureTitlePlugin(module);
    // Set only after ConfigureTitlePlugin returns, so a call that throws there leaves nothing
    // bound.
    bound = module;
    if (!TavroWholeAotAvailable()) throw std::runtime_error("title code module offers no compiled code: " + module.string());
}

// Passes an empty function, which the main constructor tests for and skips.
ElfTitleSession::ElfTitleSession(const std::filesystem::path& manifest, const std::filesystem::path& save_root)
    : ElfTitleSession(manifest, save_root, HostConfigure{}) {}

ElfTitleSession::ElfTitleSession(const std::filesystem::path& manifest, const std::filesystem::path& save_root,
                                 const HostConfigure& configure) {
    std::string error;
    auto loaded = LoadNativeA32ProcessImageManifest(manifest, &error);
    if (!loaded) throw std::runtime_error("process manifest: " + error);
    manifest_ = std::move(*loaded);

    NativeA32CtrHostConfig config;
    // Limits and starting values share one index, the resource type, and become signed for the
    // host configuration.
    for (std::size_t i = 0; i < kResourceTypeCount; ++i) {
        config.limit_values[i] = static_cast<std::int64_t>(manifest_.resource_limit_values[i]);
        config.current_values[i] = static_cast<std::int64_t>(manifest_.resource_initial_values[i]);
    }
    config.linear_heap_base_address = manifest_.linear_heap_base_address;
    config.linear_heap_size = manifest_.linear_heap_size;
    config.heap_base_address = manifest_.heap_base_address;
    config.heap_size = manifest_.heap_size;
    config.romfs_image_path = manifest_.romfs_image_path;
    config.romfs_service_offset = manifest_.romfs_service_offset;
    config.romfs_service_size = manifest_.romfs_service_size;
    config.save_data_root = save_root;
    config.fs_request_callback = [] {};
    // Runs after all manifest values are filled in, so it can override any of them, and before the
    // configuration is moved into the services.
    if (configure) configure(config);
    host_ = std::make_unique<NativeA32CtrHostServices>(std::move(config));

    // The process is built on *host_. Since host_ is declared before process_, the process is
    // destroyed first; keep that member order.
    process_ = std::make_unique<NativeA32Process>(EmptyRegistry(), *host_);
    if (!MountNativeA32ProcessImage(*process_, manifest_, std::filesystem::path{}, &error)) {
        throw std::runtime_error("process image mount: " + error);
    }
}

const NativeA32ProcessRunResult& ElfTitleSession::RunUntilWait() {
    // The returned reference is to last_run_, so the next run overwrites what the caller sees;
    // copy the result to compare two runs.
    last_run_ = RunUntilGuestWait(*process_, kBlockBudget, kMaxRunsPerWait);
    return last_run_;
}

void ElfTitleSession::UpdateGuestServicesForRefresh() {
    // Counted before the work, so a refresh that throws is included in Refreshes().
    ++refreshes_;
    // Lets the service steps run the guest in between; each such run also updates last_run_ and
    // throws if the guest cannot go on.
    const std::function<void()> run = [this] { RequireRunnableGuest(RunUntilWait()); };
    const TavroA32Window::NativeGuestRefreshServices services{*host_, *process_, last_run_, run};
    TavroA32Window::AdvanceNativeGuestClock(services, clock_);
    TavroA32Window::AdvanceNativeGuestHid(services, input_);
    // No audio emulation mixes here: each due frame is only signalled.
    TavroA32Window::ServeNativeDspAudioFrames(services, host_->TakePendingDspAudioFrames(), [] {});
    TavroA32Window::SignalNativeGuestVBlank(*host_, process_->Memory());
}

void ElfTitleSession::SetRefreshClock(std::uint64_t target_tick, std::uint64_t remainder) {
    // Both values belong together: pass the pair read from RefreshTargetTick and RefreshRemainder.
    // The refresh count is left as it is.
    clock_.nextVblankTick = target_tick;
    clock_.vblankTickRemainder = remainder;
}

bool ElfTitleSession::RunToExit(std::uint64_t max_refreshes) {
    for (std::uint64_t i = 0; i < max_refreshes; ++i) {
        if (last_run_.status == kRunExited) return true;
        UpdateGuestServicesForRefresh();
    }
    // Catches an exit during the last allowed refresh. With a maximum of 3 and an exit in the
    // third, the loop ends without having seen it. A maximum of 0 only reports the present state.
    return last_run_.status == kRunExited;
}

std::uint32_t ElfTitleSession::Read32(std::uint32_t address) {
    std::uint32_t value = 0;
    if (!process_->Memory().Read32(address, &value)) {
        // The address appears in decimal, so 0x100000 reads as 1048576.
        throw std::runtime_error("guest word not readable at " + std::to_string(address));
    }
    return value;
}

}  // namespace tavro_test
