/*
 * Ends a run by printing its file-system request line and, if an output path was given, writing
 * one JSON document. The prelude is built first, then the prepared values, and both feed the root
 * that goes to disk. Call it once, since building takes event data out of the session.
 */
#include "tavro_native/summary/native_a32_window_summary.h"

#include <nlohmann/json.hpp>

#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/summary/native_a32_window_diagnostics.h"
#include "tavro_native/summary/native_summary_preparation.h"
#include "tavro_native/summary/native_summary_root.h"

namespace TavroA32Window {

void WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs& inputs) {
    // Every run that reaches its end prints this line, with or without a document.
    if (inputs.services != nullptr) inputs.services->WriteFsRequestSummary();
    // Missing options and an empty path both mean no document, so nothing below is built.
    if (inputs.options == nullptr || inputs.options->args.output.empty()) return;
    nlohmann::json prelude = BuildSummaryPrelude(inputs);
    const SummaryPreparation preparation = PrepareSummary(inputs);
    const nlohmann::json root = BuildSummaryRoot(inputs, std::move(prelude), preparation);
    WriteJsonFile(inputs.options->args.output, root);
}

}  // namespace TavroA32Window
