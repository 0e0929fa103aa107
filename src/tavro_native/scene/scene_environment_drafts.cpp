// Profile files and the two working drafts: the file chain of a slot, edits, and the file operations
// the editor asks for.

#include <cstdio>
#include <exception>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_file.h"
#include "tavro_native/scene/scene_environment_reader.h"
#include "tavro_native/scene/scene_environment_runtime.h"
#include "tavro_native/scene/scene_environment_runtime_lock.h"
#include "tavro_native/scene/scene_environment_validation.h"
#include "vorn/config/Config.h"

namespace TavroNativeGame {
namespace {

// Four upper-case hex digits hold any 16-bit id, so names have a fixed length: scene 0x52 by day
// gives scene-0052.environment.json. The longest form, with .night, has 33 characters and fits the
// buffer.
std::string SceneFileName(std::uint16_t scene, bool night) {
    char name[48];
    std::snprintf(name, sizeof name, night ? "scene-%04X.night.environment.json" : "scene-%04X.environment.json",
                  static_cast<unsigned>(scene));
    return name;
}

// Uses at(), so a group outside the id table throws std::out_of_range instead of producing a wrong
// file name.
std::string GroupFileName(SceneEnvironmentGroup group, bool night) {
    return "group-" + std::string(kEnvironmentGroupIds.at(static_cast<std::size_t>(group))) +
           (night ? ".night.environment.json" : ".environment.json");
}

// Success is judged by the error code, because create_directories also returns false when the
// folder already exists. The error text is touched only on failure.
bool MakeFolder(const std::filesystem::path& folder, std::string* error) {
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) *error = code.message();
    return !code;
}

}  // namespace

// Without a scene this would name scene 0000, so the methods here check sceneId before they use
// the path.
std::filesystem::path SceneEnvironmentRuntime::ProfilePathLocked(bool night) const {
    return profileFolder_ / SceneFileName(state_.sceneId.value_or(0), night);
}

// An empty path means that no group is set; the callers here test the group first.
std::filesystem::path SceneEnvironmentRuntime::GroupPathLocked(bool night) const {
    if (!state_.group) return {};
    return profileFolder_ / GroupFileName(*state_.group, night);
}

// Fills one slot from the first file that exists: the scene's own, the default for the scene, the
// group standard, then the default for the group. With none of them, night takes the day draft and
// day takes the base profile. Because of that the day slot has to be loaded before the night slot.
// On failure the slot keeps its previous profile and receives an error.
bool SceneEnvironmentRuntime::LoadSlotLocked(bool night) {
    if (!state_.sceneId) return false;
    const std::uint16_t scene = *state_.sceneId;
    const std::filesystem::path own = ProfilePathLocked(night);
    SceneEnvironmentFile file = LoadSceneEnvironmentFile(own, scene, night, std::nullopt);
    const bool primaryExists = file.exists;
    SceneEnvironmentSource source = primaryExists ? SceneEnvironmentSource::SceneOwn : SceneEnvironmentSource::Base;
    std::filesystem::path found = primaryExists ? own : std::filesystem::path();

    // Does nothing once a file has been found, so the order of the calls below is the priority.
    // File, path and source are replaced together and so keep describing the same file. A load is
    // given either a scene id or the group to expect, not both.
    const auto attempt = [&](const std::filesystem::path& path, std::optional<std::uint16_t> expectedScene,
                             SceneEnvironmentSource candidate) {
        if (file.exists) return;
        SceneEnvironmentFile next = LoadSceneEnvironmentFile(path, expectedScene, night, expectedScene ? std::nullopt : state_.group);
        if (!next.exists) return;
        file = std::move(next);
        found = path;
        source = candidate;
    };
    if (!defaultsFolder_.empty()) attempt(defaultsFolder_ / own.filename(), scene, SceneEnvironmentSource::DefaultScene);
    if (state_.group) {
        const std::filesystem::path group = GroupPathLocked(night);
        attempt(group, std::nullopt, SceneEnvironmentSource::GroupStandard);
        if (!defaultsFolder_.empty()) {
            attempt(defaultsFolder_ / group.filename(), std::nullopt, SceneEnvironmentSource::DefaultGroup);
        }
    }

    Draft& slot = drafts_[night ? 1 : 0];
    // A file that exists ends the chain, usable or not.
    if (file.exists && !file.document.profile) {
        slot.error = found.filename().string() + ": " + DescribeSceneEnvironmentErrors(file.document.diagnostics);
        // Both flags are set only when the broken file is the scene's own. A broken default or
        // group file therefore does not block Save, which would write to a different path.
        slot.sceneFileExists = primaryExists;
        slot.ownFileUnusable = primaryExists;
        return false;
    }
    SceneEnvironmentProfile profile;
    if (file.exists) {
        profile = *file.document.profile;
    } else if (night) {
        profile = drafts_[0].profile;  // unsaved day edits included
    } else {
        profile = BaseSceneEnvironmentProfile();
    }
    // The copy must come first, since the move on the next line leaves profile without a usable
    // value.
    slot.profile = profile;
    slot.savedProfile = std::move(profile);
    slot.error.clear();
    slot.sceneFileExists = primaryExists;
    // Day counts as present even on the base profile, but night only when a file supplied it. A
    // night slot without a file thus has hasProfile false, source DayResult and an empty path,
    // which is the state CreateNightProfile starts from.
    slot.hasProfile = night ? file.exists : true;
    slot.source = file.exists || !night ? source : SceneEnvironmentSource::DayResult;
    slot.sourcePath = file.exists ? found : std::filesystem::path();
    slot.ownFileUnusable = false;
    return true;
}

