#pragma once

#include <cstdint>

namespace Fast::Tavro {

class GraphicsSettingsRuntime;

// Per-frame diagnostic ticks of the scripted setting sequences; they do nothing in this build.
void TickAmbientOcclusionDiagnostics(GraphicsSettingsRuntime& runtime, std::uint64_t frame);
void TickDisplayDiagnostics(GraphicsSettingsRuntime& runtime, std::uint64_t frame);

}  // namespace Fast::Tavro
