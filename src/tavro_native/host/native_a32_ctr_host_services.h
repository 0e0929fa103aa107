#pragma once

// The console's operating system at a high level: kernel objects and handles, waits, the tick clock
// with sleeping threads, the supervisor calls, the service ports and the routing of IPC requests to
// the per-service handlers, and the event history of every request.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/native_a32_host_services.h"
#include "tavro_native/host/apt/apt_service.h"
#include "tavro_native/host/apt/ndm_service.h"
#include "tavro_native/host/dsp/dsp_service.h"
#include "tavro_native/host/fs/fs_service.h"
#include "tavro_native/host/gsp/gsp_service.h"
#include "tavro_native/host/hid/hid_service.h"
#include "tavro_native/host/kernel/kernel_object.h"
#include "tavro_native/host/kernel/native_a32_ctr_svc_event_history.h"
#include "tavro_native/host/native_a32_ctr_host_config.h"
#include "tavro_native/host/y2r/y2r_service.h"
#include "tavro_native/input/quarrow_hid_state.h"

namespace TavroNativeGame {

class NativeA32Memory;
class NativeA32Process;

// Result the console's kernel returns for a wait that expired (a poll with a time-out of 0).
inline constexpr std::uint32_t kCtrWaitTimeoutResult = 0x09401BFE;
inline constexpr std::uint32_t kCtrCurrentThreadHandle = 0xFFFF8000;
inline constexpr std::uint32_t kCtrCurrentProcessHandle = 0xFFFF8001;
inline constexpr std::uint64_t kCtrTicksPerSecond = 268111856;
inline constexpr std::uint64_t kCtrDspAudioFramePeriod = 0x140000;

class NativeA32CtrHostServices : public NativeA32HostServices {
public:
    explicit NativeA32CtrHostServices(NativeA32CtrHostConfig config);
    ~NativeA32CtrHostServices() override;

    NativeA32CtrHostServices(const NativeA32CtrHostServices&) = delete;
    NativeA32CtrHostServices& operator=(const NativeA32CtrHostServices&) = delete;

    // --- Entry points of the guest process ---
    NativeA32HostResult HandleSvc(std::uint32_t svc, tavro::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                  NativeA32HostContext& context) override;
    NativeA32HostResult HandleFallback(tavro::recomp::a32::FallbackReason reason, std::uint32_t pc,
                                       const tavro::recomp::a32::PackedOp& op, tavro::recomp::a32::GuestState& state,
                                       NativeA32Memory& memory) override;
    bool CompleteSynchronousWait(std::uint32_t svc, const NativeA32HostResult& pending,
                                 tavro::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                 NativeA32HostContext& context, std::string* error) override;

    // A guest function call gave up a wait: the registration that call made for the context's thread
    // (its newest one of the call's kind) goes; a wait the parked thread itself registered stays.
    void AbandonSynchronousWait(std::uint32_t svc, const NativeA32HostResult& pending,
                                NativeA32HostContext& context) override;

    // --- Configuration, counters and fallback record ---
    const NativeA32CtrHostConfig& Config() const { return config_; }
    bool HasPicaBackend() const;
    NativeA32CtrHostRuntimeProfile RuntimeProfile() const { return runtime_profile_; }
    std::uint32_t FallbackPc() const { return fallback_pc_; }
    std::uint8_t FallbackReason() const { return fallback_reason_; }
    std::uint32_t FallbackRawOperation() const { return fallback_raw_operation_; }
    std::uint32_t LinearHeapCursor() const { return linear_heap_cursor_; }

