#pragma once

// The run summary's real-time sections: "realtime_pacing" (how the refresh pacer met its deadlines
// and how regular the presentations were), "guest_clock" (the guest tick clock and the VBlank
// deadline bookkeeping) and "initial_preparation" (the start-up preparation screen).

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {
struct NativeRealtimePacerStats;
}  // namespace TavroNativeGame

namespace TavroA32Window {

struct NativeA32WindowSummaryInputs;

// 19 keys from the statistics taken before the root; the elapsed seconds are read now.
nlohmann::json BuildSummaryRealtimePacing(const NativeA32WindowSummaryInputs& inputs,
                                          const TavroNativeGame::NativeRealtimePacerStats& stats);
// 5 keys; the system ticks are read now.
nlohmann::json BuildSummaryGuestClock(const NativeA32WindowSummaryInputs& inputs);
// 7 keys.
nlohmann::json BuildSummaryInitialPreparation(const NativeA32WindowSummaryInputs& inputs);

}  // namespace TavroA32Window
