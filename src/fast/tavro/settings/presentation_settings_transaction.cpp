/*
 * Moves a display change from Begin through MarkApplied to either a settled value or a rollback. A
 * change that needs confirmation waits for Confirm, while Advance, called with the current time,
 * turns a missed deadline into a rollback. Rolling back only changes the state: the owner still
 * has to show Target and report it through MarkApplied, or call CompleteRollback. Calls that do
 * not fit the current state mostly return false and change nothing.
 */
#include "fast/tavro/settings/presentation_settings_transaction.h"

#include <algorithm>
#include <limits>

namespace Fast::Tavro {
namespace {

using State = PresentationTransactionState;

}  // namespace

// With at least 1 ms the deadline can never come out as 0, which stands for no countdown.
PresentationSettingsTransaction::PresentationSettingsTransaction(unsigned timeoutMs)
    : timeoutMs_(std::max(timeoutMs, 1u)) {}

bool PresentationSettingsTransaction::Begin(const PresentationSettingsValue& current,
                                            const PresentationSettingsValue& target) {
    // Only an idle transaction takes `current` as the value to return to; during a change it is
    // ignored, since what it holds may be unconfirmed.
    if (state_ == State::Idle) {
        if (target == current) {
            return false;
        }
        lastKnownGood_ = current;
    }
    target_ = target;
    deadlineMs_ = 0;
    // Redirecting to the known good value is a rollback, so it needs no confirmation: from A to B,
    // then back to A, settles once A is reported.
    state_ = target_ == lastKnownGood_ ? State::RollingBack : State::Applying;
    return true;
}

bool PresentationSettingsTransaction::MarkApplied(const PresentationSettingsValue& applied,
                                                  std::uint64_t nowMs, bool deferCountdown) {
    switch (state_) {
        case State::RollingBack:
            if (applied != lastKnownGood_) {
                return false;
            }
            target_ = lastKnownGood_;
            Settle();
            return true;
        case State::Applying:
            if (applied != target_) {
                return false;
            }
            if (RequiresPresentationConfirmation(lastKnownGood_, target_)) {
                state_ = State::AwaitingConfirmation;
                deadlineMs_ = 0;
                if (!deferCountdown) {
                    StartCountdown(nowMs);
                }
            } else {
                lastKnownGood_ = target_;
                Settle();
            }
            return true;
        default: return false;
    }
}

// A nonzero deadline means the countdown runs already, so repeated calls per frame cannot extend
// it.
bool PresentationSettingsTransaction::ConfirmationVisible(std::uint64_t nowMs) {
    if (state_ != State::AwaitingConfirmation || deadlineMs_ != 0) {
        return false;
    }
    StartCountdown(nowMs);
    return true;
}

bool PresentationSettingsTransaction::Confirm() {
    if (state_ != State::AwaitingConfirmation) {
        return false;
    }
    lastKnownGood_ = target_;
    Settle();
    return true;
}

bool PresentationSettingsTransaction::RequestRollback() {
    if (state_ != State::Applying && state_ != State::AwaitingConfirmation) {
        return false;
    }
    state_ = State::RollingBack;
    deadlineMs_ = 0;
    return true;
}

// Unlike MarkApplied, this checks neither state nor value, so it ends whatever is under way.
void PresentationSettingsTransaction::CompleteRollback() {
    target_ = lastKnownGood_;
    Settle();
}

bool PresentationSettingsTransaction::CorrectRollbackTarget(const PresentationSettingsValue& value) {
    if (state_ != State::RollingBack) {
        return false;
    }
    // Both fields change, so that Target and the comparison in MarkApplied agree on the corrected
    // value.
    lastKnownGood_ = value;
    target_ = value;
    return true;
}

bool PresentationSettingsTransaction::Advance(std::uint64_t nowMs) {
    if (state_ != State::AwaitingConfirmation || deadlineMs_ == 0 || nowMs < deadlineMs_) {
        return false;
    }
    state_ = State::RollingBack;
    deadlineMs_ = 0;
    return true;
}

PresentationTransactionStatus PresentationSettingsTransaction::Status(std::uint64_t nowMs) const {
    PresentationTransactionStatus status{state_, target_, lastKnownGood_, 0};
    if (state_ == State::AwaitingConfirmation) {
        // A deferred countdown shows the full timeout until it starts; once the deadline is
        // reached, the 0 set above stays.
        if (deadlineMs_ == 0) {
            status.RemainingMs = timeoutMs_;
        } else if (nowMs < deadlineMs_) {
            status.RemainingMs = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(deadlineMs_ - nowMs, std::numeric_limits<std::uint32_t>::max()));
        }
    }
    return status;
}

const PresentationSettingsValue& PresentationSettingsTransaction::Target() const {
    // During a requested rollback target_ still holds the abandoned value.
    return state_ == State::RollingBack ? lastKnownGood_ : target_;
}

void PresentationSettingsTransaction::StartCountdown(std::uint64_t nowMs) {
    // Saturates at the top of the clock instead of wrapping into the past.
    const std::uint64_t latest = std::numeric_limits<std::uint64_t>::max();
    // Comparing by subtraction avoids the overflow it tests for: 1000 with a timeout of 15000
    // gives 16000.
    deadlineMs_ = nowMs > latest - timeoutMs_ ? latest : nowMs + timeoutMs_;
}

void PresentationSettingsTransaction::Settle() {
    state_ = State::Idle;
    deadlineMs_ = 0;
}

}  // namespace Fast::Tavro
