/*
 * Collects one record per frame and writes the kept ones, together with facts held outside the
 * frames, as one JSON report. BeginFrame copies the stored adapter, fallback and presentation
 * facts into a new record; EndFrame times it, moves it into frames_, drops the oldest above the
 * limit and may flush. Only then can SetGpuTimings and FindFrame reach it, since both search
 * closed records. Flush rebuilds the whole document from frames_ and the stored facts, so a frame
 * that is still open is not in it.
 */
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <system_error>
#include <utility>

#include "fast/tavro/diagnostics/tavro_vulkan_frame_json.h"
#include "platform/durable_replace.h"

namespace Fast {

TavroVulkanDiagnostics::TavroVulkanDiagnostics(TavroVulkanDiagnosticsConfig config) : config_(std::move(config)) {}

bool TavroVulkanDiagnostics::Enabled() const { return config_.Enabled(); }

// Records already kept stay in place: a lower limit trims them at the next EndFrame, and a new
// path is used by the next Flush.
void TavroVulkanDiagnostics::ReloadFromEnvironment() {
    TavroVulkanDiagnosticsConfig fresh = TavroVulkanDiagnosticsConfig::FromEnvironment();
    if (fresh.Enabled()) config_ = std::move(fresh);
}

void TavroVulkanDiagnostics::BeginFrame(std::uint64_t frameIndex) {
    if (!Enabled()) return;
    // A frame left open is closed and kept here; resetting current_ first would lose its record.
    // Its clock stops only now, so its time includes the wait up to this call.
    if (frameOpen_) EndFrame();
    current_ = TavroVulkanFrameDiagnostics{};
    frameOpen_ = true;
    current_.frame_index = frameIndex;
    current_.vulkan_adapter_count = adapter_.adapter_count;
    current_.vulkan_adapter_index = adapter_.adapter_index;
    current_.vulkan_adapter_vendor_id = adapter_.vendor_id;
    current_.vulkan_adapter_device_id = adapter_.device_id;
    current_.vulkan_graphics_queue_family = adapter_.graphics_queue_family;
    current_.vulkan_present_queue_family = adapter_.present_queue_family;
    current_.vulkan_graphics_queue_count = adapter_.graphics_queue_count;
    current_.vulkan_requested_graphics_queue_count = adapter_.requested_graphics_queue_count;
    current_.vulkan_present_queue_index = adapter_.present_queue_index;
    current_.vulkan_async_present_supported = adapter_.async_present_supported;
    current_.nri_swapchain_queue_eligible = adapter_.nri_swapchain_queue_eligible;
    current_.nri_swapchain_fallback_reason = static_cast<std::uint32_t>(fallbackReason_);
    current_.nri_swapchain_fallback_detail = fallbackDetail_;
    // The exchange hands the counts to this frame and zeroes them, so a transaction is not
    // reported again by a later one. Two successful applies recorded after frame 7 began give
    // frame 8 a count of 2 and frame 9 a count of 0.
    current_.presentation_apply_count = std::exchange(pendingApplied_, 0);
    current_.presentation_rollback_count = std::exchange(pendingRolledBack_, 0);
    current_.presentation_apply_failure_count = std::exchange(pendingApplyFailures_, 0);
    current_.presentation_settings_applied = presentation_.settings_applied;
    current_.presentation_window_mode = presentation_.window_mode;
    current_.presentation_requested_width = presentation_.requested_width;
    current_.presentation_requested_height = presentation_.requested_height;
    current_.presentation_swapchain_width = presentation_.swapchain_width;
    current_.presentation_swapchain_height = presentation_.swapchain_height;
    current_.presentation_vsync = presentation_.vsync;
    // Taken last, so that filling in the record is not part of the measured time.
    frameStart_ = std::chrono::steady_clock::now();
}

void TavroVulkanDiagnostics::EndFrame() {
    if (!frameOpen_) return;
    const auto elapsed = std::chrono::steady_clock::now() - frameStart_;
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    // Nanoseconds become milliseconds, so 16600000 is stored as 16.6.
    current_.cpu_frame_ms = nanoseconds > 0 ? static_cast<double>(nanoseconds) / 1000000.0 : 0.0;
    // The move leaves current_ with unspecified contents, so it must not be read again until
    // BeginFrame replaces it; clearing frameOpen_ next hides it from CurrentFrame and Open.
    frames_.push_back(std::move(current_));
    frameOpen_ = false;
    // The oldest records stand at the front: with a limit of 100 and 101 records, the first one
    // goes. A limit of 0 keeps none, and later GPU timings then find no record to fill.
    if (frames_.size() > config_.max_kept_frames) {
        const auto excess = static_cast<std::ptrdiff_t>(frames_.size() - config_.max_kept_frames);
        frames_.erase(frames_.begin(), frames_.begin() + excess);
    }
    // An interval of 3 flushes at the end of the 3rd, 6th and 9th frame. An interval of 0 skips
    // both the count and the flush, which leaves writing the frames to other calls of Flush.
    if (config_.flush_interval != 0 && ++framesSinceIntervalFlush_ >= config_.flush_interval) {
        Flush();
        // The count restarts even when the flush failed, so the next attempt from here comes a
        // whole interval later.
        framesSinceIntervalFlush_ = 0;
    }
}

// Searches from the newest record back, so a repeated index updates the latest one. Timings for a
// frame that is still open or already dropped are discarded without a message.
void TavroVulkanDiagnostics::SetGpuTimings(std::uint64_t frameIndex, const TavroVulkanGpuTimings& timings) {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        if (it->frame_index == frameIndex) {
            it->gpu = timings;
            return;
        }
    }
}

