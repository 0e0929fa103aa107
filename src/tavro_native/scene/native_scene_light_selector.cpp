/*
 * Chooses which point lights are published for a capture and how bright they are. Select splits
 * the candidates into fixed and competing lights, drops duplicates, ranks the competing ones by
 * score, and moves each one's stored fade a step up or down. It then measures the light reaching
 * the player, moves a shared exposure towards its target and writes fixed lights first, dimmed
 * ones after. Fades and exposure carry over between calls, so results depend on the order of calls
 * until a scene change resets them.
 */
#include "tavro_native/scene/native_scene_light_selector.h"

#include <algorithm>
#include <cmath>

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::PicaScenePointLight;
using Fast::Renderer3ds::PicaScenePointLights;

constexpr std::uint32_t kMaxLights = 32;

// The weights add up to 1, so white (1, 1, 1) gives 1.
float Luminance(const std::array<float, 3>& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

float LightDistance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool IsFixed(const PicaScenePointLight& light) { return light.group == 0 || light.group == 1; }

}  // namespace

// The mask works only because the table size is a power of two. A slot with an old stamp counts as
// free, and the kind is part of the match, so a fixed and a competing light may share an id.
NativeSceneLightSelector::Taken& NativeSceneLightSelector::TakenSlot(std::uint64_t id, bool fixed) {
    const std::size_t mask = taken_.size() - 1;
    std::size_t at = static_cast<std::size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (taken_[at].stamp == takenStamp_ && !(taken_[at].id == id && taken_[at].fixed == fixed)) at = (at + 1) & mask;
    return taken_[at];
}

// takenStamp_ must keep counting: slots in taken_ still hold earlier stamps and would look live
// again if it restarted.
void NativeSceneLightSelector::Reset() {
    states.clear();
    exposure = 1.0f;
}

