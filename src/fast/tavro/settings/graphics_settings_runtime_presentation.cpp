#include <mutex>
#include <utility>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/presentation_settings_value.h"

namespace Fast::Tavro {

using State = PresentationTransactionState;

PresentationTransactionStatus GraphicsSettingsRuntime::PresentationStatus() const {
    const std::lock_guard lock(mutex_);
    return presentation_.Status(NowMs());
}

bool GraphicsSettingsRuntime::AcknowledgePresentationApplied(const GraphicsSettings& applied) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t now = NowMs();
    const State before = presentation_.Status(now).State;
    // The countdown waits for the prompt, so that it never runs while nothing is visible.
    if (!presentation_.MarkApplied(GetPresentationSettings(applied), now, true)) {
        return false;
    }
    if (before == State::Applying) {
        lastPresentationRejection_.clear();
    }
    // Restored settings are final, and so is a change that needed no confirmation.
    if (before == State::RollingBack || presentation_.Status(now).State == State::Idle) {
        PersistCurrentLocked();
    }
    return true;
}

bool GraphicsSettingsRuntime::RejectPresentationApply(const GraphicsSettings& applied,
                                                      std::string reason) {
    const std::lock_guard lock(mutex_);
    const std::uint64_t now = NowMs();
    const PresentationTransactionStatus status = presentation_.Status(now);
    // A report about a value that is no longer current.
    if (GetPresentationSettings(applied) != GetPresentationSettings(service_.Current())) {
        return false;
    }
    if (status.State == State::Idle) {
        return false;
    }
    if (status.State == State::RollingBack) {
        // The way back failed too. Waiting for an acknowledgement that cannot come would leave
        // every later store deferred: the rollback ends here, on the value it restored.
        if (!presentation_.MarkApplied(status.LastKnownGood, now, false)) {
            presentation_.MarkApplied(GetPresentationSettings(service_.Current()), now, false);
        }
        lastPresentationRejection_ = std::move(reason);
        PersistCurrentLocked();
        return true;
    }
    presentation_.RequestRollback();
    if (!RestoreLastKnownPresentationLocked()) {
        return false;
    }
    lastPresentationRejection_ = std::move(reason);
    // The old value never left the screen: the rollback is complete as it stands, unless the
    // restore had to correct it, and then the renderer has the corrected value to show first.
    presentation_.MarkApplied(status.LastKnownGood, now, false);
    PersistCurrentLocked();
    return true;
}

void GraphicsSettingsRuntime::PresentationConfirmationVisible() {
    const std::lock_guard lock(mutex_);
    presentation_.ConfirmationVisible(NowMs());
}

bool GraphicsSettingsRuntime::ConfirmPresentation() {
    const std::lock_guard lock(mutex_);
    if (!presentation_.Confirm()) {
        return false;
    }
    PersistCurrentLocked();
    return true;
}

bool GraphicsSettingsRuntime::RollbackPresentation() {
    const std::lock_guard lock(mutex_);
    return presentation_.RequestRollback() && RestoreLastKnownPresentationLocked();
}

bool GraphicsSettingsRuntime::TickPresentation() {
    const std::lock_guard lock(mutex_);
    return presentation_.Advance(NowMs()) && RestoreLastKnownPresentationLocked();
}

std::string GraphicsSettingsRuntime::LastPresentationRejection() const {
    const std::lock_guard lock(mutex_);
    return lastPresentationRejection_;
}

bool GraphicsSettingsRuntime::RestoreLastKnownPresentationLocked() {
    GraphicsSettings settings = service_.Current();
    SetPresentationSettings(settings, presentation_.LastKnownGood());
    const GraphicsSettingsValidation validation = service_.Stage(std::move(settings), ForStoredChoices(capabilities_));
    if (!validation.Accepted() || !service_.ApplyPending()) {
        return false;
    }
    ++revision_;
    service_.ConfirmCurrent();
    // Validation corrects a value whose capability went away since it was shown (exclusive
    // fullscreen to borderless): the transaction returns to what the settings now hold.
    const PresentationSettingsValue restored = GetPresentationSettings(service_.Current());
    if (restored != presentation_.LastKnownGood()) {
        presentation_.CorrectRollbackTarget(restored);
    }
    return true;
}

}  // namespace Fast::Tavro
