// Scene selection and observation: which scene runs, the time of day, tabs and previews.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "tavro_native/scene/scene_environment_runtime.h"
#include "tavro_native/scene/scene_environment_runtime_lock.h"

namespace TavroNativeGame {
namespace {

// Clock moves up to this many steps either way count as steady progress, not a jump.
constexpr int kSteadyClockSteps = 1456;

// An unset variable gives nullopt silently; a bad value also gives nullopt, but with a message on
// stderr. The test for a non-empty text is needed because strtof stops at once on an empty one and
// leaves end at the terminator, which would otherwise pass as 0.
std::optional<float> ForcedWeightFromEnvironment() {
    const char* text = std::getenv(kNightWeightVariable);
    if (text == nullptr) return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (*text != '\0' && end != nullptr && *end == '\0' && std::isfinite(value) && value >= 0.0f && value <= 1.0f) {
        return value + 0.0f;  // -0 forces plain 0, so the panel never reads "night -0%"
    }
    std::fputs("CORVANE_ENVIRONMENT_SELECT invalid CORVANE_ENVIRONMENT_NIGHT_WEIGHT (expected 0..1)\n", stderr);
    return std::nullopt;
}

// The 16-bit subtraction wraps, so passing the top of the clock is no jump: from 65000 to 100
// gives forward 636, which is steady. From 1000 to 3000 gives 2000 forward and 63536 backward,
// both above the limit, so it is a jump.
bool ClockJumped(std::uint16_t from, std::uint16_t to) {
    const int forward = static_cast<std::uint16_t>(to - from);
    const int backward = 65536 - forward;
    return forward > kSteadyClockSteps && backward > kSteadyClockSteps;
}

// Values above OutdoorFixedTime are treated like a missing group, so the cast can't yield a group
// beyond it.
std::optional<SceneEnvironmentGroup> GroupOf(const std::optional<std::uint8_t>& value) {
    if (!value || *value > static_cast<std::uint8_t>(SceneEnvironmentGroup::OutdoorFixedTime)) return std::nullopt;
    return static_cast<SceneEnvironmentGroup>(*value);
}

}  // namespace

std::string_view SceneEnvironmentSourceLabel(SceneEnvironmentSource source) {
    switch (source) {
        case SceneEnvironmentSource::SceneOwn: return "Scene's own";
        case SceneEnvironmentSource::GroupStandard: return "Group standard";
        case SceneEnvironmentSource::DayResult: return "Day result";
        case SceneEnvironmentSource::DefaultScene: return "Sondrel default (scene)";
        case SceneEnvironmentSource::DefaultGroup: return "Sondrel default (group)";
        case SceneEnvironmentSource::Base: break;
    }
    return "Base";
}

// The result runs from 1 (full night) to 0 (full day) and back. At 10924 the dawn branch gives
// 5460 / 5460 = 1 and at 16383 it gives 1 / 5460; at 49153 the dusk branch gives -5461 / 5461 + 1
// = 0, so neither ramp starts with a step.
float NightWeight(std::uint16_t t) {
    if (t <= 10923 || t >= 54614) return 1.0f;
    // Dawn and dusk divide by different spans; both are kept as the lighting was authored against them.
    if (t <= 16383) return static_cast<float>(16384 - t) / 5460.0f;
    if (t <= 49152) return 0.0f;
    return static_cast<float>(54614 - t) / -5461.0f + 1.0f;
}

SceneEnvironmentRuntime::SceneEnvironmentRuntime(std::filesystem::path profileFolder, Publisher publish,
                                                 std::filesystem::path defaultsFolder, Clock now)
    : profileFolder_(std::move(profileFolder)),
      defaultsFolder_(std::move(defaultsFolder)),
      publish_(std::move(publish)),
      now_(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); })),
      forcedNightWeight_(ForcedWeightFromEnvironment()) {}

// The counter lives outside state_ because SelectLocked replaces state_ as a whole; the revision
// therefore keeps rising across scene changes.
void SceneEnvironmentRuntime::BumpRevisionLocked() { state_.revision = ++selectionRevision_; }

