/*
 * Lets a texture without a rule borrow the rule of the configured texture it most resembles, with
 * the sampled channel rescaled to match. Resolve scores the texture's signature against those of
 * the rules and caches the winning rule id and mapping under mutex_; the full rule is rebuilt from
 * the caller's current list at each call. Sync runs before the cache is read and drops entries
 * when the rules change, or incomplete ones when the signature source moves on.
 */
#include "fast/tavro/grass/grass_twin_rules.h"

#include <algorithm>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"

namespace Fast::Tavro {

namespace {

constexpr float kTwinThreshold = 0.6f;

struct ChannelMapping {
    float scale = 1.0f;
    float offset = 0.0f;
};

// Lands the twin's 20th and 80th percentiles on the source's.
ChannelMapping MapChannel(GrassSampleChannel channel, const GrassTextureSignature& source,
                          const GrassTextureSignature& twin) {
    const std::size_t c = std::min<std::size_t>(static_cast<std::size_t>(channel), 4);
    const int s20 = source.percentiles[2 * c];
    const int s80 = source.percentiles[2 * c + 1];
    const int t20 = twin.percentiles[2 * c];
    const int t80 = twin.percentiles[2 * c + 1];
    const float sourceRange = static_cast<float>(s80 - s20) / 255.0f;
    const float twinRange = static_cast<float>(t80 - t20) / 255.0f;
    constexpr float kMinimumRange = 2.0f / 255.0f;
    ChannelMapping mapping;
    // A nearly flat channel (range under 2/255) keeps scale 1, which avoids a division by zero;
    // only the 20th percentiles then meet. With source 51 and 204 and twin 102 and 153, scale is
    // 0.6 / 0.2 = 3 and offset 0.2 - 0.4 * 3 = -1, so 0.4 maps to 0.2 and 0.6 to 0.8.
    if (sourceRange >= kMinimumRange && twinRange >= kMinimumRange) mapping.scale = sourceRange / twinRange;
    mapping.offset = static_cast<float>(s20) / 255.0f - static_cast<float>(t20) / 255.0f * mapping.scale;
    return mapping;
}

bool ConfiguresDirectly(const GrassPlacementRule& rule, std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    return rule.Target.Rgba8Hash == hash && (rule.Target.Width == 0 || rule.Target.Width == width) &&
           (rule.Target.Height == 0 || rule.Target.Height == height);
}

bool SlotAllowed(const GrassPlacementRule& rule, std::uint8_t slot) {
    // The bound comes first so that the shift stays within the eight slots; mask 5 allows slots 0
    // and 2.
    return slot < 8 && ((rule.Target.MapperSlotMask >> slot) & 1u) != 0;
}

const GrassPlacementRule* FindRule(const std::vector<GrassPlacementRule>& rules, std::uint32_t ruleId) {
    if (ruleId == 0) return nullptr;
    const auto it = std::find_if(rules.begin(), rules.end(),
                                 [ruleId](const GrassPlacementRule& rule) { return rule.RuleId == ruleId; });
    return it == rules.end() ? nullptr : &*it;
}

// The same rule and texture give the same id, and the top bit keeps it from being 0, which
// FindRule reads as no rule.
std::uint32_t DerivedRuleId(std::uint32_t sourceRuleId, std::uint64_t twinHash) {
    GrassFnvHasher hash(kGrassFnvStandardBasis);
    hash.Value(std::uint64_t{sourceRuleId});
    hash.Value(twinHash);
    const std::uint64_t h = hash.Digest();
    return (static_cast<std::uint32_t>(h >> 32) ^ static_cast<std::uint32_t>(h)) | 0x80000000u;
}

// Covers the fields that decide a match or its mapping. Edits to the slot mask or levels keep the
// cache, because those are read from the live rule; a new field that affects matching must be
// added here.
std::uint64_t RulesHash(const std::vector<GrassPlacementRule>& rules) {
    GrassFnvHasher hash(kGrassFnvStandardBasis);
    hash.Value(static_cast<std::uint64_t>(rules.size()));
    for (const GrassPlacementRule& rule : rules) {
        hash.Value(std::uint64_t{rule.RuleId});
        hash.Value(rule.Target.Rgba8Hash);
        hash.Value(std::uint64_t{rule.Target.Width});
        hash.Value(std::uint64_t{rule.Target.Height});
        hash.Value(static_cast<std::uint64_t>(rule.Channel));
        hash.Value(std::uint64_t{rule.InheritedRuleId});
    }
    return hash.Digest();
}

}  // namespace

GrassTwinRules& GrassTwinRules::Instance() {
    static GrassTwinRules instance;
    return instance;
}

std::uint64_t GrassTwinRules::Key(std::uint64_t hash, std::uint16_t width, std::uint16_t height) {
    GrassFnvHasher key(hash);
    key.Value(std::uint64_t{width});
    key.Value(std::uint64_t{height});
    return key.Digest();
}

GrassTextureSignatureSource& GrassTwinRules::SourceLocked() const {
    return source_ != nullptr ? *source_ : GrassTextureSourceCache::Instance();
}

// Needs mutex_ held, and can invalidate references that Resolve returned earlier.
void GrassTwinRules::Sync(const std::vector<GrassPlacementRule>& rules) {
    GrassTextureSignatureSource& source = SourceLocked();
    const std::uint64_t hash = RulesHash(rules);
    if (hash != rulesHash_) {
        rulesHash_ = hash;
        entries_.clear();
        pending_ = false;
        sourceGeneration_ = source.Generation();
        return;
    }
    // With nothing pending, the cached entries were scored against the full set of signatures, so
    // new arrivals need no retry.
    if (!pending_) return;
    const std::uint64_t generation = source.Generation();
    if (generation == sourceGeneration_) return;
    sourceGeneration_ = generation;
    std::erase_if(entries_, [](const auto& item) { return !item.second.complete; });
    pending_ = false;
}

GrassTwinRules::Entry& GrassTwinRules::Resolve(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash,
                                               std::uint16_t width, std::uint16_t height) {
    Sync(rules);
    const std::uint64_t key = Key(hash, width, height);
    if (const auto it = entries_.find(key); it != entries_.end()) return it->second;

    // A directly configured texture keeps this entry: source rule 0, so nothing is inherited, and
    // complete, so it is not retried.
    Entry entry{hash, width, height, 0, 0.0f, 1.0f, 0.0f, true};
    const bool configured = std::any_of(rules.begin(), rules.end(), [&](const GrassPlacementRule& rule) {
        return ConfiguresDirectly(rule, hash, width, height);
    });
    if (!configured) {
        GrassTextureSignatureSource& source = SourceLocked();
        const std::shared_ptr<const GrassTextureSignature> texture = source.Find(hash, false);
        entry.complete = texture != nullptr;
        if (texture) {
            for (const GrassPlacementRule& rule : rules) {
                // Inherited rules are not lent on, so twins do not chain.
                if (rule.InheritedRuleId != 0) continue;
                const std::shared_ptr<const GrassTextureSignature> ruleSignature =
                    source.Find(rule.Target.Rgba8Hash, true);
                if (!ruleSignature) {
                    // A better match may turn up once this signature exists, so the entry is
                    // retried later even if another rule wins now.
                    entry.complete = false;
                    continue;
                }
                const float score = GrassTextureTwinScore(*ruleSignature, *texture);
                // Strictly greater, so on a tie the earlier rule in the list wins.
                if (score >= kTwinThreshold && score > entry.score) {
                    const ChannelMapping mapping = MapChannel(rule.Channel, *ruleSignature, *texture);
                    entry.score = score;
                    entry.sourceRuleId = rule.RuleId;
                    entry.scale = mapping.scale;
                    entry.offset = mapping.offset;
                }
            }
        }
    }
    pending_ = pending_ || !entry.complete;
    return entries_.insert_or_assign(key, entry).first->second;
}

// A twin does not widen a texture's own rule: when that rule's mask refuses the slot, Resolve
// yields source id 0 and the answer is false. The first loop reads only the arguments, so it needs
// no lock.
bool GrassTwinRules::Configured(const std::vector<GrassPlacementRule>& rules, std::uint64_t hash, std::uint16_t width,
                                std::uint16_t height, std::uint8_t slot) {
    for (const GrassPlacementRule& rule : rules) {
        if (ConfiguresDirectly(rule, hash, width, height) && SlotAllowed(rule, slot)) return true;
    }
    std::lock_guard lock(mutex_);
    const Entry& entry = Resolve(rules, hash, width, height);
    const GrassPlacementRule* source = FindRule(rules, entry.sourceRuleId);
    return source != nullptr && SlotAllowed(*source, slot);
}

std::optional<GrassPlacementRule> GrassTwinRules::RuleOf(const std::vector<GrassPlacementRule>& rules,
                                                         const Entry& entry) {
    const GrassPlacementRule* source = FindRule(rules, entry.sourceRuleId);
    if (source == nullptr) return std::nullopt;
    return InheritGrassRule(*source, entry.textureHash, entry.width, entry.height, entry.scale, entry.offset);
}

std::optional<GrassPlacementRule> GrassTwinRules::Inherited(const std::vector<GrassPlacementRule>& rules,
                                                            std::uint64_t hash, std::uint16_t width,
                                                            std::uint16_t height) {
    std::lock_guard lock(mutex_);
    return RuleOf(rules, Resolve(rules, hash, width, height));
}

// Lists only textures that Configured or Inherited has already looked up; it resolves none itself.
std::vector<GrassPlacementRule> GrassTwinRules::AllInherited(const std::vector<GrassPlacementRule>& rules) {
    std::vector<GrassPlacementRule> inherited;
    {
        std::lock_guard lock(mutex_);
        Sync(rules);
        for (const auto& [key, entry] : entries_) {
            if (std::optional<GrassPlacementRule> rule = RuleOf(rules, entry)) inherited.push_back(std::move(*rule));
        }
    }
    std::sort(inherited.begin(), inherited.end(),
              [](const GrassPlacementRule& a, const GrassPlacementRule& b) { return a.RuleId < b.RuleId; });
    return inherited;
}

// Null returns to the process-wide store. The pointer is not owned, so the source must outlive its
// use here. Zeroing rulesHash_ makes the next Sync take the new source's generation.
void GrassTwinRules::SetSource(GrassTextureSignatureSource* source) {
    std::lock_guard lock(mutex_);
    source_ = source;
    entries_.clear();
    rulesHash_ = 0;
    pending_ = false;
}

void GrassTwinRules::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    rulesHash_ = 0;
    pending_ = false;
}

