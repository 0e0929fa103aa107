#include "tavro_native/summary/native_a32_window_summary.h"

#include <stdexcept>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/summary/native_a32_window_diagnostics.h"

namespace TavroA32Window {

void NativeAudioOutputDiagnostics::Observe(std::uint32_t, std::int32_t, std::int32_t, std::uint64_t, std::int32_t) {}

void NativeInputConsumerDiagnostics::Observe(TavroNativeGame::NativeA32Memory&, std::uint64_t) {}

void WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs& inputs) {
    if (inputs.launch != nullptr && !inputs.launch->args.output.empty()) {
        throw std::runtime_error("run summary is not available in this build");
    }
}

}  // namespace TavroA32Window