void SceneEnvironmentRuntime::ObserveScene(std::optional<std::uint16_t> scene, const SceneEnvironmentTime& observed,
                                           const std::optional<ScenePlayerPlacement>& placement) {
    const Lock lock(*this);
    SceneEnvironmentTime time = observed;
    // A room key of 0 means unknown here, so the last known key is carried forward and a gap in
    // the observations does not hide a later room change.
    if (time.roomKey == 0) time.roomKey = lastTime_.roomKey;

    std::string dropped;
    // The flag is used up by the first observation after a load, whatever that shows. The message
    // has to be built now, while state_ still holds the old scene and its dirty flags, which
    // SelectLocked wipes.
    if (stateLoadPending_) {
        stateLoadPending_ = false;
        if (scene && state_.sceneId && *scene != *state_.sceneId && (state_.dayDirty || state_.nightDirty)) {
            dropped = "The state loaded is in another scene: the unsaved edits of scene " +
                      std::to_string(*state_.sceneId) + " were dropped.";
        }
    }

    bool changed = scene.has_value() != state_.sceneId.has_value() || (scene && *scene != *state_.sceneId);
    if (scene) {
        // Instance and room count as changed only when both the old and the new value are
        // non-zero, so going from unknown to known keeps the drafts.
        changed = changed || (time.sceneInstance != 0 && lastTime_.sceneInstance != 0 &&
                              time.sceneInstance != lastTime_.sceneInstance);
        changed = changed || (time.roomKey != 0 && lastTime_.roomKey != 0 && time.roomKey != lastTime_.roomKey);
    }
    if (changed) {
        ++lightingRevision_;
        // lastTime_ is stored first because SelectLocked takes the group from it. The
        // dropped-edits text is set after that call, which would otherwise clear it.
        lastTime_ = time;
        SelectLocked(scene);
        state_.droppedEdits = std::move(dropped);
    } else {
        // The scene stays the same, so the drafts stay too; a new instance, another mode or a
        // clock jump raises only the lighting revision.
        if (time.sceneInstance != lastTime_.sceneInstance || time.mode != lastTime_.mode ||
            ClockJumped(lastTime_.clock, time.clock)) {
            ++lightingRevision_;
        }
        lastTime_ = time;
        const std::optional<SceneEnvironmentGroup> group = GroupOf(time.group);
        // The group can become known after the scene was selected. It is filled in once and then
        // kept until the next selection, even if later observations report another one.
        if (state_.sceneId && !state_.group && group) {
            state_.group = group;
            // Drafts with unsaved edits are kept; the others pick up the group's standards.
            for (const bool night : {false, true}) {
                Draft& slot = drafts_[night ? 1 : 0];
                if (slot.profile == slot.savedProfile) LoadSlotLocked(night);
            }
            BumpRevisionLocked();
            ++lightingRevision_;
        }
    }

    std::uint8_t mode = time.mode;
    // An outdoor scene with fixed time is handled as mode 0 whatever was observed, which rules out
    // the night tab and the previews below.
    if (state_.group == SceneEnvironmentGroup::OutdoorFixedTime) mode = 0;
    state_.placement = placement;
    state_.marker = time.marker;
    state_.timeMode = mode;
    if (mode == 1) {
        state_.clockNightWeight = NightWeight(time.clock);
    } else {
        state_.clockNightWeight = 0.0f;
        // The revision is raised only when the tab really moves, otherwise each observation
        // outside mode 1 would count as a new selection.
        if (state_.tab == 1) {
            state_.tab = 0;
            BumpRevisionLocked();
        }
        state_.preview = SceneEnvironmentPreview::Auto;
    }
    SyncSelectionLocked();
    PublishLocked(false);
}

// Zero counts as unknown in ObserveScene, so if the next observation names the same scene id, the
// drafts and their unsaved edits survive the load.
void SceneEnvironmentRuntime::ObserveStateLoad() {
    const Lock lock(*this);
    stateLoadPending_ = true;
    // The loaded state's own instance and room are no change of scene.
    lastTime_.sceneInstance = 0;
    lastTime_.roomKey = 0;
    ++lightingRevision_;
    PublishLocked(false);
}

SceneEnvironmentSnapshot SceneEnvironmentRuntime::Snapshot() const {
    const Lock lock(*this);
    return state_;
}

// Refuses without a scene, and refuses night unless mode 1 is active and a night profile exists.
// Choosing the tab already open succeeds without a new revision. The tab decides which draft the
// snapshot shows, so nothing is published.
bool SceneEnvironmentRuntime::SelectTab(bool night) {
    const Lock lock(*this);
    if (!state_.sceneId) return false;
    if (night && (state_.timeMode != 1 || !state_.hasNightProfile)) return false;
    const std::uint8_t tab = night ? 1 : 0;
    if (state_.tab != tab) {
        state_.tab = tab;
        BumpRevisionLocked();
    }
    SyncSelectionLocked();
    return true;
}

