#pragma once

#include <cstdint>

namespace Fast::Tavro {

// Per-frame grass stage profiling. Not part of this build: it is never on and reports are dropped.
bool GrassStageProfileEnabled();
// The five stage times in milliseconds, -1.0 for one that is not valid.
void ReportGrassStageFrame(std::uint64_t frame, double grass, double compaction, double blades, double shadows,
                           double lighting);

}  // namespace Fast::Tavro