    // --- Handles and kernel objects ---
    using KernelObject = NativeA32CtrKernelObject;
    using HandleRecord = NativeA32CtrHandleRecord;
    using ArbiterWaiter = NativeA32CtrArbiterWaiter;
    using SynchronizationWaiter = NativeA32CtrSynchronizationWaiter;
    using SleepWaiter = NativeA32CtrSleepWaiter;
    std::uint32_t CreateHandle(std::string type, std::optional<std::uint32_t> thread = std::nullopt);
    std::uint32_t CreateHandle(std::shared_ptr<NativeA32CtrKernelObject> object);
    const NativeA32CtrHandleRecord* LookupHandle(std::uint32_t value) const;
    bool IsHandleType(std::uint32_t value, const std::string& type) const;
    std::optional<std::string> LookupHandleType(std::uint32_t value) const;
    bool CloseHandle(std::uint32_t value);
    const std::vector<NativeA32CtrHandleRecord>& Handles() const { return handles_; }
    bool IsKernelObjectReady(const NativeA32CtrKernelObject& object, std::uint32_t thread,
                             const NativeA32Process& process) const;
    static void AcquireKernelObject(NativeA32CtrKernelObject& object, std::uint32_t thread);
    void WakeSynchronizationWaiters();
    const std::vector<NativeA32CtrSynchronizationWaiter>& SynchronizationWaiters() const {
        return synchronization_waiters_;
    }
    const std::vector<NativeA32CtrArbiterWaiter>& ArbiterWaiters() const { return arbiter_waiters_; }

    // --- System clock and sleeping threads ---
    void AdvanceSystemTicks(std::uint64_t delta);
    void WakeSleepWaiters();
    std::optional<std::uint64_t> NextSleepWakeTick() const;
    std::size_t PendingSleepCount() const { return sleep_waiters_.size(); }
    std::uint64_t SystemTicks() const { return system_ticks_; }
    const std::vector<NativeA32CtrSleepWaiter>& SleepWaiters() const { return sleep_waiters_; }

    // --- DSP audio-frame clock (scheduled by the DSP service, counted by the clock) ---
    struct DspAudioFrameClock {
        bool running = false;
        std::uint64_t next_frame_tick = 0;  // 0: not scheduled
        std::uint32_t pending_frames = 0;   // saturates at 0xFFFFFFFF
    };
    DspAudioFrameClock DspAudioFrames() const;
    void SetDspAudioFrames(const DspAudioFrameClock& clock);

    // --- Event history ---
    const std::vector<NativeA32CtrSvcEvent>& SvcEvents() const { return history_.Events(); }
    const std::map<std::string, std::uint64_t>& IpcNameCounts() const { return history_.IpcNameCounts(); }
    std::uint64_t SvcEventCount() const { return history_.TotalEventCount(); }

    // --- Host state document "tavro_native_a32_ctr_host_state_v1" (state/) ---
    nlohmann::json CaptureState() const;
    // All or nothing: the state is rebuilt in a fresh object and moved in only once all of it is read.
    // `process` must already hold the restored threads; the waiters are attached to it.
    bool RestoreState(const nlohmann::json& state, NativeA32Process& process, std::string* error);
    // Member-wise; the commit of a restore.
    NativeA32CtrHostServices& operator=(NativeA32CtrHostServices&& other);

    // --- GSP service ("gsp::Gpu"): the interrupt relay, framebuffers, PICA bridges ---
    bool QueueGspInterrupt(NativeA32Memory& memory, std::uint8_t id);
    // error, when given, receives the backend's reason for a refusal.
    bool SetGspFramebuffer(std::uint32_t screen, std::uint32_t slot, std::uint32_t left, std::uint32_t right,
                           std::uint32_t stride, std::uint32_t format, std::uint32_t shown,
                           std::string* error = nullptr);
    bool ApplyGspFramebufferUpdate(NativeA32Memory& memory, std::uint32_t screen);
    // Once per guest refresh; only kFailed means a registered queue could not take the interrupt.
    NativeA32CtrVBlankDelivery SignalVBlank(NativeA32Memory& memory);
    bool SignalPicaInterrupt(NativeA32Memory& memory, TavroPicaInterruptId id);
    std::optional<std::pair<NativeA32CtrFramebuffer, std::uint32_t>> Framebuffer(std::uint32_t screen) const;
    std::optional<std::pair<NativeA32CtrFramebuffer, std::uint32_t>> TopFramebuffer() const { return Framebuffer(0); }
    std::optional<std::pair<NativeA32CtrFramebuffer, std::uint32_t>> BottomFramebuffer() const {
        return Framebuffer(1);
    }
    std::uint32_t GspPriority() const { return gsp_.gsp_priority; }
    std::uint32_t GspPriorityWithRights() const { return gsp_.gsp_priority_with_rights; }
    bool LcdForceBlack() const { return gsp_.lcd_force_black; }
    std::uint64_t UndeliveredVBlankCount() const { return gsp_.undelivered_vblanks; }
    const NativeA32CtrGspState& Gsp() const { return gsp_; }
    bool WritePicaHardwareRegisters(std::uint32_t base, std::span<const std::uint32_t> values,
                                    std::span<const std::uint32_t> masks, std::string* error);
    bool SubmitPicaGspCommand(const TavroGspCommandPacket& packet, std::span<const std::uint32_t> list,
                              NativeA32CtrPicaSubmissionResult* result, std::string* error);
    bool TakePicaPendingInterrupts(std::vector<std::uint8_t>* interrupts, std::string* error);

