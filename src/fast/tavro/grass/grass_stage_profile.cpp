#include "fast/tavro/grass/grass_stage_profile.h"

namespace Fast::Tavro {

bool GrassStageProfileEnabled() { return false; }

void ReportGrassStageFrame(std::uint64_t, double, double, double, double, double) {}

}  // namespace Fast::Tavro
