#pragma once

#include <cstdint>

#include "fast/tavro/settings/presentation_settings_value.h"

namespace Fast::Tavro {

enum class PresentationTransactionState : std::uint8_t {
    Idle = 0,
    Applying = 1,
    AwaitingConfirmation = 2,
    RollingBack = 3,
};

// The copy of a transaction handed to readers.
struct PresentationTransactionStatus {
    PresentationTransactionState State = PresentationTransactionState::Idle;
    PresentationSettingsValue Target;
    PresentationSettingsValue LastKnownGood;
    std::uint32_t RemainingMs = 0;  // before an unconfirmed change is rolled back
};

// A display change the renderer applies and the player confirms, or that returns to the last value
// known to work when the confirmation does not come in time. A plain value without a lock or a
// clock: its one owner calls it under its own lock and passes the time of a monotonic millisecond
// clock.
class PresentationSettingsTransaction {
public:
    // A timeout of 0 is taken as 1.
    explicit PresentationSettingsTransaction(unsigned timeoutMs);

    // Starts a change from current to target, or redirects the one under way (which keeps its last
    // known good value). False, with nothing changed, when idle and target equals current.
    bool Begin(const PresentationSettingsValue& current, const PresentationSettingsValue& target);
    // The renderer reports what is now on screen. False, with nothing changed, for any value but
    // the expected one (a report of an older frame). A change that needs confirmation starts its
    // countdown now, or with ConfirmationVisible when deferred.
    bool MarkApplied(const PresentationSettingsValue& applied, std::uint64_t nowMs,
                     bool deferCountdown);
    // Starts a deferred countdown once the prompt is on screen; a running one is never restarted.
    bool ConfirmationVisible(std::uint64_t nowMs);
    bool Confirm();
    bool RequestRollback();
    void CompleteRollback();
    // While rolling back: the value to return to, when the last known good one can no longer be
    // shown as it was (a capability it needs went away).
    bool CorrectRollbackTarget(const PresentationSettingsValue& value);
    // Rolls back an unconfirmed change whose countdown has run out.
    bool Advance(std::uint64_t nowMs);

    PresentationTransactionStatus Status(std::uint64_t nowMs) const;
    const PresentationSettingsValue& LastKnownGood() const { return lastKnownGood_; }
    // What the renderer should be showing.
    const PresentationSettingsValue& Target() const;

private:
    void StartCountdown(std::uint64_t nowMs);
    void Settle();

    std::uint32_t timeoutMs_;
    PresentationTransactionState state_ = PresentationTransactionState::Idle;
    PresentationSettingsValue target_;
    PresentationSettingsValue lastKnownGood_;
    std::uint64_t deadlineMs_ = 0;  // 0: no countdown running
};

}  // namespace Fast::Tavro
