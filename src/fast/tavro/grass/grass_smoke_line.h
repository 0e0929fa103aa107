#pragma once

// The grass frame hook's throttled smoke line and its one-time blade log.
// Process-wide state, recording thread only; never reset.

#include <cstdint>
#include <string_view>

#include "fast/tavro/grass/grass_render_telemetry.h"

namespace Fast::Tavro {

// Due for the first three lines, then every 15 frames, every 5 while the second
// cache value is not zero or cpu_ms is above 16, and whenever the status
// differs from the last line written for the same render target.
bool GrassSmokeLineDue(std::uint64_t frame, std::uint64_t busyCache, double cpuMs, GrassRenderStatus status,
                       std::uint64_t target);

// Writes "TAVRO grass smoke: ..." when due; true when it wrote.
bool WriteGrassSmokeLine(const GrassRenderTelemetrySnapshot& snapshot, bool camera, std::string_view reason,
                         std::uint64_t target);

// True exactly once per process.
bool ClaimGrassBladeLog();

}  // namespace Fast::Tavro
