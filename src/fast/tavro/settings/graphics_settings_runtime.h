#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fast/tavro/settings/effect_mode_drops.h"
#include "fast/tavro/settings/global_illumination_settings.h"
#include "fast/tavro/settings/graphics_capabilities.h"
#include "fast/tavro/settings/graphics_preset_library.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_environment_overrides.h"
#include "fast/tavro/settings/graphics_settings_persistence_port.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/settings/graphics_settings_validation.h"
#include "fast/tavro/settings/presentation_settings_transaction.h"
#include "fast/tavro/settings/window_settings.h"
#include "tavro_native/scene/pica_environment_lighting.h"

namespace Fast::Tavro {

enum class GraphicsSettingsSaveState : std::uint8_t {
    Saved = 0,
    Unsaved = 1,
    Deferred = 2,     // waits for the pending display change to be confirmed or rolled back
    SessionOnly = 3,  // nothing is stored in this run
    Failed = 4,
};

// What the renderer last published about its output.
struct GraphicsDisplayMetrics {
    std::uint32_t OutputWidth = 0;
    std::uint32_t OutputHeight = 0;
    std::uint32_t SceneWidth = 0;
    std::uint32_t SceneHeight = 0;
    float RenderScale = 1.0f;
    GraphicsWindowMode WindowMode = GraphicsWindowMode::Windowed;
};

struct GlobalIlluminationProviderStatus {
    GlobalIlluminationMode Mode = GlobalIlluminationMode::Off;
    bool Available = false;
    std::string Reason;
};

// The settings of one frame with the revision they belong to.
struct VersionedGraphicsSettings {
    GraphicsSettings Settings;
    std::uint64_t Revision = 0;
    Fast::Renderer3ds::PicaEnvironmentLighting Environment;
};

// The outcome of a user preset operation, with the text the settings window shows.
struct UserPresetResult {
    bool Ok = false;
    std::string Message;
};

// A monotonic clock in whole milliseconds.
using GraphicsMillisecondClock = std::function<std::uint64_t()>;

// The process-wide owner of the renderer's settings: the settings service, the capabilities and
// display state the renderer publishes, and the display-change transaction. The main thread (windows,
// session) and the render thread use it concurrently; every operation holds the one mutex for its
// whole duration, so each call is atomic by itself but a sequence of calls is not. That is why
// acknowledgements and rejections compare values and refuse stale ones.
//
// The settings and the user presets are loaded through the persistence port copied from the slot at
// construction, and stored through it whenever an applied change is final.
class GraphicsSettingsRuntime {
public:
    // Built on first use from the process environment, the steady clock and the process port slot.
    static GraphicsSettingsRuntime& Instance();

    // Loads the configuration through the slot's port (under an environment override only the size of
    // the window the launcher opened) and reads the environment overrides and the safe-presentation
    // request once, here.
    GraphicsSettingsRuntime(const GraphicsEnvironmentLookup& environment,
                            GraphicsMillisecondClock clock,
                            const GraphicsSettingsPersistencePortSlot& portSlot);
    GraphicsSettingsRuntime(const GraphicsSettingsRuntime&) = delete;
    GraphicsSettingsRuntime& operator=(const GraphicsSettingsRuntime&) = delete;

    // Snapshots.
    GraphicsSettings Snapshot() const;
    // The current settings and revision with a default environment.
    VersionedGraphicsSettings SnapshotWithRevision() const;
    // The settings as the renderer must use them this frame: the native override, the modes that
    // need capabilities published late, and the scene environment.
    VersionedGraphicsSettings SnapshotForRendering() const;

    // Validates against the published capabilities and makes the result current.
    GraphicsSettingsValidation Apply(GraphicsSettings settings, bool persist);
    // The same for a scripted step, which reports its issues under its own source: nothing is logged here.
    GraphicsSettingsValidation ApplyStep(GraphicsSettings settings, bool persist);
    // What Apply would find in `settings`, changing nothing.
    GraphicsSettingsValidation Check(GraphicsSettings settings) const;
    // The same as Apply, judged as if every capability were available: settings a savestate brings along.
    GraphicsSettingsValidation RestorePreferences(GraphicsSettings settings, bool persist);
    // What RestorePreferences would find in `settings` and make current, changing nothing.
    GraphicsSettingsValidation CheckRestorePreferences(GraphicsSettings settings) const;

