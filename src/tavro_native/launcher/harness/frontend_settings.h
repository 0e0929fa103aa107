#pragma once

// The single-screen frontend's game options. The host owns them: they are stored in the framework
// configuration under "Halvoric", edited on the settings pages and written into the guest's save
// context, with calls of the title's option functions, once per guest refresh.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {
class NativeA32Process;
}

namespace SondrelFrontend {

inline constexpr std::size_t kValueCount = 9;

// The configuration keys of the option values, in value order.
inline constexpr std::array<const char*, kValueCount> Keys{
    "targeting",        "first_person_camera", "motion_control", "hud_size",      "camera_distance",
    "camera_inversion", "movement_speed",      "roll_speed",     "roll_recovery",
};
// Inclusive upper bounds and defaults, in value order.
inline constexpr std::array<std::uint32_t, kValueCount> kValueMaxima{1, 1, 1, 3, 6, 3, 2, 2, 2};
inline constexpr std::array<std::uint32_t, kValueCount> kDefaultValues{0, 0, 0, 2, 2, 0, 0, 0, 0};
inline constexpr std::uint32_t kManualJumpMaximum = 2;

inline constexpr const char* kSaveFailedMessage = "Could not save settings. Your previous selection remains active.";

// Every member is guarded by mutex; Apply runs on the main thread during a guest refresh, the
// settings pages on the main thread while drawing.
class Settings {
public:
    // Reads the manifest's "halvoric_frontend" descriptor and the stored block. Any failure is kept in
    // error and leaves the settings uninitialised for the run.
    void Initialize(const std::filesystem::path& manifestPath);
    bool HasManualJump() const;
    // Changes one value and stores the block; a value out of range changes nothing. An index above 8
    // throws std::out_of_range.
    void Set(std::size_t index, std::uint32_t value);
    // A mode above 2 is ignored, as is any mode while a value is out of range.
    void SetManualJump(std::uint32_t mode);
    // Brings the guest in line with the settings once its game context exists. Guest failures end
    // the apply and are kept in error; a descriptor without numeric addresses throws.
    void Apply(TavroNativeGame::NativeA32Process& process);

    bool songUiWasReady = false;
    mutable std::recursive_mutex mutex;
    std::shared_ptr<const nlohmann::json> frontendDescriptor;  // null until read
    std::array<std::uint32_t, kValueCount> values = kDefaultValues;
    std::uint32_t manualJump = 0;
    std::array<std::uint32_t, kValueCount> appliedValues{};
    bool applied = false;
    std::int32_t appliedManualJump = -1;  // -1: never passed to the guest
    bool initialized = false;
    bool stored = false;  // the block exists in the configuration file
    std::string error;
    // Why the last change could not be stored, naming the configuration file; empty once one is.
    std::string saveError;
};

// The process-wide settings, created on first use.
Settings& Current();

// Hands the manifest's "texture_hash_aliases" (possibly none) to the texture-pack runtime. Throws
// std::runtime_error "Invalid texture compatibility manifest" for a malformed list.
void LoadTextureAliases(const std::filesystem::path& manifestPath);

}  // namespace SondrelFrontend
