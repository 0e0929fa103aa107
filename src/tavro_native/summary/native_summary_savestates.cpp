/*
 * Turns the run's launch options, savestate statistics and recorded save frames into one flat JSON
 * object for the run summary. The inputs arrive as pointers that may be null; a
 * default-constructed value, an empty string or JSON null then takes their place, so the set of
 * keys is the same for every run. Nothing is totalled or cross-checked here: the figures go out as
 * the statistics hold them.
 */
#include "tavro_native/summary/native_summary_savestates.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/savestate/savestate_stats.h"
#include "tavro_native/summary/native_a32_window_summary.h"

namespace TavroA32Window {

namespace {

using Json = nlohmann::json;

// There are two ways to have no frame, a null pointer and an empty optional, and both become JSON
// null. Frame 0 is a real value and stays 0.
Json OptionalFrame(const std::optional<std::uint32_t>* frame) {
    return frame != nullptr && frame->has_value() ? Json(**frame) : Json(nullptr);
}

}  // namespace

Json BuildSummarySavestates(const NativeA32WindowSummaryInputs& inputs) {
    // Works on copies, so a null pointer can be replaced by a default object and the lines below
    // need no further checks on options or statistics.
    const TavroNativeGameLaunch options = inputs.options != nullptr ? *inputs.options : TavroNativeGameLaunch{};
    const TavroNativeGame::NativeSavestateStatistics s =
        inputs.savestateStatistics != nullptr ? *inputs.savestateStatistics : TavroNativeGame::NativeSavestateStatistics{};
    // The default nlohmann::json object keeps its keys sorted by name, so the order of these
    // assignments doesn't show in the output; a key used twice would silently overwrite the first
    // value.
    Json section = Json::object();
    section["quick_path"] = inputs.quickStatePath != nullptr ? inputs.quickStatePath->string() : std::string();
    section["initial_load_path"] = options.loadState.string();
    section["automated_save_path"] = options.saveState.string();
    // The flag decides, not the number: a request for frame 0 gives 0, an unset request gives
    // null. The two actual frames are looked up separately, so a request for 600 with neither
    // recorded reads 600, null, null.
    section["automated_save_frame"] = options.saveStateFrameSet ? Json(options.saveStateFrame) : Json(nullptr);
    section["automated_save_actual_run_frame"] = OptionalFrame(inputs.automatedSaveRunFrame);
    section["automated_save_actual_guest_frame"] = OptionalFrame(inputs.automatedSaveGuestFrame);
    section["save_count"] = s.save_count;
    section["save_failure_count"] = s.save_failure_count;
    section["save_deferral_count"] = s.save_deferral_count;
    section["load_count"] = s.load_count;
    section["load_failure_count"] = s.load_failure_count;
    section["save_bytes"] = s.save_bytes;
    section["load_bytes"] = s.load_bytes;
    section["save_seconds"] = s.save_seconds;
    section["load_seconds"] = s.load_seconds;
    section["capture_seconds"] = s.capture_seconds;
    section["encode_seconds"] = s.encode_seconds;
    section["write_seconds"] = s.write_seconds;
    section["read_seconds"] = s.read_seconds;
    section["decode_seconds"] = s.decode_seconds;
    section["restore_seconds"] = s.restore_seconds;
    // Written as decimal text, unlike the counters, so that a reader holding JSON numbers as
    // doubles can't round it; doubles represent every integer exactly only up to 2^53.
    section["last_semantic_fingerprint"] = std::to_string(s.last_semantic_fingerprint);
    section["legacy_gameplay_clock_restores"] = s.legacy_gameplay_clock_restores;
    section["legacy_presentation_scheduler_restores"] = s.legacy_presentation_scheduler_restores;
    section["legacy_frame_rate_policy_restores"] = s.legacy_frame_rate_policy_restores;
    section["legacy_topscreen_temporal_restores"] = s.legacy_topscreen_temporal_restores;
    section["legacy_pica_visual_replay_restores"] = s.legacy_pica_visual_replay_restores;
    section["legacy_pica_texture_cache_restores"] = s.legacy_pica_texture_cache_restores;
    section["legacy_pica_color_target_restores"] = s.legacy_pica_color_target_restores;
    section["legacy_pica_presentation_restores"] = s.legacy_pica_presentation_restores;
    section["pica_textures_captured"] = s.pica_textures_captured;
    section["pica_texture_bytes_captured"] = s.pica_texture_bytes_captured;
    section["pica_textures_restored"] = s.pica_textures_restored;
    section["pica_texture_bytes_restored"] = s.pica_texture_bytes_restored;
    section["pica_visual_replay_bytes_captured"] = s.pica_visual_replay_bytes_captured;
    section["pica_visual_replay_bytes_restored"] = s.pica_visual_replay_bytes_restored;
    section["pica_color_targets_captured"] = s.pica_color_targets_captured;
    section["pica_color_target_bytes_captured"] = s.pica_color_target_bytes_captured;
    section["pica_color_targets_restored"] = s.pica_color_targets_restored;
    section["pica_color_target_bytes_restored"] = s.pica_color_target_bytes_restored;
    section["pica_display_images_captured"] = s.pica_display_images_captured;
    section["pica_display_image_bytes_captured"] = s.pica_display_image_bytes_captured;
    section["pica_display_images_restored"] = s.pica_display_images_restored;
    section["pica_display_image_bytes_restored"] = s.pica_display_image_bytes_restored;
    return section;
}

}  // namespace TavroA32Window
