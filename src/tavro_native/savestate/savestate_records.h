#pragma once

// The records the session hands to the savestate writer and loader, and the request the Save states
// page and the hotkeys queue.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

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

struct NativeA32SavestateIoResult {
    std::uint64_t stored_bytes = 0;
    std::uint64_t document_fingerprint = 0;
    double capture_seconds = 0.0;  // load: read
    double encode_seconds = 0.0;   // load: decode
    double write_seconds = 0.0;    // load: restore
};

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