    // Published renderer state.
    GraphicsCapabilities Capabilities() const;
    void SetCapability(GraphicsCapability id, bool available, std::string reason);
    // The renderer has published what it can do. Settings an environment override gave were taken without
    // validation; the modes among them the renderer cannot run are switched off or fall back now, each
    // logged under the variable that asked for it with its reason, and nothing else of them is corrected.
    // A stored MSAA sample count the device does not offer is corrected, said (standard error, log and
    // window) and stored. Once per run; later calls change nothing.
    void CapabilitiesPublished();
    // Keeps the scene extent while output size and render scale stay as they were.
    void PublishDisplayMetrics(GraphicsDisplayMetrics metrics);
    GraphicsDisplayMetrics DisplayMetrics() const;
    void PublishSceneExtent(std::uint32_t width, std::uint32_t height);
    void PublishGlobalIlluminationStatus(GlobalIlluminationProviderStatus status);
    GlobalIlluminationProviderStatus GlobalIlluminationStatus() const;
    // Why the renderer skips the reflection passes the settings ask for; empty while they run.
    void PublishReflectionSkipReason(std::string reason);
    std::string ReflectionSkipReason() const;
    // Why Global scene FOV changes nothing in view; empty while it may act.
    void PublishFieldOfViewNote(std::string note);
    std::string FieldOfViewNote() const;
    // Why GTAO darkens nothing in view; empty while something in view is within its reach. A read is a
    // page showing the line: the renderer reduces its frames to the reach only while the line was read
    // within the last second (AmbientOcclusionReachShown), so a closed page costs no frame anything.
    void PublishAmbientOcclusionReach(std::string note);
    std::string AmbientOcclusionReach() const;
    bool AmbientOcclusionReachShown() const;
    // Why the sun shadows of the last frame that drew them show nowhere; empty while nothing hides them.
    void PublishDirectionalShadowLight(std::string text);
    std::string DirectionalShadowLight() const;
    void PublishSceneEnvironment(const Fast::Renderer3ds::PicaEnvironmentLighting& environment);

    // The override variables of this run and the settings each asked for, read at construction.
    std::vector<GraphicsOverrideAsk> OverrideAsks() const;

    // The F2 override: renders the title as it is, without changing a stored setting.
    bool NativePresentationOverrideActive() const;
    void ToggleNativePresentationOverride();

    // Presentation transaction.
    PresentationTransactionStatus PresentationStatus() const;
    // The renderer put the presentation of `applied` on screen; false for a stale report.
    bool AcknowledgePresentationApplied(const GraphicsSettings& applied);
    // The renderer could not apply it: the previous presentation returns at once.
    bool RejectPresentationApply(const GraphicsSettings& applied, std::string reason);
    // The confirmation prompt is on screen: its countdown starts.
    void PresentationConfirmationVisible();
    bool ConfirmPresentation();
    bool RollbackPresentation();
    // Rolls back a display change whose confirmation did not come in time.
    bool TickPresentation();
    // The renderer's text for the last rejected change, until the next acknowledged one.
    std::string LastPresentationRejection() const;

    // Save state.
    GraphicsSettingsSaveState SaveState() const;
    // Stores the settings when an applied change is not stored yet.
    void SavePending();
    // Stores the settings now; true when they are where they belong.
    bool RetrySave();

    // User presets.
    std::vector<std::string> UserPresetNames() const;
    bool HasUserPreset(std::string_view name) const;
    // The user preset the current settings equal, or ""; computed once per change.
    std::string ActiveUserPreset() const;
    std::string UserPresetsReadOnlyReason() const;
    UserPresetResult SaveUserPreset(std::string_view name);
    UserPresetResult LoadUserPreset(std::string_view name);
    UserPresetResult DeleteUserPreset(std::string_view name);

private:
    struct ActiveUserPresetCache {
        std::uint64_t settingsRevision = 0;
        std::uint64_t presetRevision = 0;
        std::string name;
    };