// Needs state_.group for a group file and state_.sceneId for a scene file, as both are
// dereferenced unchecked. The profile is passed apart from the slot because CreateNightProfile
// writes the day profile while errors belong to the night slot. The text is complete before the
// disk is touched.
bool SceneEnvironmentRuntime::WriteProfileLocked(Draft& slot, const std::filesystem::path& path, bool group,
                                                 bool night, const SceneEnvironmentProfile& profile) {
    if (!MakeFolder(profileFolder_, &slot.error)) return false;
    std::string text;
    try {
        text = FormatSceneEnvironment(group ? EncodeGroupEnvironment(profile, *state_.group, night)
                                            : EncodeSceneEnvironment(profile, *state_.sceneId, night));
    } catch (const std::exception& error) {
        // A name that is not valid UTF-8 cannot be written; nothing reaches the disk.
        slot.error = error.what();
        return false;
    }
    const Vorn::ConfigWriteResult written = Vorn::WriteConfigFileAtomically(path, text);
    // Assigned on success as well, so the slot shows the outcome of the latest write.
    slot.error = written.Error;
    return written.Ok;
}

// Records that the slot's profile is what the file now holds. The slot must therefore already
// contain the written profile when this is called.
void SceneEnvironmentRuntime::MarkSceneFileLocked(Draft& slot, const std::filesystem::path& path) {
    slot.savedProfile = slot.profile;
    slot.sceneFileExists = true;
    slot.hasProfile = true;
    slot.source = SceneEnvironmentSource::SceneOwn;
    slot.sourcePath = path;
}

// Shared ending for operations that replace a profile or its source. Both counters move before the
// state is synchronised and published. Preview publishes by itself, and Save changes no lighting
// values, so neither comes through here.
void SceneEnvironmentRuntime::ProfilesChangedLocked() {
    BumpRevisionLocked();
    ++lightingRevision_;
    SyncSelectionLocked();
    PublishLocked(false);
}

// The method has no work of its own: whatever it does happens while Lock is constructed and
// destroyed. Removing the local as unused would leave it empty.
void SceneEnvironmentRuntime::PollProfileFiles() { const Lock lock(*this); }

void SceneEnvironmentRuntime::PollProfileFiles(TimePoint) { const Lock lock(*this); }

// Changes the draft alone; savedProfile and the file stay as they are until Save. A refused edit
// leaves the draft untouched and sets only its error.
bool SceneEnvironmentRuntime::Preview(const SceneEnvironmentProfile& profile, std::optional<std::uint64_t> revision) {
    const Lock lock(*this);
    if (!state_.sceneId) return false;
    Draft& slot = drafts_[state_.tab == 1 ? 1 : 0];
    // An edit based on revision 7 is refused once the state is at 8, so it cannot overwrite newer
    // values. Without a revision the check is skipped.
    if (revision && *revision != state_.revision) {
        slot.error = kStaleEditMessage;
        SyncSelectionLocked();
        return false;
    }
    const std::vector<SceneEnvironmentDiagnostic> diagnostics = ValidateSceneEnvironment(profile);
    if (!diagnostics.empty()) {
        slot.error = DescribeSceneEnvironmentErrors(diagnostics);
        SyncSelectionLocked();
        return false;
    }
    slot.profile = profile;
    slot.error.clear();
    state_.droppedEdits.clear();
    SyncSelectionLocked();
    PublishLocked(true);
    return true;
}