GrassPlacementRule InheritGrassRule(const GrassPlacementRule& rule, std::uint64_t hash, std::uint16_t width,
                                    std::uint16_t height, float scale, float offset) {
    // Settings not overwritten below, the slot mask among them, carry over from the source rule.
    GrassPlacementRule inherited = rule;
    inherited.Target.AssetName.clear();
    inherited.Target.Rgba8Hash = hash;
    inherited.Target.Width = width;
    inherited.Target.Height = height;
    inherited.InheritedRuleId = rule.RuleId;
    inherited.SampleScale = scale;
    inherited.SampleOffset = offset;
    inherited.RuleId = DerivedRuleId(rule.RuleId, hash);
    return inherited;
}

// Skips the cache and the score threshold, so the caller decides that the two textures are twins.
GrassPlacementRule DeriveGrassTwinRule(const GrassPlacementRule& rule, const GrassTextureSignature& source,
                                       const GrassTextureSignature& twin, std::uint64_t twinHash) {
    const ChannelMapping mapping = MapChannel(rule.Channel, source, twin);
    return InheritGrassRule(rule, twinHash, twin.width, twin.height, mapping.scale, mapping.offset);
}

// Folds the sample mapping into the input levels, so the rule stands alone with scale 1 and offset
// 0. Solving b * x + c = level for x gives the new level: scale 2, offset -0.4 and levels 0.2 and
// 0.8 become 0.3 and 0.6.
GrassPlacementRule OwnGrassRuleFromInherited(const GrassPlacementRule& inherited, std::uint32_t ruleId) {
    GrassPlacementRule own = inherited;
    own.RuleId = ruleId;
    own.InheritedRuleId = 0;
    const float b = std::max(inherited.SampleScale, 0.001f);
    // With inversion the levels apply to 1 - x, and 1 - (b * x + offset) equals b * (1 - x) + (1 -
    // b - offset); the example then gives 0.4 and 0.7.
    const float c = inherited.Invert ? 1.0f - b - inherited.SampleOffset : inherited.SampleOffset;
    float black = (inherited.InputBlack - c) / b;
    // Black stops at 0.999 so that white can stay 0.001 above it without passing 1.
    black = black < 0.0f ? 0.0f : black > 0.999f ? 0.999f : black;
    float white = (inherited.InputWhite - c) / b;
    white = white < black + 0.001f ? black + 0.001f : white > 1.0f ? 1.0f : white;
    own.InputBlack = black;
    own.InputWhite = white;
    own.SampleScale = 1.0f;
    own.SampleOffset = 0.0f;
    return own;
}

}  // namespace Fast::Tavro