void SceneEnvironmentRuntime::SetPreviewMode(SceneEnvironmentPreview mode) {
    const Lock lock(*this);
    // An unknown mode, or a preview that the scene can't show now, falls back to Auto instead of
    // being refused. The comparison with the current preview comes after this, so such a request
    // does nothing when Auto is already set.
    if (static_cast<std::uint8_t>(mode) > 2 || state_.timeMode != 1) mode = SceneEnvironmentPreview::Auto;
    if (mode == SceneEnvironmentPreview::Night && !state_.hasNightProfile) mode = SceneEnvironmentPreview::Auto;
    if (mode == state_.preview) return;
    state_.preview = mode;
    ++lightingRevision_;
    PublishLocked(false);
}

void SceneEnvironmentRuntime::EndPreview() {
    const Lock lock(*this);
    if (state_.preview == SceneEnvironmentPreview::Auto) return;
    state_.preview = SceneEnvironmentPreview::Auto;
    ++lightingRevision_;
    PublishLocked(false);
}

bool SceneEnvironmentRuntime::SetForcedNightWeight(std::optional<float> weight) {
    const Lock lock(*this);
    // -0 passes: it is not below zero.
    if (weight && (!std::isfinite(*weight) || *weight < 0.0f || *weight > 1.0f)) return false;
    // Setting the weight already in force, or lifting one that isn't set, succeeds without a new
    // lighting revision or a publish.
    if (weight.has_value() == forcedNightWeight_.has_value() && (!weight || *weight == *forcedNightWeight_)) {
        return true;
    }
    forcedNightWeight_ = weight;
    if (forcedNightWeight_) *forcedNightWeight_ += 0.0f;  // -0 is stored as 0
    ++lightingRevision_;
    PublishLocked(false);
    return true;
}

// Starts the selection afresh: tab, preview, errors and both drafts are discarded, unsaved edits
// included. Resetting state_ also clears its revision, so both branches must call
// BumpRevisionLocked. Callers hold the lock and have stored lastTime_ already.
void SceneEnvironmentRuntime::SelectLocked(std::optional<std::uint16_t> scene) {
    state_ = SceneEnvironmentSnapshot{};
    drafts_ = {};
    state_.sceneId = scene;
    if (scene) {
        state_.group = GroupOf(lastTime_.group);
        BumpRevisionLocked();
        LoadSlotLocked(false);
        LoadSlotLocked(true);
    } else {
        BumpRevisionLocked();
    }
}

// Rebuilds the snapshot fields that derive from the drafts, so it must run after a change to
// drafts, tab or mode and before the snapshot is read. Dirty means that a draft differs from its
// saved profile by value, so changing a setting back makes it clean again.
void SceneEnvironmentRuntime::SyncSelectionLocked() {
    const Draft& day = drafts_[0];
    const Draft& night = drafts_[1];
    state_.hasNightProfile = night.hasProfile;
    state_.nightError = night.error;
    // This fallback must come before the selected draft is picked below, or the snapshot could
    // show the night draft when there is no night profile.
    if (!state_.hasNightProfile) {
        state_.tab = 0;
        if (state_.preview == SceneEnvironmentPreview::Night) state_.preview = SceneEnvironmentPreview::Auto;
    }
    state_.dayDirty = !(day.profile == day.savedProfile);
    state_.daySource = day.source;
    state_.dayPath = day.sourcePath;
    state_.nightDirty = !(night.profile == night.savedProfile);
    if (state_.hasNightProfile) {
        state_.nightSource = night.source;
        state_.nightPath = night.sourcePath;
    } else {
        // Without a night profile, night reports the day's file as its origin.
        state_.nightSource = SceneEnvironmentSource::DayResult;
        state_.nightPath = day.sourcePath;
    }
    const Draft& selected = drafts_[state_.tab == 1 ? 1 : 0];
    state_.profile = selected.profile;
    state_.sceneFileExists = selected.sceneFileExists;
    state_.error = selected.error;
    state_.dirty = state_.tab == 1 ? state_.nightDirty : state_.dayDirty;
    state_.savePath = state_.sceneId ? ProfilePathLocked(state_.tab == 1) : std::filesystem::path();
}

}  // namespace TavroNativeGame
