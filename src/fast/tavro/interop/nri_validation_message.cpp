/*
 * Receives NRI's messages and passes each to the telemetry, when there is one, and to the default
 * spdlog logger, with errors also written to stderr. Types other than error and warning count as
 * info.
 */
#include <spdlog/spdlog.h>

#include <cstdio>

#include "fast/renderer_validation_telemetry.h"
#include "fast/tavro/interop/nri_interop_state.h"

namespace Fast::Tavro {

void NriValidationMessage(nri::Message type, const char* file, std::uint32_t line, const char* message,
                          void* userArg) {
    // Null text or file gets a placeholder, since both are printed as strings below.
    const char* text = message != nullptr ? message : "unspecified NRI message";
    const char* source = file != nullptr ? file : "NRI";
    const auto* state = static_cast<const NriInteropContext::Impl*>(userArg);
    const bool error = type == nri::Message::ERROR;
    const bool warning = type == nri::Message::WARNING;
    // A null userArg or telemetry skips only the counting; the message is still logged.
    if (state != nullptr && state->telemetry != nullptr) {
        state->telemetry->Record(RendererValidationSource::Nri,
                                 error     ? RendererValidationSeverity::Error
                                 : warning ? RendererValidationSeverity::Warning
                                           : RendererValidationSeverity::Info);
    }
    if (error) std::fprintf(stderr, "TAVRO NRI error [%s:%u]: %s\n", source, line, text);
    const spdlog::level::level_enum level = error     ? spdlog::level::err
                                            : warning ? spdlog::level::warn
                                                      : spdlog::level::info;
    // The text is passed as an argument and not as the format, so braces inside a message are
    // printed as they are.
    spdlog::default_logger_raw()->log(
        spdlog::source_loc{"quarrow/src/fast/tavro/nri_interop_context", 0, "ValidationMessage"}, level,
        "TAVRO NRI validation [{}:{}]: {}", source, line, text);
}

}  // namespace Fast::Tavro
