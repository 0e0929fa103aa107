#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "tavro_native/pica/pica_native_light_binding.h"

namespace TavroNativeGame {

// Picks the point lights of a capture: Yelm and fairy lights pass through, the others compete for a
// budget by score, fade in and out over several captures and share an exposure that dims them when
// too much light gathers at the player.
class NativeSceneLightSelector {
public:
    struct State {
        float fade = 0.0f;
        bool selected = false;
        std::uint64_t generation = 0;
    };

    std::uint32_t maxDynamicLights = 16;
    float fadeStart = 1200.0f;
    float fadeRange = 800.0f;
    float retainBoost = 1.2f;
    float fadeStep = 0.15f;
    float energyBudget = 3.0f;
    float exposureDecay = 0.3f;
    float exposureRecovery = 0.06f;

    // Of the last Select.
    std::uint32_t candidateCount = 0;
    std::uint32_t selectedCount = 0;
    std::uint32_t fadingCount = 0;
    float energyAtPlayer = 0.0f;
    float publishedExposure = 1.0f;

    void Select(std::span<const Fast::Renderer3ds::PicaScenePointLight> candidates,
                const std::optional<std::array<float, 3>>& player, bool sceneChanged,
                Fast::Renderer3ds::PicaScenePointLights& out);
    void Reset();

    const std::unordered_map<std::uint64_t, State>& States() const { return states; }
    float Exposure() const { return exposure; }

private:
    struct Competing {
        const Fast::Renderer3ds::PicaScenePointLight* light;
        float weight;
        float score;
    };
    struct Active {
        const Competing* entry;
        float fade;
    };
    // One id taken by this selection (fixed or competing); live while its stamp is the selection's.
    struct Taken {
        std::uint64_t id = 0;
        std::uint64_t stamp = 0;
        bool fixed = false;
    };

    // The slot of `id` of that kind in taken_: live when taken, else the free slot to fill.
    Taken& TakenSlot(std::uint64_t id, bool fixed);

    std::unordered_map<std::uint64_t, State> states;
    std::uint64_t generation = 0;
    float exposure = 1.0f;
    // Reused between captures so a steady scene allocates nothing.
    std::vector<const Fast::Renderer3ds::PicaScenePointLight*> fixed_;
    std::vector<Competing> competing_;
    std::vector<Active> active_;
    // Open addressing, so the duplicate test costs the same for a thousand candidates as for ten.
    std::vector<Taken> taken_;
    std::uint64_t takenStamp_ = 0;
};

}  // namespace TavroNativeGame
