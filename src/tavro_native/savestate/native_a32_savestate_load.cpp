/*
 * Loads a savestate in two phases: everything that can be judged from the file is read, checked
 * and decoded into locals, and then the live parts are restored. Between the phases, rollback
 * copies are taken and the section pointers are looked up. A restore that is refused or throws
 * sends all parts back through Parts::RollBack, and the caller's runtime state is assigned after
 * the last restore has succeeded. Exceptions from decoding and restoring become error text; a
 * failed rollback is thrown to the caller.
 */
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/spare_buffers.h"
#include "tavro_native/audio/native_a32_dsp_hle.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"
#include "tavro_native/savestate/native_a32_savestate_io.h"
#include "tavro_native/savestate/savestate_container.h"
#include "tavro_native/savestate/savestate_detail.h"
#include "tavro_native/savestate/savestate_renderer_sections.h"
#include "tavro_native/savestate/savestate_topscreen_state.h"
#include "tavro_native/savestate/savestate_value_reading.h"

namespace TavroNativeGame {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using SavestateDetail::HasMember;
using SavestateDetail::Optional;
using SavestateDetail::Required;
using SavestateDetail::SetError;

// Compared on both the saved and the running side; modes 0 and 1 are both treated as 30 Hz
// gameplay.
constexpr std::uint8_t kEnhanced60TimingMode = 2;

// The five sections in the order they are captured for rollback and restored.
constexpr std::array<const char*, 5> kSections = {"process", "ctr_host", "pica_frontend", "pica_submission", "dsp_hle"};

// A missing member or one that is not text reads as empty, so the compatibility checks reach their
// own messages instead of throwing.
std::string MemberText(const json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

// An absent member gives 0.0, but one of the wrong type throws, which LoadNativeA32State turns
// into a failed load.
double OptionalDouble(const json& object, const char* key) {
    if (!HasMember(object, key)) return 0.0;
    const json& value = object.at(key);
    if (!value.is_number()) throw std::runtime_error(std::string("savestate member \"") + key + "\" is not a number");
    return value.get<double>();
}

// Stops at the first mismatch, so the message names one difference even when several exist. The
// comparisons are exact text matches.
bool CheckCompatibility(const json& document, const NativeA32SavestateCompatibility& current, std::string* error) {
    // Stands in when the group is missing or is not an object. It is a named local because `saved`
    // is a reference and needs something that outlives the expression.
    const json empty = json::object();
    const auto found = document.find("compatibility");
    const json& saved = found != document.end() && found->is_object() ? *found : empty;
    if (MemberText(saved, "runtime_state_abi") != kNativeA32SavestateRuntimeAbi) {
        return SetError(error, "savestate runtime ABI is incompatible");
    }
    if (MemberText(saved, "code_bin_sha256") != current.code_bin_sha256) {
        return SetError(error, "savestate code.bin identity is incompatible");
    }
    if (MemberText(saved, "process_name") != current.process_name) {
        return SetError(error, "savestate process identity is incompatible");
    }
    if (MemberText(saved, "a32_source_snapshot_id") != current.a32_source_snapshot_id) {
        return SetError(error, "savestate A32 source snapshot is incompatible");
    }
    return true;
}

// Writes into the load's local state, so a refusal halfway through leaves nothing behind in the
// caller's clock.
bool DecodeGameplayClock(const json& group, const NativeA32SavestateCompatibility& current,
                         NativeA32SavestateRuntimeState::GameplayClock& clock, std::string* error) {
    clock.available = Optional<bool>(group, "available", false);
    // Read at full width and range-checked before narrowing; a stored 256 cast straight to 8 bits
    // would pass as mode 0.
    const std::uint64_t mode = Optional<std::uint64_t>(group, "timing_mode", 0);
    if (mode >= 3) return SetError(error, "savestate gameplay timing mode is invalid");
    clock.timing_mode = static_cast<std::uint8_t>(mode);
    // The rates are compared only when the state carries a clock and the running game reports its
    // mode; otherwise either rate is accepted.
    if (clock.available && current.has_gameplay_timing_mode) {
        const bool saved60 = clock.timing_mode == kEnhanced60TimingMode;
        const bool current60 = current.gameplay_timing_mode == kEnhanced60TimingMode;
        if (saved60 && !current60) {
            return SetError(error, "this state was saved with 60 Hz gameplay; start the game with that timing to load it");
        }
        if (!saved60 && current60) {
            return SetError(error, "this state was saved with 30 Hz gameplay; start the game with that timing to load it");
        }
    }
    clock.simulation_tick = Optional<std::uint64_t>(group, "simulation_tick", 0);
    clock.previous_logical_frame = OptionalDouble(group, "previous_logical_frame");
    clock.current_logical_frame = OptionalDouble(group, "current_logical_frame");
    return true;
}

// Finite tests are needed beside the ordering tests: an infinite current frame would satisfy
// previous <= current. Equal frames are allowed, so a clock whose frames were both absent and read
// as 0.0 passes.
bool ClockStateSane(const NativeA32SavestateRuntimeState& state) {
    const auto& clock = state.gameplay_clock;
    const auto& scheduler = state.presentation_scheduler;
    const auto& topScreen = state.topscreen_temporal_state;
    return state.refresh_tick_remainder <= 59 && state.process_run_kind <= 3 &&
           topScreen.pause_route_transition_phase <= 2 && topScreen.aot_pause_route_transition_phase <= 2 &&
           std::isfinite(clock.previous_logical_frame) && std::isfinite(clock.current_logical_frame) &&
           clock.previous_logical_frame >= 0.0 && clock.previous_logical_frame <= clock.current_logical_frame &&
           std::isfinite(scheduler.guest_refresh_phase) && std::isfinite(scheduler.visual_sample_phase);
}

// Steps before any part is touched: the whole "runtime" object and the settings block.
bool DecodeRuntime(const json& document, const NativeA32SavestateCompatibility& current,
                   NativeA32SavestateRuntimeState& state, std::string* error) {
    // Throws when the object is missing; the try block in LoadNativeA32State catches it while no
    // part has been changed yet.
    const json& runtime = document.at("runtime");
    state.frame_count = Required<std::uint32_t>(runtime, "frame_count");
    state.refresh_tick_remainder = Required<std::uint64_t>(runtime, "refresh_tick_remainder");
    state.next_vblank_tick = Required<std::uint64_t>(runtime, "next_vblank_tick");
    state.process_run_kind = Required<std::uint32_t>(runtime, "process_run_kind");

    // This block sits beside "runtime" in the document, not inside it. Its absence is fine and
    // leaves the state's defaults, but a block that is not an object refuses the load.
    if (const auto settings = document.find("host_settings"); settings != document.end()) {
        if (!settings->is_object()) return SetError(error, "savestate host settings are invalid");
        state.has_host_settings = true;
        // Kept as JSON text, so applying the settings is left to whoever receives the state.
        state.host_settings = settings->dump();
    }

    // Each group from here on may be absent, in which case the state's own defaults stand.
    if (HasMember(runtime, "gameplay_clock")) {
        if (!DecodeGameplayClock(runtime.at("gameplay_clock"), current, state.gameplay_clock, error)) return false;
    }
    if (HasMember(runtime, "presentation_scheduler")) {
        const json& group = runtime.at("presentation_scheduler");
        auto& scheduler = state.presentation_scheduler;
        scheduler.available = Optional<bool>(group, "available", false);
        scheduler.guest_refresh_phase = OptionalDouble(group, "guest_refresh_phase");
        scheduler.visual_sample_phase = OptionalDouble(group, "visual_sample_phase");
        scheduler.started = Optional<bool>(group, "started", false);
    }
    if (HasMember(runtime, "frame_rate_policy_temporal_state")) {
        const json& group = runtime.at("frame_rate_policy_temporal_state");
        auto& policy = state.frame_rate_policy_temporal_state;
        policy.available = Optional<bool>(group, "available", false);
        policy.frame_pacing_state_address = Optional<std::uint32_t>(group, "frame_pacing_state_address", 0);
        // Falls back to true, unlike the other flags here: a group without this member is loaded
        // with the decision still pending.
        policy.frame_pacing_decision_pending = Optional<bool>(group, "frame_pacing_decision_pending", true);
    }
    if (HasMember(runtime, "topscreen_temporal_state")) {
        state.topscreen_temporal_state = DecodeTopScreenTemporalState(runtime.at("topscreen_temporal_state"));
    }
    if (!DecodeSavestateRendererSections(runtime, state, error)) return false;
    // Has to come last, because it judges values from the runtime root and from several groups
    // decoded above.
    if (!ClockStateSane(state)) return SetError(error, "savestate runtime clock state is invalid");
    return true;
}

// Ties the live parts to one load attempt. Restore fills `replacedProcess` and RollBack uses it
// up, so both must be called on the same object.
struct Parts {
    NativeA32Process& process;
    NativeA32CtrHostServices& osServices;
    TavroNativePicaFrontend& picaFrontend;
    TavroNativePicaSubmissionQueue& submissionQueue;
    NativeA32DspHle& dsp;
    // The process's rollback: what its restore replaced, guest memory moved rather than copied.
    NativeA32Process::Replaced replacedProcess;

    // Rollback copies of the four parts after the process.
    std::array<json, 4> Capture() const {
        // Index 0 here is the ctr_host section, one less than its index in kSections, because the
        // process has no copy.
        return {osServices.CaptureState(), picaFrontend.CaptureState(), submissionQueue.CaptureState(),
                dsp.CaptureState()};
    }

    // Stops at the first refusal.
    // The process takes the guest memory images out of its section (and the one left where it was
    // decoded) rather than copying them.
    bool Restore(const std::array<json*, 5>& sections, RegionImage& image, std::string* error) {
        // The process goes first because the host services restore against it. Its section is
        // moved from, so sections[0] cannot be used for a second attempt. The && chain leaves the
        // parts after a refusal untouched.
        return process.RestoreState(std::move(*sections[0]), error, replacedProcess, &image) &&
               osServices.RestoreState(*sections[1], process, error) && picaFrontend.RestoreState(*sections[2], error) &&
               submissionQueue.RestoreState(*sections[3], error) && dsp.RestoreState(*sections[4], error);
    }

    // Every part as before Restore, in the same order.
    bool RollBack(const std::array<json, 4>& copies, std::string* error) {
        // The process must be back before the host services, whose restore takes it as an
        // argument. A false result means that the parts after the failing one were not put back.
        process.PutBack(replacedProcess);
        return osServices.RestoreState(copies[0], process, error) && picaFrontend.RestoreState(copies[1], error) &&
               submissionQueue.RestoreState(copies[2], error) && dsp.RestoreState(copies[3], error);
    }
};

}  // namespace

// Steps that can refuse cheaply come before those that change the game. A false return means the
// parts are unchanged or were put back.
bool LoadNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState& runtimeState, NativeA32Process& process,
                        NativeA32CtrHostServices& osServices, TavroNativePicaFrontend& picaFrontend,
                        TavroNativePicaSubmissionQueue& submissionQueue, NativeA32DspHle& dsp,
                        NativeA32SavestateIoResult* ioResult, std::string* error,
                        const NativeA32SavestateAdmission& admit) {
    // Cleared before the first check, so a refused load leaves zeroed or default figures and not
    // those of an earlier load.
    if (ioResult != nullptr) *ioResult = {};
    // Tested before the file is opened, so a busy queue costs no reading.
    if (!submissionQueue.IsQuiescent()) {
        return SetError(error, "savestate load requires a quiescent native PICA boundary");
    }
    Parts parts{process, osServices, picaFrontend, submissionQueue, dsp, {}};
    // Results gather in `read` and `state` first; the caller's objects receive them only at the
    // end.
    NativeA32SavestateIoResult read;
    NativeA32SavestateRuntimeState state;
    json document;
    RegionImage image;
    // What the restore did not take (the guest memory image when it copied it) serves the next save
    // or load.
    const struct KeepBuffers {
        // References to locals declared earlier. Locals are destroyed in reverse order, so this
        // destructor runs while both still exist, on each return and also when the rollback
        // failure is thrown.
        json& document;
        RegionImage& image;
        ~KeepBuffers() {
            KeepNativeA32StateBuffers(document);
            tavro_platform::KeepSpareBytes(image.storage);
        }
    } keepBuffers{document, image};
    // Points into `document`, which must therefore stay unmodified between the lookup and the
    // restore.
    std::array<json*, 5> sections{};
    std::array<json, 4> rollback;
    // Declared outside the try block because the elapsed time is computed after it.
    Clock::time_point restoreStart;
    try {
        if (!ReadNativeA32StateDocument(path, document, &read, error, image)) return false;
        if (!CheckCompatibility(document, compatibility, error)) return false;
        if (!DecodeRuntime(document, compatibility, state, error)) return false;
        // Sees the fully decoded state and can still refuse at no cost, as nothing has been
        // captured or restored. An empty function admits everything.
        if (admit && !admit(state, error)) return false;
        // The restore stage's time includes its rollback copies.
        restoreStart = Clock::now();
        // The process keeps what its restore replaces instead of a copy; its pending guest memory
        // writes are produced first as a copy would, and the load fails where one would fail.
        if (!process.Memory().MaterializeDeferredWrites()) {
            throw std::runtime_error("cannot capture deferred guest memory");
        }
        // Inside the try block because a failed capture must end the load before any restore
        // starts.
        rollback = parts.Capture();
    } catch (const std::exception& exception) {
        return SetError(error, std::string("savestate load failed: ") + exception.what());
    }

    // Every section is looked up before the first restore, so a missing one changes nothing.
    for (std::size_t i = 0; i < kSections.size(); ++i) {
        // `at` throws for a missing key, and the handler turns that into the load's error.
        try {
            sections[i] = &document.at(kSections[i]);
        } catch (const std::exception& exception) {
            return SetError(error, std::string("savestate load failed: ") + exception.what());
        }
    }
    // Held apart from `error`, which may be null, and from the rollback's own message, so the
    // first cause is what gets reported.
    std::string failure;
    bool succeeded = false;
    try {
        // An exception leaves `succeeded` false, so a throwing restore takes the same rollback
        // path as one that returns false.
        succeeded = parts.Restore(sections, image, &failure);
    } catch (const std::exception& exception) {
        failure = std::string("savestate load failed: ") + exception.what();
    }
    if (!succeeded) {
        // A refused restore may have changed its own part, so every part goes back.
        std::string rollbackError;
        // Stays false when RollBack throws, so both kinds of rollback failure end in the same
        // throw below.
        bool rolledBackAll = false;
        try {
            rolledBackAll = parts.RollBack(rollback, &rollbackError);
        } catch (const std::exception& exception) {
            rollbackError = exception.what();
        }
        // The parts are mixed now: nothing can carry on from here.
        if (!rolledBackAll) throw std::runtime_error("savestate rollback failed: " + rollbackError);
        // Reached only after a complete rollback; the caller can go on with the game as it was
        // before the load.
        return SetError(error, failure);
    }
    // Spans the deferred guest writes, the rollback copies, the section lookup and the restore,
    // but not reading or decoding the file.
    const double restoreSeconds = std::chrono::duration<double>(Clock::now() - restoreStart).count();

    // Nothing after this line can refuse the load, so the caller never sees the new runtime state
    // beside old parts.
    runtimeState = std::move(state);
    if (ioResult != nullptr) {
        // The first four figures come from reading the file; the restore time is the one measured
        // here.
        ioResult->file_bytes = read.file_bytes;
        ioResult->document_bytes = read.document_bytes;
        ioResult->file_seconds = read.file_seconds;
        ioResult->decode_seconds = read.decode_seconds;
        ioResult->restore_seconds = restoreSeconds;
    }
    return true;
}

}  // namespace TavroNativeGame
