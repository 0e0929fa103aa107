/*
 * Gathers the emulator's running state into one JSON document and hands it to the container
 * writer, which encodes, compresses and writes it. Capture builds the document from the runtime
 * state and each component's CaptureState, while guest memory travels beside it as images that
 * only point at bytes held elsewhere. Overlays then replace ranges of those images before
 * encoding. The images refer to the document, live guest memory and the caller's runtime state, so
 * all three must stay alive and unchanged until the write returns.
 */
#include <algorithm>
#include <chrono>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

namespace TavroNativeGame {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using SavestateDetail::SetError;

// The nested braces become JSON objects only because every entry is a pair that starts with a
// string; an entry of another shape would turn its level into an array. Capture adds the renderer
// sections and guest framebuffers to this object later.
json RuntimeObject(const NativeA32SavestateRuntimeState& state) {
    const auto& clock = state.gameplay_clock;
    const auto& scheduler = state.presentation_scheduler;
    const auto& policy = state.frame_rate_policy_temporal_state;
    return {
        {"frame_count", state.frame_count},
        {"refresh_tick_remainder", state.refresh_tick_remainder},
        {"next_vblank_tick", state.next_vblank_tick},
        {"process_run_kind", state.process_run_kind},
        {"gameplay_clock",
         {{"available", clock.available},
          {"timing_mode", clock.timing_mode},
          {"simulation_tick", clock.simulation_tick},
          {"previous_logical_frame", clock.previous_logical_frame},
          {"current_logical_frame", clock.current_logical_frame}}},
        {"presentation_scheduler",
         {{"available", scheduler.available},
          {"guest_refresh_phase", scheduler.guest_refresh_phase},
          {"visual_sample_phase", scheduler.visual_sample_phase},
          {"started", scheduler.started}}},
        {"frame_rate_policy_temporal_state",
         {{"available", policy.available},
          {"frame_pacing_state_address", policy.frame_pacing_state_address},
          {"frame_pacing_decision_pending", policy.frame_pacing_decision_pending}}},
        {"topscreen_temporal_state", EncodeTopScreenTemporalState(state.topscreen_temporal_state)},
    };
}

// The pieces of `pieces` covering [from, to) of the bytes they make up in turn.
std::vector<std::span<const std::uint8_t>> Slice(const std::vector<std::span<const std::uint8_t>>& pieces,
                                                 std::size_t from, std::size_t to) {
    // `at` is where the current piece starts in the joined bytes. With pieces of 4 and 6 bytes and
    // the range [3, 7), the first gives its last byte and the second its first 3.
    std::vector<std::span<const std::uint8_t>> slice;
    std::size_t at = 0;
    for (const auto& piece : pieces) {
        const std::size_t begin = std::max(at, from);
        const std::size_t end = std::min(at + piece.size(), to);
        // Skips pieces outside the range and keeps the unsigned `end - begin` from wrapping; an
        // empty range gives an empty slice.
        if (begin < end) slice.push_back(piece.subspan(begin - at, end - begin));
        at += piece.size();
    }
    return slice;
}

// Lays each overlay over the image of the guest memory region holding it whole, in the images' pieces:
// the live guest memory is not touched.
bool ApplyOverlays(const NativeA32SavestateRuntimeState& state, const json& process,
                   std::vector<NativeA32StateImage>& images, std::string* error) {
    if (state.guest_memory_overlays.empty()) return true;
    const json& regions = process.at("memory").at("regions");
    // Overlays apply in list order, each to the pieces the earlier ones left, so where two overlap
    // the later one wins.
    for (const auto& overlay : state.guest_memory_overlays) {
        bool placed = false;
        for (std::size_t i = 0; i < images.size(); ++i) {
            // Image i belongs to region i, the order in which Capture pushed them.
            const std::uint64_t base = regions.at(i).at("base_address").get<std::uint64_t>();
            std::size_t size = 0;
            for (const auto& piece : images[i].pieces) size += piece.size();
            // Must come before the subtraction, which would wrap for a region that starts above
            // the overlay.
            if (base > overlay.address) continue;
            const std::uint64_t offset = overlay.address - base;
            // Testing the offset first keeps `size - offset` from wrapping. In a region of 0x1000
            // bytes, an overlay at offset 0xF00 fits with 0x100 bytes but not with 0x101. One that
            // straddles two regions fits neither and fails the save.
            if (offset > size || size - offset < overlay.bytes.size()) continue;
            // Head, overlay and tail add up to the old size, so the region's encoded length does
            // not change.
            auto pieces = Slice(images[i].pieces, 0, static_cast<std::size_t>(offset));
            pieces.emplace_back(overlay.bytes);
            const auto tail = Slice(images[i].pieces, static_cast<std::size_t>(offset) + overlay.bytes.size(), size);
            pieces.insert(pieces.end(), tail.begin(), tail.end());
            images[i].pieces = std::move(pieces);
            placed = true;
            break;
        }
        if (!placed) return SetError(error, "savestate framebuffer lies outside emulated memory");
    }
    return true;
}

// The document holds stand-ins for the guest memory regions; `images` names their live bytes.
bool Capture(const NativeA32SavestateCompatibility& compatibility, const NativeA32SavestateRuntimeState& state,
             const NativeA32Process& process, const NativeA32CtrHostServices& osServices,
             const TavroNativePicaFrontend& picaFrontend, const TavroNativePicaSubmissionQueue& submissionQueue,
             const NativeA32DspHle& dsp, json& document, std::vector<NativeA32StateImage>& images,
             std::string* error) {
    // Built apart from the document, so a failure in the renderer sections returns before the
    // document is touched.
    json runtime = RuntimeObject(state);
    if (!EncodeSavestateRendererSections(state, runtime, error)) return false;

    document = json::object();
    document["format"] = kNativeA32SavestateFormat;
    document["compatibility"] = {{"runtime_state_abi", kNativeA32SavestateRuntimeAbi},
                                 {"code_bin_sha256", compatibility.code_bin_sha256},
                                 {"process_name", compatibility.process_name},
                                 {"a32_source_snapshot_id", compatibility.a32_source_snapshot_id}};
    document["runtime"] = std::move(runtime);
    std::vector<std::span<const std::uint8_t>> memoryImages;
    document["process"] = process.CaptureState(memoryImages);
    document["ctr_host"] = osServices.CaptureState();
    document["pica_frontend"] = picaFrontend.CaptureState();
    document["pica_submission"] = submissionQueue.CaptureState();
    document["dsp_hle"] = dsp.CaptureState();

    if (state.has_host_settings) {
        // With exceptions off, malformed text parses to a discarded value, which is not an object,
        // so it fails the same test as valid text such as [1].
        json settings = json::parse(state.host_settings, nullptr, false);
        if (!settings.is_object()) return SetError(error, "savestate host settings are invalid");
        document["host_settings"] = std::move(settings);
    }
    // Goes in through the document because `runtime` was moved from above.
    if (state.native_pica_guest_framebuffers.available) {
        document["runtime"]["native_pica_guest_framebuffers"] =
            EncodeSavestateGuestFramebuffers(state.native_pica_guest_framebuffers);
    }
    const json& regions = document["process"].at("memory").at("regions");
    images.clear();
    for (std::size_t i = 0; i < memoryImages.size(); ++i) {
        images.push_back({regions.at(i).at("bytes").get_binary().data(), {memoryImages[i]}});
    }
    return ApplyOverlays(state, document["process"], images, error);
}

}  // namespace

