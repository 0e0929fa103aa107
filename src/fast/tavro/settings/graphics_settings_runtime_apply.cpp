/*
 * Validates settings, makes them current and decides whether they can be stored. The public entry
 * points take mutex_ and hand over to ApplyLocked or to the service's Validate, so the Locked
 * methods expect the mutex to be held already. ApplyLocked stages the settings, makes them
 * current, opens a display transaction when the presentation differs, and passes on to
 * PersistCurrentLocked if asked to store. The outcome of a store attempt is left in saveState_,
 * which SavePending reads to decide whether work remains.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_issue_log.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/host_notice.h"
#include "fast/tavro/settings/presentation_settings_value.h"
#include "platform/standard_error_echo.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"

namespace Fast::Tavro {
namespace {

bool SameIssue(const GraphicsSettingsIssue& a, const GraphicsSettingsIssue& b) {
    return a.Path == b.Path && a.Message == b.Message && a.Corrected == b.Corrected;
}

// An issue the last apply already had is not logged again.
void ReportApplyIssues(const std::vector<GraphicsSettingsIssue>& issues, std::vector<GraphicsSettingsIssue>& reported) {
    std::vector<GraphicsSettingsIssue> fresh;
    for (const GraphicsSettingsIssue& issue : issues) {
        const auto same = [&](const GraphicsSettingsIssue& other) { return SameIssue(issue, other); };
        if (!std::any_of(reported.begin(), reported.end(), same)) fresh.push_back(issue);
    }
    LogGraphicsSettingsIssues("TAVRO graphics config", fresh);
    // The list is replaced, not added to: if B is found by the first apply, absent from the second
    // and back in the third, it is logged twice.
    reported = issues;
}

}  // namespace

GraphicsSettingsValidation GraphicsSettingsRuntime::Apply(GraphicsSettings settings, bool persist) {
    const std::lock_guard lock(mutex_);
    return ApplyLocked(std::move(settings), capabilities_, persist);
}

GraphicsSettingsValidation GraphicsSettingsRuntime::ApplyStep(GraphicsSettings settings, bool persist) {
    const std::lock_guard lock(mutex_);
    // Skipping the log also leaves reportedApplyIssues_ alone, so the next Apply still compares
    // with the last apply that logged.
    return ApplyLocked(std::move(settings), capabilities_, persist, false);
}

GraphicsSettingsValidation GraphicsSettingsRuntime::Check(GraphicsSettings settings) const {
    const std::lock_guard lock(mutex_);
    return GraphicsSettingsService::Validate(std::move(settings), ForStoredChoices(capabilities_));
}

namespace {

// A savestate's settings are checked for structure only, not trimmed to this renderer.
const GraphicsCapabilities& RestoredPreferenceCapabilities() {
    static const GraphicsCapabilities kEverything = GraphicsCapabilities::AllAvailable();
    return kEverything;
}

}  // namespace

GraphicsSettingsValidation GraphicsSettingsRuntime::RestorePreferences(GraphicsSettings settings,
                                                                       bool persist) {
    // One lock spans reading the current host-owned settings and applying the merge, so no other
    // apply can change them in between.
    const std::lock_guard lock(mutex_);
    // A shared savestate must not choose this machine's window, output, folders or rule lists.
    GraphicsSettings kept = GraphicsSettingsService::KeepHostOwnedSettings(std::move(settings), service_.Current());
    return ApplyLocked(std::move(kept), RestoredPreferenceCapabilities(), persist);
}

GraphicsSettingsValidation GraphicsSettingsRuntime::CheckRestorePreferences(GraphicsSettings settings) const {
    const std::lock_guard lock(mutex_);
    GraphicsSettings kept = GraphicsSettingsService::KeepHostOwnedSettings(std::move(settings), service_.Current());
    return GraphicsSettingsService::Validate(std::move(kept), ForStoredChoices(RestoredPreferenceCapabilities()));
}

GraphicsCapabilities GraphicsSettingsRuntime::ForStoredChoices(GraphicsCapabilities capabilities) {
    // The parameter is a copy: capabilities_ keeps what the renderer published.
    capabilities.Set(GraphicsCapability::ViewMetadata, true, "");
    return capabilities;
}

GraphicsSettingsValidation GraphicsSettingsRuntime::ApplyLocked(GraphicsSettings settings,
                                                                 const GraphicsCapabilities& capabilities,
                                                                 bool persist, bool logIssues) {
    // Both old values are taken before ApplyPending replaces the current settings. Read later,
    // they would equal the new ones, and neither a display change nor a texture memory change
    // would be noticed.
    const PresentationSettingsValue previousPresentation = GetPresentationSettings(service_.Current());
    const bool previousAdaptiveMemory = service_.Current().TexturePacks.Razizi.AdaptiveTextureMemory;

    GraphicsSettingsValidation validation = service_.Stage(std::move(settings), ForStoredChoices(capabilities));
    if (logIssues) ReportApplyIssues(validation.Issues, reportedApplyIssues_);
    // When nothing is applied, the revision and save state stay as they are and persist has no
    // effect; an earlier unsaved change still waits for SavePending or RetrySave.
    if (service_.ApplyPending()) {
        ++revision_;
        const GraphicsSettings& current = service_.Current();
        const PresentationSettingsValue presentation = GetPresentationSettings(current);
        // The transaction has to begin before the store below, because PersistCurrentLocked defers
        // on its state.
        if (presentation != previousPresentation) {
            presentation_.Begin(previousPresentation, presentation);
        }
        const bool adaptiveMemory = current.TexturePacks.Razizi.AdaptiveTextureMemory;
        service_.ConfirmCurrent();
        // Reloads only when the flag flips. This runs with mutex_ held, and std::mutex is not
        // recursive, so the reload must not call back into this object on the same thread.
        if (adaptiveMemory != previousAdaptiveMemory) {
            ::Tavro::Renderer::RaziziTexturePackRuntime::Instance().Reload();
        }
        // Stays Unsaved when persist is false, which is what SavePending looks for; otherwise each
        // path through PersistCurrentLocked overwrites it.
        saveState_ = GraphicsSettingsSaveState::Unsaved;
        if (persist) {
            PersistCurrentLocked();
        }
    }
    return validation;
}

bool GraphicsSettingsRuntime::PersistCurrentLocked() {
    const PresentationTransactionStatus status = presentation_.Status(NowMs());
    // Having nowhere to store counts as success, so callers do not report a failed save.
    if (environmentOverridesActive_ || persistencePort_ == nullptr) {
        saveState_ = GraphicsSettingsSaveState::SessionOnly;
        return true;
    }
    // Never store a display change the player has not kept yet.
    if (status.State != PresentationTransactionState::Idle) {
        saveState_ = GraphicsSettingsSaveState::Deferred;
        return true;
    }
    if (graphicsBlockFrozen_) {
        saveState_ = GraphicsSettingsSaveState::Failed;
        return false;
    }
    try {
        if (!graphicsBackup_.empty()) {
            bool kept = false;
            // The inner try turns a throw into the same result as a refused backup, so both freeze
            // the block. The outer catch would only mark the save as failed.
            try {
                kept = persistencePort_->StoreGraphicsBackup(graphicsBackupKey_, nlohmann::json::parse(graphicsBackup_));
            } catch (const std::exception& error) {
                SPDLOG_ERROR("Unable to keep the stored TAVRO graphics settings: {}", error.what());
            }
            if (!kept) {
                // Replacing a block that is kept nowhere else could lose the user's settings.
                graphicsBlockFrozen_ = true;
                saveState_ = GraphicsSettingsSaveState::Failed;
                SPDLOG_ERROR("TAVRO graphics settings are not stored in this run: the stored block could not be kept "
                             "under {}",
                             graphicsBackupKey_);
                return false;
            }
            // Cleared as soon as the backup is stored: if StoreGraphics then fails, a retry writes
            // the settings alone, and the note waits for the store that succeeds.
            graphicsBackup_.clear();
            graphicsBackupHeld_ = true;
        }
        const bool stored = persistencePort_->StoreGraphics(SerializeGraphicsSettings(service_.Current()));
        saveState_ = stored ? GraphicsSettingsSaveState::Saved : GraphicsSettingsSaveState::Failed;
        if (stored && !graphicsBackupNote_.empty()) {
            // The notice logs it itself.
            tavro_platform::EchoToStandardError(graphicsBackupNote_);
            if (graphicsBackupNoteInWindow_) {
                PostHostNotice(graphicsBackupNote_, true);
            } else {
                SPDLOG_WARN("{}", graphicsBackupNote_);
            }
            graphicsBackupNote_.clear();
        }
        return stored;
    } catch (const std::exception& error) {
        // The block is not frozen here, so a later attempt may still succeed.
        saveState_ = GraphicsSettingsSaveState::Failed;
        SPDLOG_ERROR("Unable to persist TAVRO graphics settings: {}", error.what());
        return false;
    }
}

GraphicsSettingsSaveState GraphicsSettingsRuntime::SaveState() const {
    const std::lock_guard lock(mutex_);
    // Asked afresh because saveState_ starts as Saved and turns Unsaved on an apply, even in a run
    // that stores nothing.
    if (environmentOverridesActive_ || persistencePort_ == nullptr) return GraphicsSettingsSaveState::SessionOnly;
    return saveState_;
}

void GraphicsSettingsRuntime::SavePending() {
    const std::lock_guard lock(mutex_);
    // Deferred and Failed are passed over: a failed store is tried again by RetrySave or the next
    // persisted change.
    if (saveState_ == GraphicsSettingsSaveState::Unsaved) PersistCurrentLocked();
}

bool GraphicsSettingsRuntime::RetrySave() {
    const std::lock_guard lock(mutex_);
    return PersistCurrentLocked();
}

}  // namespace Fast::Tavro