    // --- FS service ("fs:USER") and its file sessions ---
    const NativeA32CtrFsState& FsState() const { return fs_; }
    NativeA32CtrFsState& FsState() { return fs_; }
    // "CORVANE_FS_REQUEST_SUMMARY unserved=<n>" on standard error, for the end of a run.
    void WriteFsRequestSummary() const;

    // --- HID service ("hid:USER") ---
    // Once per refresh: writes every pad, accelerometer and gyroscope sample due by the current tick,
    // all carrying this input, and signals the events of the kinds written.
    NativeA32CtrHidAdvanceResult AdvanceHidToCurrentTick(NativeA32Memory& memory, const Quarrow::Input::HidState& input);
    bool WriteHidSample(NativeA32Memory& memory, const Quarrow::Input::HidState& input, std::uint64_t tick);
    bool WriteHidAccelerometerSample(NativeA32Memory& memory, const Quarrow::Input::HidState& input,
                                     std::uint64_t tick);
    bool WriteHidGyroscopeSample(NativeA32Memory& memory, const Quarrow::Input::HidState& input, std::uint64_t tick);
    bool HidAccelerometerEnabled() const { return hid_.hid_accelerometer_enable_count != 0; }
    bool HidGyroscopeEnabled() const { return hid_.hid_gyroscope_enable_count != 0; }
    NativeA32CtrHidRuntimeProfile HidRuntimeProfile() const { return hid_.hid_runtime_profile; }

    // --- IR service ("ir:rst") ---
    // Once per refresh (halvoric profile): one C-stick sample into every mapped "ir:rst" block.
    bool WriteIrstSample(NativeA32Memory& memory, std::int16_t x, std::int16_t y, std::uint32_t buttons);

    // --- DSP service ("dsp::DSP") ---
    // Once per refresh: the audio frames due since the last call (at most kDspMaxFramesPerTake).
    std::uint32_t TakePendingDspAudioFrames();
    // After each mixed frame: signals the (2, 2) interrupt; false when the pipe sleeps or nothing is registered.
    bool SignalDspAudioFrame();
    bool SignalDspInterrupt(std::uint32_t type, std::uint32_t channel);
    const std::vector<std::uint8_t>& DspComponent() const { return dsp_.dsp_component; }
    std::uint16_t DspProgramMask() const { return dsp_.dsp_program_mask; }
    std::uint16_t DspDataMask() const { return dsp_.dsp_data_mask; }
    std::uint16_t DspSemaphoreMask() const { return dsp_.dsp_semaphore_mask; }
    std::uint16_t DspSemaphoreValue() const { return dsp_.dsp_semaphore_value; }

    // --- APT, NDM and Y2R services ---
    const NativeA32CtrAptState& AptState() const { return apt_; }
    bool NdmSchedulerSuspended() const { return ndm_.ndm_scheduler_suspended; }
    bool NdmSchedulerRunsInBackground() const { return ndm_.ndm_scheduler_runs_in_background; }
    const CtrServices::Y2rState& Y2rState() const { return y2r_; }

private:
    using GuestState = tavro::recomp::a32::GuestState;
    friend struct HostStateDocument;  // the state document's sections read and rebuild every member

    // One request of a service, served by the request classes of its .cpp file.
    class AptRequest;
    class DspRequest;
    class FsRequest;
    class FileRequest;

    // A service's request handler, chosen by the session's type text. The command buffer lies at the
    // calling thread's thread pointer + 0x80; the event arrives prepared and the handler records it.
    using ServiceRequestHandler =
        NativeA32HostResult(GuestState& state, NativeA32Memory& memory, NativeA32HostContext& context,
                            const std::optional<std::string>& session_type, std::uint32_t command_buffer,
                            NativeA32CtrSvcEvent event);
    using ServiceHandler = ServiceRequestHandler NativeA32CtrHostServices::*;
    struct ServiceRoute {
        const char* session_type;
        ServiceHandler handler;
    };
    static const std::vector<ServiceRoute>& ServiceRoutes();