bool SaveNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        const NativeA32SavestateRuntimeState& runtimeState, NativeA32Process& process,
                        NativeA32CtrHostServices& osServices, TavroNativePicaFrontend& picaFrontend,
                        TavroNativePicaSubmissionQueue& submissionQueue, NativeA32DspHle& dsp,
                        NativeA32SavestateIoResult* ioResult, std::string* error) {
    if (ioResult != nullptr) *ioResult = {};
    if (path.empty()) return SetError(error, "savestate output path is empty");
    // The components are captured one after another and guest memory is read again during
    // encoding, so the state must hold still throughout.
    if (!submissionQueue.IsQuiescent()) return SetError(error, "savestate requires a quiescent native PICA boundary");
    const Clock::time_point start = Clock::now();
    json document;
    // Its large binary values (renderer pixels) serve the next save or load.
    const struct KeepBuffers {
        json& document;
        // Declared after the document, so it runs before the document is destroyed, on every
        // return path and only once the write has finished with the buffers.
        ~KeepBuffers() { KeepNativeA32StateBuffers(document); }
    } keepBuffers{document};
    // The guest memory is encoded where it lies: nothing changes it before the write returns.
    std::vector<NativeA32StateImage> images;
    try {
        if (!Capture(compatibility, runtimeState, process, osServices, picaFrontend, submissionQueue, dsp, document,
                     images, error)) {
            return false;
        }
    } catch (const std::exception& exception) {
        return SetError(error, std::string("savestate capture failed: ") + exception.what());
    }
    // Passed as an argument because the writer clears `ioResult` on entry and fills it only on
    // success.
    const double captureSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WriteNativeA32StateDocument(document, path, captureSeconds, ioResult, error, images);
}

}  // namespace TavroNativeGame
