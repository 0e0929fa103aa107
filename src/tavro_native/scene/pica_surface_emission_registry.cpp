/*
 * Two sets of containers keep the threads apart: the shared pair is locked, the render pair is
 * not. BeginFrame is the one place where they meet, publishing the finished frame's measurements
 * and taking over the current requests.
 */
#include "tavro_native/scene/pica_surface_emission_registry.h"

#include <algorithm>

namespace Fast::Renderer3ds {

PicaSurfaceEmissionRegistry& PicaSurfaceEmissionRegistry::Instance() {
    static PicaSurfaceEmissionRegistry registry;
    return registry;
}

void PicaSurfaceEmissionRegistry::Follow(std::span<const std::uint64_t> ids) {
    std::lock_guard lock(mutex);
    requested.clear();
    for (const std::uint64_t id : ids) {
        if (id != 0) requested.insert(id);
    }
}

float PicaSurfaceEmissionRegistry::Strength(std::uint64_t id) const {
    std::lock_guard lock(mutex);
    const auto it = strengths.find(id);
    return it == strengths.end() ? 1.0f : it->second;
}

void PicaSurfaceEmissionRegistry::BeginFrame() {
    std::lock_guard lock(mutex);
    for (const auto& [id, strength] : observed) strengths[id] = strength;
    // Pruning after the merge also drops measurements of surfaces no longer requested.
    std::erase_if(strengths, [this](const auto& entry) { return !requested.contains(entry.first); });
    observed.clear();
    followed = requested;
}

bool PicaSurfaceEmissionRegistry::Follows(std::uint64_t id) const { return id != 0 && followed.contains(id); }

// The brightest of a frame's measurements counts, whatever their order: 0.3 and 0.8 give 0.8.
void PicaSurfaceEmissionRegistry::Observe(std::uint64_t id, float strength) {
    const auto [it, inserted] = observed.try_emplace(id, strength);
    if (!inserted) it->second = std::max(it->second, strength);
}

}  // namespace Fast::Renderer3ds
