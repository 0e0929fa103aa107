#pragma once

// Per-scene environment profiles at run time: which profiles apply to the running scene, how much of
// the night profile the day clock mixes in, the two editable drafts (day and night) with their files,
// and the light gizmos. Every new resolved lighting record goes to the publish callable.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tavro_native/scene/pica_environment_lighting.h"
#include "tavro_native/scene/scene_environment_profile.h"

namespace TavroNativeGame {

// The time-of-day input of one observation.
struct SceneEnvironmentTime {
    std::uint8_t mode = 0;       // 1 follows the title's day clock, 0 fixed lighting
    std::uint16_t clock = 0x8000;  // one day over 65,536 steps; 0x8000 without a clock
    std::uint8_t marker = 0;
    std::uint32_t sceneInstance = 0;  // the scene's play-state address, 0 when unknown
    std::optional<std::uint8_t> group;
    std::uint64_t roomKey = 0;
};

struct ScenePlayerPlacement {
    std::array<float, 3> position{};
    float yaw = 0.0f;  // degrees, 0 faces +Z and 90 faces +X
};

enum class SceneEnvironmentPreview : std::uint8_t {
    Auto = 0,   // the clock decides
    Day = 1,    // night weight 0
    Night = 2,  // night weight 1
};

// Where a draft came from.
enum class SceneEnvironmentSource : std::uint8_t {
    SceneOwn = 0,
    GroupStandard = 1,
    Base = 2,
    DayResult = 3,
    DefaultScene = 4,
    DefaultGroup = 5,
};

// The panel's label; values outside the enumeration read "Base".
std::string_view SceneEnvironmentSourceLabel(SceneEnvironmentSource source);

// Night share of the 16-bit day clock, 0..1: full night before dawn and after dusk.
float NightWeight(std::uint16_t clock);

// What the editor panel sees.
struct SceneEnvironmentSnapshot {
    std::optional<std::uint16_t> sceneId;
    SceneEnvironmentProfile profile;  // the selected tab's working profile
    std::optional<SceneEnvironmentGroup> group;
    SceneEnvironmentSource daySource = SceneEnvironmentSource::Base;
    SceneEnvironmentSource nightSource = SceneEnvironmentSource::DayResult;
    std::filesystem::path dayPath;
    std::filesystem::path nightPath;  // the day draft's file while there is no night profile
    std::filesystem::path savePath;
    std::string error;
    std::string nightError;
    bool dirty = false;
    bool sceneFileExists = false;
    std::uint8_t marker = 0;
    bool hasNightProfile = false;
    std::uint8_t tab = 0;  // 0 day, 1 night
    std::uint8_t timeMode = 0;
    float clockNightWeight = 0.0f;
    float appliedNightWeight = 0.0f;
    SceneEnvironmentPreview preview = SceneEnvironmentPreview::Auto;
    bool forcedWeightActive = false;
    bool dayDirty = false;
    bool nightDirty = false;
    std::optional<ScenePlayerPlacement> placement;
    std::uint64_t revision = 0;  // moves whenever drafts or the selection are replaced
    // Unsaved edits a state load of another scene dropped, said until the next edit; empty when none.
    std::string droppedEdits;
};

inline constexpr const char* kNightWeightVariable = "CORVANE_ENVIRONMENT_NIGHT_WEIGHT";
inline constexpr const char* kStaleEditMessage =
    "The editor selection changed or the profile was reloaded; that stale edit was not applied.";
inline constexpr const char* kNightFileExistsMessage =
    "A night file already exists but could not be loaded. Fix that file before creating another.";
inline constexpr const char* kSceneFileUnloadableMessage =
    "The scene file exists but could not be loaded. Fix that file before saving over it.";

// One runtime per session, shared with the editor panel. Every public operation holds the one mutex
// for its whole duration; the publish callable and the world debug lines are reached with it held,
// so neither may call back into this runtime.
class SceneEnvironmentRuntime {
public:
    using Publisher = std::function<void(const Fast::Renderer3ds::PicaEnvironmentLighting&)>;
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // One slot: index 0 day, 1 night.
    struct Draft {
        SceneEnvironmentProfile profile;       // working profile
        SceneEnvironmentProfile savedProfile;  // as last loaded or written
        std::string error;
        bool sceneFileExists = false;
        bool hasProfile = false;
        SceneEnvironmentSource source = SceneEnvironmentSource::Base;
        std::filesystem::path sourcePath;
        // The last load stopped at this slot's own unusable file: the working profile is not the
        // file's, so Save must not overwrite it.
        bool ownFileUnusable = false;
    };

