#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"

namespace Fast::Tavro {

EffectGeometryProviderPlan BuildEffectGeometryProviderPlan(const CompiledEffectGraph&, std::string_view) {
    return {};
}

}  // namespace Fast::Tavro
