#pragma once

// The run summary's "compiled_functions" section: which compiled-code paths the options asked for
// and the session enabled, the counters of the hand-compiled routines, of the whole-program compiled
// code and of mass compiled blocks, the most-called external targets, and the typed gameplay counters.

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_native/guest/auxiliary/tavro_mass_aot.h"
#include "tavro_native/guest/gameplay/typed_gameplay_routines.h"

struct TavroNativeGameLaunch;

namespace TavroA32Window {

// The session's execution-mode flags.
struct SummaryCompiledCodeFlags {
    bool compiledFunctionsActive = false;
    bool wholeAotAvailable = false;
    bool wholeAotEnabled = false;
    bool manualCompiledFunctionsEnabled = false;
};

// One copy of each statistics record, so every key of a record agrees with the others.
struct SummaryCompiledCodeCounters {
    TavroNativeGame::TavroCompiledFunctionStats compiled;
    std::vector<TavroNativeGame::TavroWholeAotExternalTarget> externalTargets;
    TavroNativeGame::TavroTypedGameplayStats typedGameplay;
    TavroNativeGame::TavroMassAotStats massAot;
    std::uint64_t typedGameplayEntryPoints = 0;
    bool massAotAvailable = false;  // asked only when neither the options nor the flags rule it out
    std::uint64_t massAotEntryPoints = 0;
    std::uint64_t massAotExcludedBoundaryEntries = 0;
    std::uint64_t entryPoints = 0;
};

inline constexpr std::uint64_t kSummaryExternalTargetLimit = 64;

// Takes the counters from the guest execution layer in its fixed order.
SummaryCompiledCodeCounters GatherSummaryCompiledCodeCounters(const TavroNativeGameLaunch& options,
                                                              const SummaryCompiledCodeFlags& flags);

// The section's 221 keys from the gathered counters.
nlohmann::json BuildSummaryCompiledFunctions(const TavroNativeGameLaunch& options, const SummaryCompiledCodeFlags& flags,
                                             const SummaryCompiledCodeCounters& counters);

}  // namespace TavroA32Window
