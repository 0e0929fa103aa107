#include "tavro_native/scene/pica_surface_emission_registry.h"

namespace Fast::Renderer3ds {

PicaSurfaceEmissionRegistry& PicaSurfaceEmissionRegistry::Instance() {
    static PicaSurfaceEmissionRegistry registry;
    return registry;
}

void PicaSurfaceEmissionRegistry::BeginFrame() {}

bool PicaSurfaceEmissionRegistry::Follows(std::uint64_t) const { return false; }

void PicaSurfaceEmissionRegistry::Observe(std::uint64_t, float) {}

float PicaUnitSurfaceEmission(const PicaTevProgram&, const float (&)[6][4], const float (&)[4],
                              const NativeBlendState&) {
    return 1.0f;
}

}  // namespace Fast::Renderer3ds
