#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"

#include <stdexcept>

namespace TavroNativeGame {

void TavroPicaSemanticTraceWriter::BeginSession(std::string_view, std::string_view, std::string_view) {
    if (!path_.empty()) throw std::runtime_error("PICA semantic trace is not available in this build");
}

}  // namespace TavroNativeGame