    // `now` feeds the gizmo timeout; empty means the steady clock.
    SceneEnvironmentRuntime(std::filesystem::path profileFolder, Publisher publish,
                            std::filesystem::path defaultsFolder, Clock now = {});
    SceneEnvironmentRuntime(const SceneEnvironmentRuntime&) = delete;
    SceneEnvironmentRuntime& operator=(const SceneEnvironmentRuntime&) = delete;

    void ObserveScene(std::optional<std::uint16_t> scene, const SceneEnvironmentTime& time,
                      const std::optional<ScenePlayerPlacement>& placement);
    // A state was loaded: the lighting is published afresh, and the next observation is the loaded
    // game's (the session observes nothing until the title shows its view, or draws without one). The
    // same scene then keeps its drafts, unsaved edits included, whatever its instance or room; another
    // scene replaces them, and the snapshot says which unsaved edits were dropped.
    void ObserveStateLoad();
    SceneEnvironmentSnapshot Snapshot() const;
    bool SelectTab(bool night);
    void SetPreviewMode(SceneEnvironmentPreview mode);
    void EndPreview();
    bool SetForcedNightWeight(std::optional<float> weight);

    // Files and drafts. Profile files changed outside are not watched: polling does nothing.
    void PollProfileFiles();
    void PollProfileFiles(TimePoint now);
    bool Preview(const SceneEnvironmentProfile& profile, std::optional<std::uint64_t> revision);
    bool Save();
    bool CreateNightProfile();
    bool CopyDayToNight();
    bool RemoveNightProfile();
    bool SaveAsGroupStandard();
    bool UseGroupStandard();
    bool Reload();

    // Light gizmos.
    void EditLightGizmo(std::uint32_t lightId, bool show);
    void ShowLightGizmos(bool show);
    void PublishLightGizmo(const std::optional<std::array<float, 3>>& eye, bool keepVisible);

    const std::filesystem::path& Folder() const { return profileFolder_; }
    const std::filesystem::path& FallbackFolder() const { return defaultsFolder_; }

private:
    class Lock;

    void SelectLocked(std::optional<std::uint16_t> scene);
    void SyncSelectionLocked();
    void PublishLocked(bool fromEdit);
    bool LoadSlotLocked(bool night);
    std::filesystem::path ProfilePathLocked(bool night) const;
    std::filesystem::path GroupPathLocked(bool night) const;
    void BumpRevisionLocked();
    // Encodes and writes one document; false with the slot's error set.
    bool WriteProfileLocked(Draft& slot, const std::filesystem::path& path, bool group, bool night,
                            const SceneEnvironmentProfile& profile);
    // The slot's profile now stands in the scene's own file at path.
    void MarkSceneFileLocked(Draft& slot, const std::filesystem::path& path);
    // After a file operation changed which profiles there are: new selection and lighting, published.
    void ProfilesChangedLocked();

    std::filesystem::path profileFolder_;
    std::filesystem::path defaultsFolder_;
    Publisher publish_;
    Clock now_;
    mutable std::mutex mutex_;
    // The thread holding `mutex_`: re-entry from under the publish callable or the gizmo publication
    // is a deadlock, which debug builds turn into an assertion.
    mutable std::atomic<std::thread::id> owner_{};
    SceneEnvironmentSnapshot state_;
    std::array<Draft, 2> drafts_{};
    SceneEnvironmentTime lastTime_;
    std::optional<float> forcedNightWeight_;
    std::optional<Fast::Renderer3ds::PicaEnvironmentLighting> lastPublished_;
    std::uint64_t lightingRevision_ = 0;
    // A state load waits for its first observation.
    bool stateLoadPending_ = false;
    std::uint32_t gizmoLightId_ = 0;
    bool gizmosEnabled_ = true;
    TimePoint lastGizmoEdit_{};
    bool gizmoLinesPublished_ = false;
    std::uint64_t selectionRevision_ = 0;
};

}  // namespace TavroNativeGame
