#pragma once

// The records the session hands to the savestate writer and loader, and the request the Save states
// page and the hotkeys queue.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fast/records/pica_presentation_state_snapshot.h"
#include "fast/records/pica_render_target_color_snapshot.h"
#include "fast/records/pica_texture_cache_entry_snapshot.h"
#include "tavro_native/ui/topscreen_pause_projection_state.h"

namespace TavroNativeGame {

class TopScreenUiConfigRuntime;
class NativeControlConfigRuntime;
class GameLanguageSettings;

inline constexpr const char* kNativeA32SavestateRuntimeAbi = "tavro-native-a32-state-v1";

// The identity of the title source snapshot this build was made against; the writer stores it and
// the loader requires it.
inline constexpr const char* kA32SourceSnapshotId = "6a3f0c2d91e4b758";

struct NativeA32SavestateCompatibility {
    std::string code_bin_sha256;
    std::string process_name;
    std::string a32_source_snapshot_id;
    std::uint8_t gameplay_timing_mode = 0;
    bool has_gameplay_timing_mode = false;
};

// Sizes, the fingerprint and phase times of one save or load; zeroed by every operation that takes
// it and filled on success only.
struct NativeA32SavestateIoResult {
    std::uint64_t file_bytes = 0;
    std::uint64_t document_bytes = 0;        // MessagePack bytes
    std::uint64_t semantic_fingerprint = 0;  // save only
    double capture_seconds = 0.0;            // save only
    double encode_seconds = 0.0;             // save only
    double file_seconds = 0.0;
    double decode_seconds = 0.0;   // load only
    double restore_seconds = 0.0;  // load only
    // Save only: the file is whole but its folder could not be synced; what to warn the player of.
    std::string warning;
};

// The document's "runtime" record: the session's own progress at the saved boundary, its renderer
// snapshots and its top-screen state. Filled by the session for a save, produced by the loader.
struct NativeA32SavestateRuntimeState {
    struct GameplayClock {
        bool available = false;
        std::uint8_t timing_mode = 0;
        std::uint64_t simulation_tick = 0;
        double previous_logical_frame = 0.0;
        double current_logical_frame = 0.0;
    };
    struct PresentationScheduler {
        bool available = false;
        double guest_refresh_phase = 0.0;
        double visual_sample_phase = 0.0;
        bool started = false;
    };
    struct FrameRatePolicyTemporalState {
        bool available = false;
        std::uint32_t frame_pacing_state_address = 0;
        bool frame_pacing_decision_pending = true;
    };
    struct TopScreenTemporalState {
        bool available = false;
        bool profile_active = false;
        bool pause_page_redraw_active = false;
        std::uint16_t pause_page_redraw_delay_calls = 0;
        bool pause_draw_native_transition_latched = false;
        bool pause_draw_suppression_delay_armed = false;
        std::uint16_t pause_draw_suppression_delay_commands = 0;
        std::uint32_t pause_route_previous_runtime_mode = 0;
        std::uint8_t pause_route_transition_phase = 0;  // 0 to 2
        std::uint16_t pause_route_remaining_calls = 0;
        std::uint32_t aot_pause_route_previous_runtime_mode = 0;
        std::uint8_t aot_pause_route_transition_phase = 0;  // 0 to 2
        std::uint16_t aot_pause_route_remaining_calls = 0;
        bool touch_coordinate_runtime_scene_latch = false;
        bool has_projection = false;
        TopScreenPauseProjectionState projection;
    };
    struct VisualReplay {
        bool available = false;  // exactly when the payload is not empty
        std::vector<std::uint8_t> payload;
    };
    struct TextureCache {
        bool available = false;
        std::vector<Fast::Renderer3ds::PicaTextureCacheEntrySnapshot> entries;
    };
    struct ColorTargets {
        bool available = false;
        std::vector<Fast::Renderer3ds::PicaRenderTargetColorSnapshot> targets;
    };
    struct GuestFramebuffers {
        bool available = false;
        std::vector<Fast::Renderer3ds::PicaRenderTargetColorSnapshot> targets;  // identity fields only
    };
    // Guest colour framebuffers re-encoded from the renderer's targets, copied over the captured
    // guest memory so a loaded state shows there what was on screen.
    struct GuestMemoryOverlay {
        std::uint32_t address = 0;
        std::vector<std::uint8_t> bytes;
    };

    std::uint32_t frame_count = 0;
    std::uint64_t refresh_tick_remainder = 0;
    std::uint64_t next_vblank_tick = 0;
    std::uint32_t process_run_kind = 0;
    GameplayClock gameplay_clock;
    PresentationScheduler presentation_scheduler;
    FrameRatePolicyTemporalState frame_rate_policy_temporal_state;
    TopScreenTemporalState topscreen_temporal_state;
    VisualReplay native_pica_visual_replay_state;
    TextureCache native_pica_texture_cache;
    ColorTargets native_pica_color_targets;
    Fast::Renderer3ds::PicaPresentationStateSnapshot native_pica_presentation_state;
    GuestFramebuffers native_pica_guest_framebuffers;
    std::vector<GuestMemoryOverlay> guest_memory_overlays;
    bool has_host_settings = false;
    std::string host_settings;  // one JSON object
};

// Asked with the decoded record before any part is touched: false, with its message, refuses the load.
using NativeA32SavestateAdmission = std::function<bool(const NativeA32SavestateRuntimeState&, std::string*)>;

enum class SavestateRequestKind : std::uint8_t {
    Save = 0,
    Load = 1,
};

struct SavestateRequest {
    SavestateRequestKind kind = SavestateRequestKind::Save;
    bool withSettings = false;
    std::filesystem::path path;  // empty: a new name for a save, the last state for a load
};

// Null owners are skipped.
struct SavestateSettingsOwners {
    std::shared_ptr<TopScreenUiConfigRuntime> topScreen;
    std::shared_ptr<NativeControlConfigRuntime> controls;
    std::shared_ptr<GameLanguageSettings> language;
};

}  // namespace TavroNativeGame