    NativeA32HostResult HandleSvcImpl(std::uint32_t svc, GuestState& state, NativeA32Memory& memory,
                                      NativeA32HostContext& context);

    // Request convention: record the event handled and answer the action, or record it unserved and
    // answer wait (which HandleSvc reports and turns into a fault).
    NativeA32HostResult Served(NativeA32CtrSvcEvent event, std::uint8_t action = kHostActionContinue);
    NativeA32HostResult Unserved(NativeA32CtrSvcEvent event);
    NativeA32CtrSvcEvent StartEvent(std::uint32_t svc, const GuestState& state, const NativeA32HostContext& context,
                                    std::string name) const;

    // --- Supervisor calls ---
    // memory
    NativeA32HostResult HandleControlMemory(GuestState& state, NativeA32Memory& memory, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleQueryMemory(GuestState& state, NativeA32Memory& memory, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleMapMemoryBlock(GuestState& state, NativeA32Memory& memory, NativeA32CtrSvcEvent event);
    // threads
    NativeA32HostResult HandleCreateThread(GuestState& state, NativeA32HostContext& context,
                                           NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleExitThread(NativeA32HostContext& context, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleSleepThread(GuestState& state, NativeA32HostContext& context,
                                          NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleDuplicateHandle(GuestState& state, NativeA32HostContext& context,
                                              NativeA32CtrSvcEvent event);
    // synchronisation
    NativeA32HostResult HandleReleaseMutex(GuestState& state, NativeA32HostContext& context,
                                           NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleCreateEvent(GuestState& state, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleSignalOrClearEvent(GuestState& state, bool signal, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleCreateAddressArbiter(GuestState& state, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleArbitrateAddress(GuestState& state, NativeA32Memory& memory,
                                               NativeA32HostContext& context, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleCloseHandle(GuestState& state, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleWaitSynchronizationN(GuestState& state, NativeA32Memory& memory,
                                                   NativeA32HostContext& context, NativeA32CtrSvcEvent event);
    // system
    NativeA32HostResult HandleGetSystemTick(GuestState& state, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleGetResourceLimit(GuestState& state, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleResourceLimitValues(GuestState& state, NativeA32Memory& memory, bool current,
                                                  NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleOutputDebugString(GuestState& state, NativeA32Memory& memory,
                                                NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleShowPauseTabHints(GuestState& state, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleOpenFrontendSettings(GuestState& state, NativeA32CtrSvcEvent event);
    // ports and IPC
    NativeA32HostResult HandleConnectToPort(GuestState& state, NativeA32Memory& memory, NativeA32CtrSvcEvent event);
    NativeA32HostResult HandleSendSyncRequest(GuestState& state, NativeA32Memory& memory,
                                              NativeA32HostContext& context, NativeA32CtrSvcEvent event);

    // waits
    bool ObjectReady(const NativeA32CtrKernelObject& object, std::uint32_t thread,
                     const NativeA32Process* process) const;
    void WakeArbiterWaiters(const NativeA32CtrKernelObject& arbiter, std::uint32_t address, std::int32_t count);
    void RemoveSleepWaiters(const NativeA32Process* process, std::uint32_t thread);

    // guest threads, asked through the waiter's own process (which may be null)
    static std::uint8_t GuestThreadStatus(const NativeA32Process* process, std::uint32_t thread);
    static std::optional<std::uint32_t> GuestThreadPriority(const NativeA32Process* process, std::uint32_t thread);
    static bool GuestThreadWaiting(const NativeA32Process* process, std::uint32_t thread);
    // Writes the given registers of a waiting thread and makes it ready; false when it is not waiting.
    static bool ResumeGuestThread(NativeA32Process* process, std::uint32_t thread, std::optional<std::uint32_t> r0,
                                  std::optional<std::uint32_t> r1);

    // --- Service request handlers (ServiceRoutes) ---
    ServiceRequestHandler HandleSrvRequest;
    ServiceRequestHandler HandleGspRequest;
    ServiceRequestHandler HandleFsRequest;
    ServiceRequestHandler HandleRomFsRequest;
    ServiceRequestHandler HandleHidRequest;
    ServiceRequestHandler HandleIrstRequest;
    ServiceRequestHandler HandleDspRequest;
    ServiceRequestHandler HandleAptRequest;
    ServiceRequestHandler HandleCfgRequest;
    ServiceRequestHandler HandleNdmRequest;
    ServiceRequestHandler HandleY2rRequest;

    // GSP: the request's outcome short of recording it; the handler turns it into Served or Unserved.
    bool ServeGspRequest(GuestState& state, NativeA32Memory& memory, std::uint32_t command_buffer,
                         NativeA32CtrSvcEvent& event);
    bool ServeGspRegisterWrite(NativeA32Memory& memory, std::uint32_t command_buffer, bool masked,
                               NativeA32CtrSvcEvent& event);
    bool ServeGspFramebufferSwap(NativeA32Memory& memory, std::uint32_t command_buffer, NativeA32CtrSvcEvent& event);
    bool ServeGspCommandQueue(NativeA32Memory& memory, std::uint32_t command_buffer, NativeA32CtrSvcEvent& event);
    bool RunGspCommand(NativeA32Memory& memory, const TavroGspCommandPacket& packet, std::string* error);
    bool RunGspMemoryFill(NativeA32Memory& memory, const TavroGspCommandPacket& packet,
                          const NativeA32CtrPicaSubmissionResult& submission, std::string* error);
    bool RelayPicaPendingInterrupts(NativeA32Memory& memory, std::string* error);
    // The block's guest address when it exists and is mapped.
    std::optional<std::uint32_t> GspSharedMemoryAddress() const;

    // FS: answers a refused or failed request (error in r0 or an error reply), records it answered with
    // the result, counts it unserved and reports it on standard error (throttled).
    NativeA32HostResult FailFsRequest(GuestState& state, NativeA32Memory& memory, std::uint32_t command_buffer,
                                      const std::optional<std::string>& session_type, NativeA32CtrSvcEvent event,
                                      std::uint32_t result, const std::string& reason, std::uint64_t offset,
                                      std::uint64_t length);

    // 1. event history, 2. configuration, 3. runtime counters
    NativeA32CtrSvcEventHistory history_;
    NativeA32CtrHostConfig config_;
    NativeA32CtrHostRuntimeProfile runtime_profile_;
    // 4. handle table, 5. waiters
    std::vector<NativeA32CtrHandleRecord> handles_;
    std::vector<NativeA32CtrArbiterWaiter> arbiter_waiters_;
    std::vector<NativeA32CtrSynchronizationWaiter> synchronization_waiters_;
    std::vector<NativeA32CtrSleepWaiter> sleep_waiters_;
    // 7. handle counters
    std::uint16_t next_slot_ = 0;
    std::uint16_t next_generation_ = 1;
    // 8. fallback record
    std::uint32_t fallback_pc_ = 0;
    std::uint8_t fallback_reason_ = 0;
    std::uint32_t fallback_raw_operation_ = 0;
    // 9. heap commits
    std::uint32_t linear_heap_cursor_ = 0;
    std::uint32_t allocation_index_ = 0;
    // 11. clock
    std::uint64_t system_ticks_ = 0;
    // The thread whose ExitThread runs the wake pass, counted as exited during that pass.
    struct ExitingThread {
        const NativeA32Process* process = nullptr;
        std::uint32_t thread = 0;
    };
    std::optional<ExitingThread> exiting_thread_;
    // 12. DSP audio-frame clock (the DSP service schedules it)
    bool dsp_audio_running_ = false;
    std::uint64_t next_dsp_audio_frame_tick_ = 0;
    std::uint32_t pending_dsp_audio_frames_ = 0;
    // The services; their kernel objects are created on first use.
    NativeA32CtrGspState gsp_;
    NativeA32CtrFsState fs_;
    NativeA32CtrHidState hid_;
    NativeA32CtrDspState dsp_;
    NativeA32CtrAptState apt_;
    NativeA32CtrNdmState ndm_;
    CtrServices::Y2rState y2r_;
    std::shared_ptr<NativeA32CtrKernelObject> y2r_completion_event_;
};

}  // namespace TavroNativeGame