// The result points into frames_, so it must not be held across the next EndFrame, which can move
// or erase the records.
const TavroVulkanFrameDiagnostics* TavroVulkanDiagnostics::FindFrame(std::uint64_t frameIndex) const {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        if (it->frame_index == frameIndex) return &*it;
    }
    return nullptr;
}

void TavroVulkanDiagnostics::SetVulkanAdapter(TavroVulkanAdapterDiagnostics adapter) { adapter_ = adapter; }

// The four values replace the earlier ones rather than adding to them, and reach the file with the
// next flush.
void TavroVulkanDiagnostics::SetNriPipelineStatistics(std::uint64_t initialCacheBytes, std::uint64_t creationAttempts,
                                                      std::uint64_t created, std::uint64_t creationNanoseconds) {
    pipelineInitialCacheBytes_ = initialCacheBytes;
    pipelineCreationAttempts_ = creationAttempts;
    pipelinesCreated_ = created;
    pipelineCreationNanoseconds_ = creationNanoseconds;
}

// The flush here puts the facts into the file even if no frame ends afterwards. While disabled
// they are stored and nothing is written.
void TavroVulkanDiagnostics::SetD3d12NgxProvider(TavroD3d12NgxProviderDiagnostics provider) {
    ngxProvider_ = std::move(provider);
    Flush();
}

void TavroVulkanDiagnostics::SetVulkanPresentationFallback(TavroVulkanPresentationFallbackReason reason,
                                                           std::string detail) {
    fallbackReason_ = reason;
    fallbackDetail_ = std::move(detail);
}

void TavroVulkanDiagnostics::SetPresentationState(TavroVulkanPresentationStateDiagnostics state) {
    presentation_ = state;
}

// Kind 1 counts as an apply and kind 2 as a rollback; kind 0 is ignored. A kind 1 call that failed
// and was rolled back raises both the failure and the rollback count by one.
void TavroVulkanDiagnostics::RecordPresentationTransaction(std::uint8_t kind, bool succeeded, bool rolledBack) {
    if (!Enabled() || kind == 0) return;
    if (kind == 1) {
        if (succeeded) {
            ++pendingApplied_;
        } else {
            ++pendingApplyFailures_;
        }
    } else if (kind == 2 && succeeded) {
        ++pendingRolledBack_;
    }
    if (rolledBack) ++pendingRolledBack_;
}

