#pragma once

// The run summary's "visual_interpolation"."execution_scheduler": what the PICA presentation
// scheduler captured, closed, executed and presented, and where its execution time went.

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {
class TavroPicaPresentationScheduler;
struct TavroPicaPresentationSchedulerStats;
struct TavroPicaPresentationSchedulerTimings;
}  // namespace TavroNativeGame

namespace TavroA32Window {

// 39 keys: the 25 counters and the timing switch with the 13 seconds values.
nlohmann::json BuildSummaryExecutionScheduler(const TavroNativeGame::TavroPicaPresentationScheduler& scheduler);
// The same from the two records.
nlohmann::json BuildSummaryExecutionScheduler(const TavroNativeGame::TavroPicaPresentationSchedulerStats& stats,
                                              const TavroNativeGame::TavroPicaPresentationSchedulerTimings& timings);

}  // namespace TavroA32Window