void NativeSceneLightSelector::Select(std::span<const PicaScenePointLight> candidates,
                                      const std::optional<std::array<float, 3>>& player, bool sceneChanged,
                                      PicaScenePointLights& out) {
    if (sceneChanged) Reset();
    ++generation;
    out.count = 0;
    selectedCount = 0;
    fadingCount = 0;
    energyAtPlayer = 0.0f;
    publishedExposure = 1.0f;
    candidateCount = static_cast<std::uint32_t>(candidates.size());

    fixed_.clear();
    competing_.clear();
    active_.clear();
    // At most half full, so every probe ends at a free slot.
    std::size_t capacity = 64;
    while (capacity < 2 * candidates.size()) capacity *= 2;
    if (taken_.size() < capacity) taken_.assign(capacity, Taken{});
    // Frees all slots at once without clearing the table. The stamp is at least 1 from here on, so
    // newly assigned slots with stamp 0 are free as well.
    ++takenStamp_;
    const auto take = [this](Taken& slot, const PicaScenePointLight& light, bool fixed) {
        slot.id = light.id;
        slot.fixed = fixed;
        slot.stamp = takenStamp_;
    };
    // Keeps the division below away from zero.
    const float range = std::max(fadeRange, 1.0f);
    for (const PicaScenePointLight& light : candidates) {
        if (IsFixed(light)) {
            Taken& slot = TakenSlot(light.id, true);
            if (slot.stamp != takenStamp_) {
                take(slot, light, true);
                fixed_.push_back(&light);
            }
            continue;
        }
        // A duplicate only of one that entered the competition: an earlier copy turned away does not count.
        Taken& slot = TakenSlot(light.id, false);
        if (slot.stamp == takenStamp_) continue;
        float weight = 1.0f;
        float distance = 0.0f;
        if (player) {
            distance = LightDistance(light.position, *player);
            const float beyond = std::max(0.0f, distance - light.radius);
            // Full weight up to fadeStart past the light's edge, then a straight fall to 0 over
            // range. With the defaults, radius 200 and distance 1800, the player is 1600 beyond
            // the edge and the weight is 1 - 400 / 800 = 0.5.
            weight = 1.0f - (beyond - fadeStart) / range;
            if (weight < 0.0f) continue;
            weight = std::min(weight, 1.0f);
            if (weight <= 0.0f) continue;
        }
        // Also rejects a NaN reach or weight.
        if (!(light.radius > 0.0f) || !(weight > 0.0f)) continue;
        float score = Luminance(light.colour) * weight;
        // Favours lights that are near for their size: at a distance equal to the radius the score
        // is halved.
        if (player) score *= light.radius / (distance + light.radius);
        // Keeps two similar lights from swapping places at each capture. With a boost of 1.2, a
        // kept light scoring 1.0 counts as 1.2 and still beats a newcomer at 1.1.
        if (const auto it = states.find(light.id); it != states.end() && it->second.selected) score *= retainBoost;
        if (std::isnan(score)) continue;  // a NaN colour would break the ordering
        take(slot, light, false);
        competing_.push_back({&light, weight, score});
    }
    std::stable_sort(competing_.begin(), competing_.end(), [](const Competing& a, const Competing& b) {
        // Ids are unique in competing_, so equal scores still have one fixed order.
        if (a.score != b.score) return a.score > b.score;
        return a.light->id < b.light->id;
    });

    for (const PicaScenePointLight* light : fixed_) {
        if (out.count >= kMaxLights) break;
        out.lights[out.count++] = *light;
    }

    const std::uint32_t avail = std::min(kMaxLights - out.count, maxDynamicLights);
    // Covers the losers too, since they must fade out rather than vanish. A new winner starts at 0
    // and, at 0.15 a step, reaches full fade on the seventh selection; a new loser stays at 0 and
    // is not published.
    for (std::size_t i = 0; i < competing_.size(); ++i) {
        State& state = states[competing_[i].light->id];
        const bool chosen = i < avail;
        state.generation = generation;
        state.selected = chosen;
        state.fade = std::clamp(state.fade + (chosen ? fadeStep : -fadeStep), 0.0f, 1.0f);
        // Points into competing_, which must not grow or be reordered after this.
        if (state.fade > 0.0f) active_.push_back({&competing_[i], state.fade});
    }
    // A light that did not compete this time loses its fade at once and starts from 0 if it
    // returns.
    std::erase_if(states, [this](const auto& entry) { return entry.second.generation != generation; });

    float energy = 0.0f;
    if (player) {
        for (const Active& active : active_) {
            const PicaScenePointLight& light = *active.entry->light;
            const float r = light.radius;
            if (!(r > 0.0f)) continue;
            const float dx = light.position[0] - (*player)[0];
            const float dy = light.position[1] - (*player)[1];
            const float dz = light.position[2] - (*player)[2];
            // Falls from 1 at the light's centre to 0 at its radius. At half the radius f is 0.75,
            // and squared it gives 0.5625.
            const float f = std::max(0.0f, 1.0f - (dx * dx + dy * dy + dz * dz) / (r * r));
            energy += Luminance(light.colour) * f * f * active.fade * active.entry->weight;
        }
    }
    // Energy is measured before exposure is applied, so dimming does not feed back into the
    // target. Energy 6 with a budget of 3 gives 0.5.
    const float target = energy <= energyBudget ? 1.0f : energyBudget / energy;
    // With the default steps, dimming from 1 to 0.5 takes two selections (0.7, 0.5), while the way
    // back takes nine.
    if (exposure > target) {
        exposure = std::max(exposure - exposureDecay, target);
    } else {
        exposure = std::min(exposure + exposureRecovery, target);
    }

    // Fading lights come on top of the chosen ones, so active_ can exceed maxDynamicLights. If
    // space runs out, the lowest scores are left out.
    const std::size_t room = std::min<std::size_t>(active_.size(), kMaxLights - out.count);
    for (std::size_t i = 0; i < room; ++i) {
        const Active& active = active_[i];
        const PicaScenePointLight& light = *active.entry->light;
        const float k = active.fade * active.entry->weight * exposure;
        PicaScenePointLight& selected = out.lights[out.count++];
        selected = PicaScenePointLight{};
        selected.id = light.id;
        selected.position = light.position;
        selected.radius = light.radius;
        selected.group = light.group;
        selected.shadow = light.shadow;
        for (int c = 0; c < 3; ++c) selected.colour[c] = std::clamp(k * light.colour[c], 0.0f, 1.0f);
        if (active.fade >= 1.0f) {
            ++selectedCount;
        } else {
            ++fadingCount;
        }
    }
    // A reused snapshot must not keep lights of an earlier capture beyond its count.
    for (std::uint32_t i = out.count; i < kMaxLights; ++i) out.lights[i] = PicaScenePointLight{};
    energyAtPlayer = energy;
    publishedExposure = exposure;
}

}  // namespace TavroNativeGame
