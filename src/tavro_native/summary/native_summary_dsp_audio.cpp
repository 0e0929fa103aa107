/*
 * Describes the run's audio from several independent sources: mixing counters, continuity
 * diagnostics, the dump buffer, the host player and the collector that watched its queue. Each
 * source may be absent, in which case a default object or a zero takes its place and the keys stay
 * the same. Building the section empties the collector's event lists, so it belongs at the end of
 * a run and should be done once. A second build would show the same totals with no events.
 */
#include "tavro_native/summary/native_summary_dsp_audio.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/native_pcm_dump.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/native_pcm_statistics.h"
#include "tavro_native/summary/native_a32_window_diagnostics.h"
#include "tavro_native/summary/native_a32_window_summary.h"
#include "vorn/audio/AudioPlayer.h"

namespace TavroA32Window {

using Json = nlohmann::json;

namespace {

Json OutputQueueJson(NativeAudioOutputDiagnostics* collector, const Vorn::AudioPlayer* player) {
    NativeAudioOutputDiagnostics empty;
    // The reference is not const because the event lists are taken out of the collector below.
    // Without a collector the local object is emptied instead.
    NativeAudioOutputDiagnostics& c = collector != nullptr ? *collector : empty;
    Json starvation = Json::array();
    // std::exchange leaves an empty list in the collector and hands the old one to the loop, which
    // keeps it alive until the last event is written. The `buffered_before` value is the constant
    // 0 and is not read from the event.
    for (const NativeAudioStarvationEvent& e : std::exchange(c.starvationEvents, {})) {
        starvation.push_back({{"host_frame", e.hostFrame},
                              {"buffered_before", std::int32_t{0}},
                              {"buffered_after", e.bufferedAfter},
                              {"requested_frames", e.requestedFrames}});
    }
    // Taken out in the same way as the starvation events. Here the depth before the call comes
    // from the event itself.
    Json gaps = Json::array();
    for (const NativeAudioSubmitGapEvent& e : std::exchange(c.submitGapEvents, {})) {
        gaps.push_back({{"host_frame", e.hostFrame}, {"gap_seconds", e.gapSeconds}, {"buffered_before", e.bufferedBefore}});
    }
    // The minimum and maximum fields hold no data before the first call.
    const auto depth = [&c](std::int32_t value) { return c.observed ? value : std::int32_t{0}; };
    // The queue depths go through `depth`, so they read 0 until `observed` is true. The longest
    // gap and the call counts are written as they stand.
    return {{"desired_buffered", player != nullptr ? std::int32_t{player->GetDesiredBuffered()} : std::int32_t{0}},
            {"estimated_shortfall_frames", c.estimatedShortfallFrames},
            {"maximum_buffered_after", depth(c.maximumBufferedAfter)},
            {"maximum_buffered_before", depth(c.maximumBufferedBefore)},
            {"maximum_submit_gap_seconds", c.maximumSubmitGapSeconds},
            {"minimum_buffered_after", depth(c.minimumBufferedAfter)},
            {"minimum_buffered_before", depth(c.minimumBufferedBefore)},
            {"observed", c.observed},
            {"primed", c.primed},
            {"requested_frames", c.requestedFrames},
            {"short_growth_submissions", c.shortGrowthSubmissions},
            {"starvation_events", std::move(starvation)},
            {"starvation_observations", c.starvationObservations},
            {"submit_calls", c.submitCalls},
            {"submit_gap_events", std::move(gaps)}};
}

}  // namespace

Json BuildSummaryDspAudio(const NativeA32WindowSummaryInputs& inputs) {
    const TavroNativeGameLaunch noOptions;
    const TavroNativeGameLaunch& options = inputs.options != nullptr ? *inputs.options : noOptions;
    const NativePcmStatistics noCounters;
    const NativePcmStatistics& counters = inputs.dspAudioCounters != nullptr ? *inputs.dspAudioCounters : noCounters;
    // Two levels can be null: the pointer to the session's owning smart pointer, and the player it
    // owns. Both are tested before get(), and ownership stays with the session.
    const Vorn::AudioPlayer* player =
        inputs.audioPlayer != nullptr && *inputs.audioPlayer != nullptr ? inputs.audioPlayer->get() : nullptr;
    // This reflects the option only. Whether a player came up is told by `output_initialized`, so
    // a run can show `enabled` true and `output_initialized` false.
    const bool enabled = !options.audioDisabled;
    // Counts the elements held in the dump buffer, independently of whether a dump path was given.
    const std::uint64_t dumpSamples = inputs.pcmDumpSamples != nullptr ? inputs.pcmDumpSamples->size() : 0;
    const TavroNativeGame::NativePcmContinuityDiagnostics noContinuity;
    const Json continuity = (inputs.pcmContinuity != nullptr ? *inputs.pcmContinuity : noContinuity).ToJson();
    // `frames_mixed` and `frames_processed` carry the same counter. Disabling audio turns
    // `enabled` and `host_output_enabled` false, while `guest_dsp_processing_enabled` is a
    // constant true.
    return {{"enabled", enabled},
            {"frames_mixed", counters.framesMixed},
            {"frames_processed", counters.framesMixed},
            {"frames_suppressed", counters.framesSuppressed},
            {"guest_dsp_processing_enabled", true},
            {"host_output_enabled", enabled},
            {"nonzero_channel_samples", counters.pcmNonzeroSamples},
            {"output_frame_samples", player != nullptr ? std::int32_t{player->GetSampleLength()} : std::int32_t{0}},
            {"output_initialized", player != nullptr && player->IsInitialized()},
            {"output_queue", OutputQueueJson(inputs.audioOutputDiagnostics, player)},
            {"output_sample_rate", player != nullptr ? std::int32_t{player->GetSampleRate()} : std::int32_t{0}},
            {"output_underruns", player != nullptr ? player->OutputUnderruns() : std::uint64_t{0}},
            {"pcm_continuity", continuity},
            {"pcm_dump",
             {{"channel_samples", dumpSamples},
              {"enabled", !options.audioPcmDump.empty()},
              {"path", options.audioPcmDump.string()}}},
            {"pcm_fnv1a64", counters.pcmHash},
            {"peak_magnitude", counters.pcmPeak},
            {"stereo_samples_mixed", counters.pcmStereoFrames}};
}

}  // namespace TavroA32Window
