/*
 * Keeps the first outcome reported for each display pass and condenses the outcomes into masks and
 * counts. Record files an outcome under the pass's numeric value once the plan confirms the pass,
 * and Summary later walks the same slots and asks the plan again. Summary changes nothing, so it
 * can be taken midway, with passes not yet reported showing as unresolved.
 */
#include "fast/tavro/effects/display/display_effect_execution_ledger.h"

#include <limits>

namespace Fast::Tavro {
namespace {

using Outcome = DisplayEffectExecutionOutcome;

// Mask and count move together; Summary visits a pass once, so a count equals the number of bits
// set in its mask.
void Count(std::uint32_t& mask, std::uint32_t& count, std::uint32_t bit) {
    mask |= bit;
    ++count;
}

// The sum is formed in 64 bits, where an excess over 32 bits is still visible: 4294967290 plus 10
// gives 4294967300 and is returned as 4294967295.
std::uint32_t SaturatingAdd(std::uint32_t total, std::uint64_t amount) {
    const std::uint64_t sum = std::uint64_t{total} + amount;
    return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                            : static_cast<std::uint32_t>(sum);
}

}  // namespace

bool DisplayEffectExecutionLedger::Record(DisplayEffectPass pass, DisplayEffectExecutionOutcome outcome) {
    const auto index = static_cast<std::size_t>(pass);
    // None marks a free slot, so storing it would leave the pass open to a second record. The
    // index test keeps a pass value of 15 or more away from the array.
    if (plan == nullptr || index >= kDisplayEffectPassCount || outcome == Outcome::None ||
        plan->FindPass(pass) == nullptr) {
        ++undeclared_records;
        return false;
    }
    if (outcomes[index] != Outcome::None) {
        ++duplicate_records;
        return false;
    }
    outcomes[index] = outcome;
    return true;
}

DisplayEffectExecutionSummary DisplayEffectExecutionLedger::Summary() const {
    DisplayEffectExecutionSummary summary;
    summary.undeclared_record_count = undeclared_records;
    summary.duplicate_record_count = duplicate_records;
    if (plan == nullptr) {
        return summary;
    }
    for (std::uint8_t p = 0; p < kDisplayEffectPassCount; ++p) {
        const auto pass = static_cast<DisplayEffectPass>(p);
        if (plan->FindPass(pass) == nullptr) {
            continue;
        }
        const std::uint32_t bit = std::uint32_t{1} << p;
        Count(summary.declared_mask, summary.declared_count, bit);
        switch (outcomes[p]) {
        case Outcome::None:
            Count(summary.unresolved_mask, summary.unresolved_count, bit);
            break;
        case Outcome::Executed:
            Count(summary.executed_mask, summary.executed_count, bit);
            break;
        case Outcome::Reused:
            Count(summary.reused_mask, summary.reused_count, bit);
            break;
        case Outcome::Fused:
            Count(summary.fused_mask, summary.fused_count, bit);
            break;
        case Outcome::Skipped:
            Count(summary.skipped_mask, summary.skipped_count, bit);
            break;
        case Outcome::Failed:
            Count(summary.failed_mask, summary.failed_count, bit);
            break;
        default:  // an unknown outcome is only declared
            break;
        }
        // With one executed pass of 4 uses and one skipped pass of 3, the total is 4.
        if (outcomes[p] == Outcome::Executed || outcomes[p] == Outcome::Reused || outcomes[p] == Outcome::Fused) {
            summary.active_binding_count = SaturatingAdd(summary.active_binding_count, plan->Bindings(pass).size());
        }
    }
    return summary;
}

}  // namespace Fast::Tavro