    // storedBlock: the "Graphics" block as read (compact JSON), empty when there is none.
    void LoadConfigurationLocked(GraphicsSettings& candidate, bool& adopt, bool& rewrite, std::string& storedBlock);
    // Safe presentation replaced the display settings of a stored block: kept under "GraphicsBackup"
    // first, and the player is told once what was reset and where the old values are.
    void ResetStoredPresentationLocked(const std::string& reason, const std::string& storedBlock);
    // Safe presentation found nothing to reset: the player is told all the same that it ran, and where
    // the settings from before an earlier reset still are.
    void SayPresentationAlreadySafeLocked(const std::string& reason);
    std::uint64_t NowMs() const;
    GraphicsSettingsValidation ApplyLocked(GraphicsSettings settings, const GraphicsCapabilities& capabilities,
                                           bool persist, bool logIssues = true);
    bool PersistCurrentLocked();
    void CheckStoredMsaaLocked();
    // Puts the stored block as read under "GraphicsBackup" (or "GraphicsAsWritten" while the backup holds
    // an earlier one) before the next store replaces it; once a run.
    void KeepStoredBlockLocked();
    bool RestoreLastKnownPresentationLocked();
    // What a change is checked against: the frustum stands in as present, since the title publishes it only with
    // its first scene and the passes that need it wait for the frame's camera; checked against the title screen, a
    // stored choice of ambient occlusion, reflections or TAA would be switched off and stored that way.
    static GraphicsCapabilities ForStoredChoices(GraphicsCapabilities capabilities);
    UserPresetResult PersistUserPresetsLocked(GraphicsPresetLibrary previous, const std::string& message);

    mutable std::mutex mutex_;
    GraphicsMillisecondClock clock_;
    GraphicsSettingsService service_;
    GraphicsCapabilities capabilities_;
    GraphicsDisplayMetrics displayMetrics_;
    GlobalIlluminationProviderStatus globalIlluminationStatus_;
    std::string reflectionSkipReason_;
    std::string fieldOfViewNote_;
    std::string ambientOcclusionReach_;
    mutable std::optional<std::uint64_t> ambientOcclusionReachReadMs_;
    std::string directionalShadowLight_;
    Fast::Renderer3ds::PicaEnvironmentLighting sceneEnvironment_;
    PresentationSettingsTransaction presentation_;
    std::string lastPresentationRejection_;
    std::uint64_t revision_ = 1;
    bool nativePresentationOverride_ = false;
    bool environmentOverridesActive_ = false;
    // Each set override variable and the settings it asked for: the source its corrections are logged under.
    std::vector<GraphicsOverrideAsk> overrideAsks_;
    // An override took effect and its modes were not yet checked against the published capabilities.
    bool overrideModesUnchecked_ = false;
    // The settings came from the configuration and their MSAA sample count was not yet checked against the
    // counts the device offers, which only the renderer knows.
    bool storedMsaaUnchecked_ = false;
    std::shared_ptr<GraphicsSettingsPersistencePort> persistencePort_;
    GraphicsSettingsSaveState saveState_ = GraphicsSettingsSaveState::Saved;
    GraphicsPresetLibrary userPresets_;
    std::uint64_t userPresetRevision_ = 1;
    mutable ActiveUserPresetCache activeUserPresetCache_;
    // The modes the rendering snapshots last turned off, each logged once when it starts to be.
    mutable std::vector<DroppedEffectMode> reportedDrops_;
    // The issues of the last apply, so that a correction repeated by every apply of a dragged control
    // is logged once.
    std::vector<GraphicsSettingsIssue> reportedApplyIssues_;
    // The stored "Graphics" block as read (compact JSON) while it still has to be kept under
    // "GraphicsBackup" before the first store replaces it; when keeping it failed, the block is
    // not replaced in this run.
    std::string graphicsBackup_;
    // The stored "Graphics" block as read (compact JSON) until it is handed to graphicsBackup_ by the
    // first correction that replaces a value of it.
    std::string storedBlockAsRead_;
    // Where it goes: "GraphicsBackup", or "GraphicsAsWritten" while "GraphicsBackup" holds an earlier block.
    std::string graphicsBackupKey_;
    bool graphicsBlockFrozen_ = false;
    // "GraphicsBackup" holds a block the player has not taken back: no later reset writes over it.
    bool graphicsBackupHeld_ = false;
    // Said once the first store replaces the stored block: where the block as read went. Empty when the
    // one who replaces it says so.
    std::string graphicsBackupNote_;
    // The note goes to the window too: the block went under a second key the player has not heard of.
    bool graphicsBackupNoteInWindow_ = false;
};

}  // namespace Fast::Tavro
