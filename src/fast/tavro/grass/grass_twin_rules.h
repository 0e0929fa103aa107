#pragma once

// Lets a texture that shows the same picture as a configured grass source (another copy, size,
// brightness or contrast) inherit that source's rule, with the channel levels remapped so that it
// grows the same mask. One memoised decision per texture and size, in a process-wide registry.

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "fast/tavro/grass/grass_texture_signature.h"
#include "fast/tavro/settings/grass_rules.h"

namespace Fast::Tavro {

class GrassTwinRules {
public:
    struct Entry {
        std::uint64_t textureHash = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::uint32_t sourceRuleId = 0;  // 0: inherits nothing
        float score = 0.0f;
        float scale = 1.0f;
        float offset = 0.0f;
        bool complete = true;  // every signature needed was available
    };

    static GrassTwinRules& Instance();

    // A private registry (the process one is `Instance()`); it asks the texture source cache until a
    // source is set.
    GrassTwinRules() = default;
    GrassTwinRules(const GrassTwinRules&) = delete;
    GrassTwinRules& operator=(const GrassTwinRules&) = delete;

    // FNV-1a 64 continued from `hash` over width and height, each as 8 little-endian bytes.
    static std::uint64_t Key(std::uint64_t hash, std::uint16_t width, std::uint16_t height);

    // `rules` is always the settings' current list. A directly configured texture is answered without
    // taking the lock, from the caller's vector alone.
    bool Configured(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash, std::uint16_t width,
                    std::uint16_t height, std::uint8_t slot);
    std::optional<GrassPlacementRule> Inherited(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash,
                                                std::uint16_t width, std::uint16_t height);
    // The inherited rules of every texture asked about so far, by RuleId.
    std::vector<GrassPlacementRule> AllInherited(const std::vector<GrassPlacementRule>& rules);
    // The inherited rule an entry stands for, without resolving.
    static std::optional<GrassPlacementRule> RuleOf(const std::vector<GrassPlacementRule>& rules, const Entry& entry);

    // Both drop every entry. `source` must outlive its use; null returns to the texture source cache.
    void SetSource(GrassTextureSignatureSource* source);
    void Clear();

private:
    GrassTextureSignatureSource& SourceLocked() const;
    void Sync(const std::vector<GrassPlacementRule>& rules);
    Entry& Resolve(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash, std::uint16_t width,
                   std::uint16_t height);

    // Taken before the signature source's own lock, never after it.
    std::mutex mutex_;
    GrassTextureSignatureSource* source_ = nullptr;
    std::uint64_t rulesHash_ = 0;
    std::uint64_t sourceGeneration_ = 0;
    bool pending_ = false;
    std::unordered_map<std::uint64_t, Entry> entries_;
};

// `rule` carried over to the twin texture: its target, the channel mapping and a derived RuleId with
// the top bit set.
GrassPlacementRule InheritGrassRule(const GrassPlacementRule& rule, std::uint64_t hash, std::uint16_t width,
                                    std::uint16_t height, float scale, float offset);

// The channel mapping of `source` onto `twin`, then `InheritGrassRule` with the twin's size.
GrassPlacementRule DeriveGrassTwinRule(const GrassPlacementRule& rule, const GrassTextureSignature& source,
                                       const GrassTextureSignature& twin, std::uint64_t twinHash);

// An own rule for the twin texture that yields the same mask: the mapping folded into the levels.
GrassPlacementRule OwnGrassRuleFromInherited(const GrassPlacementRule& inherited, std::uint32_t ruleId);

}  // namespace Fast::Tavro
