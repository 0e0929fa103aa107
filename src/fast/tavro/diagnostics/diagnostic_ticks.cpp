#include "fast/tavro/diagnostics/diagnostic_ticks.h"

namespace Fast::Tavro {

void TickAmbientOcclusionDiagnostics(GraphicsSettingsRuntime&, std::uint64_t) {}

void TickDisplayDiagnostics(GraphicsSettingsRuntime&, std::uint64_t) {}

}  // namespace Fast::Tavro
