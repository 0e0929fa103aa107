/*
 * Flattens the settings and per-frame values that decide a root selection into one comparable key,
 * and replaces the key the cache holds, against which later frames are matched.
 */
#include "fast/tavro/grass/grass_selection_key.h"

#include <utility>

#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

// With clusters off, editing the fraction leaves the key equal, so it forces no new selection.
float GrassSelectionFarFraction(const InteractiveGrassSettings& settings) {
    return settings.Performance.MidrangeClustersEnabled ? settings.Performance.MidrangeFarBladeFraction : 0.0f;
}

GrassSelectionKey BuildGrassSelectionKey(std::uint64_t generation, const InteractiveGrassSettings& settings,
                                         const GrassLodPolicy& policy, float boundScale,
                                         std::vector<GrassSelectionView> views) {
    GrassSelectionKey key;
    key.generation = generation;
    key.policy = policy;
    key.boundScale = boundScale;
    key.instanceBudget = settings.Budget.MaxInstancesPerRoom;
    key.frustumCulling = settings.Performance.FrustumCulling;
    // Taken by value, so a caller that moves its vector in copies no matrices.
    key.views = std::move(views);
    key.midrangeFarFraction = GrassSelectionFarFraction(settings);
    return key;
}

void GrassSelectionCache::Store(GrassSelectionKey key) {
    if (key_) key_->views = {};  // the old views go before the new key's members move in
    key_ = std::move(key);
}

}  // namespace Fast::Tavro