void TavroVulkanDiagnostics::Flush() const {
    if (!Enabled()) return;
    // Comparing with the stored text before replacing it is what keeps a repeated failure from
    // printing again; a different message prints at once.
    const auto failed = [this](std::string failure) {
        if (failure != reportFailure_) std::fprintf(stderr, "[vulkan-diagnostics] %s\n", failure.c_str());
        reportFailure_ = std::move(failure);
    };
    std::error_code error;
    const std::filesystem::path parent = config_.report_path.parent_path();
    // A bare file name has an empty parent, and there is then no folder to create.
    if (!parent.empty()) {
        // The overload with an error code reports a failure through it instead of throwing, and a
        // folder that already exists is no error.
        std::filesystem::create_directories(parent, error);
        if (error) {
            return failed(tavro_platform::DescribeWriteFailure("could not create Vulkan diagnostics report folder",
                                                               parent, error.value()));
        }
    }
    nlohmann::json frames = nlohmann::json::array();
    for (const TavroVulkanFrameDiagnostics& frame : frames_) frames.push_back(FrameToJson(frame));
    const TavroD3d12NgxProviderDiagnostics& ngx = ngxProvider_;
    nlohmann::json root = nlohmann::json::object();
    root["format"] = "tavro_vulkan_diagnostics_v1";
    // Readers rely on these two values staying as they are, in enhanced runs too.
    root["render_mode"] = "authentic";
    root["effects_enabled"] = false;
    root["compatibility_contract"] = "original_pica_runtime_owns_scene_rasterization";
    // The count has to be read before the array is moved into the root further down.
    root["frame_count"] = frames.size();
    root["nri_pipeline_compilation"] = {
        {"initial_cache_bytes", pipelineInitialCacheBytes_},
        {"creation_attempts", pipelineCreationAttempts_},
        {"created", pipelinesCreated_},
        {"creation_nanoseconds", pipelineCreationNanoseconds_},
    };
    root["d3d12_ngx_provider"] = {
        {"adapter_matched", ngx.adapter_matched},
        {"device_ready", ngx.device_ready},
        {"nri_ready", ngx.nri_ready},
        {"dlss_feature_ready", ngx.dlss_feature_ready},
        {"dlss_contract_resources_ready", ngx.dlss_contract_resources_ready},
        {"dlss_evaluate_ready", ngx.dlss_evaluate_ready},
        {"external_memory_ready", ngx.external_memory_ready},
        {"shared_fence_ready", ngx.shared_fence_ready},
        {"zero_copy_interop_ready", ngx.zero_copy_interop_ready},
        {"vendor_id", ngx.vendor_id},
        {"device_id", ngx.device_id},
        {"probe_input_width", ngx.probe_input_width},
        {"probe_input_height", ngx.probe_input_height},
        {"probe_output_width", ngx.probe_output_width},
        {"probe_output_height", ngx.probe_output_height},
        {"frame_bridge_ready", ngx.frame_bridge_ready},
        {"frame_dispatch_requested", ngx.frame_dispatch_requested},
        {"frame_dispatch_count", ngx.frame_dispatch_count},
        {"adapter_name", ngx.adapter_name},
        {"detail", ngx.detail},
    };
    root["frames"] = std::move(frames);
    // Text that is not UTF-8 is replaced rather than thrown on: this runs at start-up and shutdown.
    const std::string text = root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    // A report that cannot be written now keeps the previous one; the next flush tries again.
    tavro_platform::ReplacementFailure replacement;
    if (!tavro_platform::ReplaceFileContents(config_.report_path, {text}, &replacement)) {
        return failed(tavro_platform::DescribeReplacementFailure("Vulkan diagnostics report", replacement));
    }
    reportFailure_.clear();
}

}  // namespace Fast
