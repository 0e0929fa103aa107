/*
 * Keeps one surface per key in a hash map and hands the outgoing entry to the owner's callback
 * before it is replaced or erased. Publishing an unchanged surface keeps the stored entry and its
 * generation; a changed one takes the next generation number. The callback runs while Publish and
 * Retire hold an iterator and Clear walks the map, so it must not change the registry.
 */
#include "fast/tavro/interop/scene_surface_registry.h"

#include <utility>

namespace Fast::Tavro {
namespace {

// Leaves out generation, which Publish assigns itself: comparing it would make a republished
// surface carrying the default 0 look changed.
bool SameExposure(const SceneSurface& a, const SceneSurface& b) {
    return a.image == b.image && a.width == b.width && a.height == b.height && a.format == b.format &&
           a.flag == b.flag && a.encoding == b.encoding;
}

}  // namespace

SceneSurfaceRegistry::SceneSurfaceRegistry(OwnerCallback callback) : callback_(std::move(callback)) {
    surfaces_.max_load_factor(1.0f);
}

const SceneSurface& SceneSurfaceRegistry::Publish(SceneSurface surface) {
    const auto found = surfaces_.find(surface.key);
    if (found != surfaces_.end()) {
        if (SameExposure(found->second, surface)) return found->second;
        Notify(found->second);
    }
    surface.generation = nextGeneration_++;
    if (found != surfaces_.end()) {
        found->second = surface;
        return found->second;
    }
    return surfaces_.emplace(surface.key, surface).first->second;
}

bool SceneSurfaceRegistry::Retire(const SceneSurfaceKey& key) {
    const auto found = surfaces_.find(key);
    if (found == surfaces_.end()) return false;
    Notify(found->second);
    surfaces_.erase(found);
    return true;
}

void SceneSurfaceRegistry::Clear() {
    for (const auto& [key, surface] : surfaces_) Notify(surface);
    surfaces_.clear();
}

void SceneSurfaceRegistry::Notify(const SceneSurface& surface) const {
    if (callback_) callback_(surface);
}

const SceneSurface* SceneSurfaceRegistry::Find(const SceneSurfaceKey& key) const {
    const auto found = surfaces_.find(key);
    return found != surfaces_.end() ? &found->second : nullptr;
}

}  // namespace Fast::Tavro
