#pragma once

#include <cstdint>

#include "fast/tavro/gi/diffuse_gi_gather_input.h"
#include "fast/tavro/gi/diffuse_gi_gather_settings.h"
#include "fast/tavro/gi/diffuse_gi_temporal_records.h"

namespace Fast::Renderer::DiffuseGi {

// Everything the runtime compute pass is steered by, copied whole into the pass. A value-initialised
// record holds the library's reference configuration, which the runtime pass refuses.
struct PassSettings {
    GatherSettings gather;
    HierarchySettings hierarchy;
    TemporalSettings temporal;
    FilterSettings filter;
    double upsamplePlaneSine = 0.05;
    double upsamplePlaneDepth = 0.001;
    double upsampleNormalCosine = 0.9;
    bool upsampleShadingNormals = false;
    double upsampleHardEdgeRatio = 0.5;
    double outputLimit = 65504.0;  // the largest finite half-precision value
};

PassSettings DefaultPassSettings();

bool PassUsesHierarchy(const PassSettings& settings);
bool PassUsesShadingNormals(const PassSettings& settings);
void SetPassShadingNormals(PassSettings& settings, bool on);

// A static text: empty when the pass can run these settings, else the first failing check's message.
const char* ValidatePassSettings(const PassSettings& settings);

// Changes whenever light transport changes, so the temporal history knows to start over.
std::uint64_t PassTransportKey(const PassSettings& settings, GeometricNormalSource normalSource);

}  // namespace Fast::Renderer::DiffuseGi