bool SceneEnvironmentRuntime::Save() {
    const Lock lock(*this);
    if (!state_.sceneId) return false;
    const bool night = state_.tab == 1;
    Draft& slot = drafts_[night ? 1 : 0];
    if (slot.ownFileUnusable) {
        // The draft holds defaults, not the file's values: writing would destroy the user's file.
        slot.error = kSceneFileUnloadableMessage;
        SyncSelectionLocked();
        return false;
    }
    const std::filesystem::path path = ProfilePathLocked(night);
    const bool written = WriteProfileLocked(slot, path, false, night, slot.profile);
    // A draft that came from a group or default file becomes the scene's own from here on.
    if (written) MarkSceneFileLocked(slot, path);
    SyncSelectionLocked();
    return written;
}

bool SceneEnvironmentRuntime::CreateNightProfile() {
    const Lock lock(*this);
    if (!state_.sceneId || state_.timeMode != 1 || drafts_[1].hasProfile) return false;
    Draft& night = drafts_[1];
    const std::filesystem::path path = ProfilePathLocked(true);
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, code);
    // symlink_status does not follow links, so a dangling link counts as existing. A failed query
    // also yields a type other than not_found, so creation goes ahead only when the path is known
    // to be free.
    if (status.type() != std::filesystem::file_type::not_found) {
        night.error = kNightFileExistsMessage;
        SyncSelectionLocked();
        return false;
    }
    // The file is written before the draft changes, so a failed write leaves the night profile as
    // it was.
    if (!WriteProfileLocked(night, path, false, true, drafts_[0].profile)) {
        SyncSelectionLocked();
        return false;
    }
    night.profile = drafts_[0].profile;
    night.error.clear();
    night.ownFileUnusable = false;
    MarkSceneFileLocked(night, path);
    state_.tab = 1;
    ProfilesChangedLocked();
    return true;
}

bool SceneEnvironmentRuntime::CopyDayToNight() {
    const Lock lock(*this);
    if (!state_.sceneId || state_.timeMode != 1 || !drafts_[1].hasProfile) return false;
    // Copies the day draft with its unsaved edits. The night file and savedProfile keep the old
    // values until Save.
    drafts_[1].profile = drafts_[0].profile;
    drafts_[1].error.clear();
    state_.tab = 1;
    ProfilesChangedLocked();
    return true;
}

bool SceneEnvironmentRuntime::RemoveNightProfile() {
    const Lock lock(*this);
    if (!state_.sceneId || state_.timeMode != 1 || !drafts_[1].hasProfile) return false;
    std::error_code code;
    // Removing a file that does not exist is not an error, so this also passes for a night profile
    // that came from a group or default file.
    std::filesystem::remove(ProfilePathLocked(true), code);
    if (code) {
        drafts_[1].error = code.message();
        SyncSelectionLocked();
        return false;
    }
    // Reset first, because a failing load keeps what the slot held before. The reload may find a
    // group or default night file, in which case the slot has a night profile again.
    drafts_[1] = Draft{};
    LoadSlotLocked(true);
    state_.tab = 0;
    state_.preview = SceneEnvironmentPreview::Auto;
    ProfilesChangedLocked();
    return true;
}

bool SceneEnvironmentRuntime::SaveAsGroupStandard() {
    const Lock lock(*this);
    if (!state_.sceneId || !state_.group) return false;
    const bool night = state_.tab == 1;
    Draft& slot = drafts_[night ? 1 : 0];
    if (!WriteProfileLocked(slot, GroupPathLocked(night), true, night, slot.profile)) {
        SyncSelectionLocked();
        return false;
    }
    slot.error.clear();
    // With no scene file, the chain is run again so that source, path and saved copy match the
    // file it now ends at. A scene file of its own would still come first, so that slot is left
    // alone.
    if (!slot.sceneFileExists) LoadSlotLocked(night);
    ProfilesChangedLocked();
    return true;
}

bool SceneEnvironmentRuntime::UseGroupStandard() {
    const Lock lock(*this);
    if (!state_.sceneId || !state_.group) return false;
    const bool night = state_.tab == 1;
    std::error_code code;
    // The scene's own file heads the chain, so it has to go before a group file can be picked up.
    std::filesystem::remove(ProfilePathLocked(night), code);
    if (code) {
        drafts_[night ? 1 : 0].error = code.message();
        SyncSelectionLocked();
        return false;
    }
    const bool loaded = LoadSlotLocked(night);
    // Runs even when the load failed, because the scene file is already gone by then.
    ProfilesChangedLocked();
    return loaded;
}

bool SceneEnvironmentRuntime::Reload() {
    const Lock lock(*this);
    if (!state_.sceneId) return false;
    // Discards the unsaved edits of the current tab; the other slot is not reloaded. If the file
    // is unusable, the draft stays and nothing is published.
    const bool loaded = LoadSlotLocked(state_.tab == 1);
    if (loaded) {
        ProfilesChangedLocked();
    } else {
        SyncSelectionLocked();
    }
    return loaded;
}

}  // namespace TavroNativeGame
