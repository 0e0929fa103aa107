#pragma once

#include <array>
#include <cstdint>

#include "fast/tavro/effects/display/display_effect_plan.h"

// What became of each display pass of one display graph execution, summarised for the diagnostics.
namespace Fast::Tavro {

enum class DisplayEffectExecutionOutcome : std::uint8_t {
    None = 0,
    Executed = 1,
    Reused = 2,
    Fused = 3,
    Skipped = 4,
    Failed = 5,
};

inline constexpr std::uint8_t kDisplayEffectPassCount = 15;

// A mask has bit p set for DisplayEffectPass p.
struct DisplayEffectExecutionSummary {
    std::uint32_t declared_mask = 0;
    std::uint32_t executed_mask = 0;
    std::uint32_t reused_mask = 0;
    std::uint32_t fused_mask = 0;
    std::uint32_t skipped_mask = 0;
    std::uint32_t failed_mask = 0;
    std::uint32_t unresolved_mask = 0;
    std::uint32_t declared_count = 0;
    std::uint32_t executed_count = 0;
    std::uint32_t reused_count = 0;
    std::uint32_t fused_count = 0;
    std::uint32_t skipped_count = 0;
    std::uint32_t failed_count = 0;
    std::uint32_t unresolved_count = 0;
    std::uint32_t active_binding_count = 0;  // uses of the passes executed, reused or fused; saturating
    std::uint32_t undeclared_record_count = 0;
    std::uint32_t duplicate_record_count = 0;
};

// Lives for one execution and points at its plan, which must outlive it. Never throws: rejected
// records are counted.
struct DisplayEffectExecutionLedger {
    const DisplayEffectPlan* plan = nullptr;
    std::array<DisplayEffectExecutionOutcome, kDisplayEffectPassCount> outcomes{};
    std::uint32_t undeclared_records = 0;
    std::uint32_t duplicate_records = 0;

    DisplayEffectExecutionLedger() = default;
    explicit DisplayEffectExecutionLedger(const DisplayEffectPlan& recorded) : plan(&recorded) {}

    // True when the outcome is the pass's first; a pass the plan lacks, outcome None or a second
    // record for a pass is counted and returns false (the first outcome stays).
    bool Record(DisplayEffectPass pass, DisplayEffectExecutionOutcome outcome);
    DisplayEffectExecutionSummary Summary() const;
};

}  // namespace Fast::Tavro
