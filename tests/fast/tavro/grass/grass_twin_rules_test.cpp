// Twin textures: the signature score on a generated picture and its resized copies, and the twin
// rules over a fake signature source: choosing the best source, the 0.6 threshold, the channel
// mapping, derived ids, re-resolution on rule and generation changes, and the direct configuration.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_texture_signature.h"
#include "fast/tavro/grass/grass_twin_rules.h"
#include "grass_python_reference.h"

namespace {

using namespace Fast::Tavro;

// A picture with detail at every scale the signature sees: waves plus a blocky hash pattern.
std::vector<std::uint8_t> Picture(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // x / 4 and y / 2 make the hash constant over blocks 4 wide and 2 high. The products
            // are meant to wrap in 32 bits, which unsigned arithmetic defines.
            std::uint32_t h = (x / 4) * 73856093u ^ (y / 2) * 19349663u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            const double wave = 60.0 * std::sin(x * 0.21) * std::cos(y * 0.37) + 30.0 * std::sin((x + 2.0 * y) * 0.13);
            // The waves stay within 90 and the hash term within 20 of the middle, so the value
            // lies between 18 and 238. The clamps below cut nothing off and no detail is
            // flattened.
            const double value = 128.0 + wave + static_cast<double>(h % 41) - 20.0;
            std::uint8_t* t = &rgba[(std::size_t{y} * width + x) * 4];
            t[0] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
            // Green is the negative of red, so the two channels carry the same detail with
            // opposite sign.
            t[1] = static_cast<std::uint8_t>(std::clamp(255.0 - value, 0.0, 255.0));
            t[2] = static_cast<std::uint8_t>((x * 3 + y) % 256);
            t[3] = 255;
        }
    }
    return rgba;
}

// Each output texel the rounded mean of a 2 x 2 box.
std::vector<std::uint8_t> HalfSize(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
    // An odd side loses its last column or row, since 2 * x + 1 has to stay inside the source.
    const std::uint32_t w = width / 2;
    const std::uint32_t h = height / 2;
    std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            for (std::uint32_t c = 0; c < 4; ++c) {
                std::uint32_t sum = 0;
                for (std::uint32_t dy = 0; dy < 2; ++dy) {
                    for (std::uint32_t dx = 0; dx < 2; ++dx) sum += rgba[((2 * y + dy) * width + 2 * x + dx) * 4 + c];
                }
                // Adding 2 rounds to nearest with halves up: 1, 2, 2, 2 sum to 7 and give 9 / 4 =
                // 2. Four times 255 gives 1022 / 4 = 255, so the byte cannot overflow.
                out[(std::size_t{y} * w + x) * 4 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
    return out;
}

TEST(GrassTextureTwinScore, ResizedCopiesScoreHighOtherSizesCannotBeTwins) {
    const std::vector<std::uint8_t> picture = Picture(256, 128);
    const GrassTextureSignature source = ComputeGrassTextureSignature(256, 128, picture);
    // The half size is averaged from the same picture. Calling Picture(128, 64) would draw other
    // content, because its waves and blocks are measured in texels.
    const GrassTextureSignature half = ComputeGrassTextureSignature(128, 64, HalfSize(picture, 256, 128));
    const float score = GrassTextureTwinScore(source, half);
    EXPECT_GT(score, 0.9f);
    EXPECT_LE(score, 1.0f);
    // Exact equality: the score must not depend on which of the two is called the source.
    EXPECT_EQ(GrassTextureTwinScore(half, source), score);
    EXPECT_NEAR(GrassTextureTwinScore(source, source), 1.0f, 1e-6f);

    // Each size breaks one condition against 256 x 128: the first has the right aspect but is four
    // times smaller, the second has half the width at full height. The score of -1 means the sizes
    // rule a twin out, apart from any correlation.
    struct Case {
        const char* name;
        std::uint16_t width;
        std::uint16_t height;
    };
    for (const Case& c : {Case{"factor 4", 64, 32}, Case{"other aspect", 128, 128}, Case{"15 x 15", 15, 15}}) {
        const GrassTextureSignature other = ComputeGrassTextureSignature(c.width, c.height, Picture(c.width, c.height));
        EXPECT_EQ(GrassTextureTwinScore(source, other), -1.0f) << c.name;
        EXPECT_EQ(GrassTextureTwinScore(other, source), -1.0f) << c.name;
    }
    const GrassTextureSignature tiny = ComputeGrassTextureSignature(15, 15, Picture(15, 15));
    // Even a perfect match with itself is refused, so it is the size of 15 that decides here.
    EXPECT_EQ(GrassTextureTwinScore(tiny, tiny), -1.0f);

    // A flat image has no detail: every block scores 0.
    const std::vector<std::uint8_t> flat(256 * 128 * 4, 90);
    const GrassTextureSignature flatSignature = ComputeGrassTextureSignature(256, 128, flat);
    // 0 and not -1: the sizes fit, there is just nothing to correlate.
    EXPECT_EQ(GrassTextureTwinScore(source, flatSignature), 0.0f);
    EXPECT_EQ(GrassTextureTwinScore(flatSignature, flatSignature), 0.0f);
}

// Detail patterns per block: u and v alternate +-5 so that they are orthogonal with zero means.
float U(std::size_t cell) { return cell % 2 == 0 ? 5.0f : -5.0f; }
// Over four cells U runs +5, -5, +5, -5 and V runs +5, +5, -5, -5. The products 25, -25, -25, 25
// sum to 0, and a block of 256 cells repeats this 64 times.
float V(std::size_t cell) { return (cell / 2) % 2 == 0 ? 5.0f : -5.0f; }

// Every block's detail is a u + b v (exact small integers); its correlation with u is a / sqrt(a^2 + b^2).
// With `lowerHalf` the last 8 blocks lose 1 in their first cell, which lowers their correlation a little.
GrassTextureSignature Crafted(float a, float b, std::uint16_t width = 64, std::uint16_t height = 32,
                              bool lowerHalf = false) {
    GrassTextureSignature signature;
    signature.width = width;
    signature.height = height;
    for (std::size_t r = 0; r < 64; ++r) {
        for (std::size_t c = 0; c < 64; ++c) {
            // The 64 x 64 detail is split into 4 x 4 blocks of 16 x 16 cells. Row 17, column 35 is
            // cell 1 * 16 + 3 = 19 of block 1 * 4 + 2 = 6.
            const std::size_t cell = (r % 16) * 16 + c % 16;
            const std::size_t block = (r / 16) * 4 + c / 16;
            const long tweak = lowerHalf && block >= 8 && cell == 0 ? 1 : 0;
            // For 0.6 and 0.8 the values are 7, 1, -1 and -7. lround is needed because neither
            // factor is exact in a float, and a plain cast could turn a 7 into a 6.
            signature.detail[r * 64 + c] = static_cast<std::int8_t>(std::lround(a * U(cell) + b * V(cell)) - tweak);
        }
    }
    return signature;
}

TEST(GrassTextureTwinScore, CraftedBlocksGiveTheirCorrelation) {
    const GrassTextureSignature twin = Crafted(1, 0);
    // Over four cells the product with the twin is 35 - 5 - 5 + 35 = 60 and both lengths are 10,
    // so the correlation is 60 / 100. The equality is exact because the threshold test relies on
    // hitting 0.6 itself.
    EXPECT_EQ(GrassTextureTwinScore(Crafted(0.6f, 0.8f), twin), 0.6f);
    EXPECT_EQ(GrassTextureTwinScore(Crafted(0.8f, 0.6f), twin), 0.8f);
    EXPECT_NEAR(GrassTextureTwinScore(Crafted(1, 1), twin), 0.70710678f, 1e-6f);
    // In 8 of the 16 blocks the first cell drops from 7 to 6. That moves the score by less than
    // 0.001, enough to fall below 0.6.
    const float below = GrassTextureTwinScore(Crafted(0.6f, 0.8f, 64, 32, true), twin);
    EXPECT_LT(below, 0.6f);
    EXPECT_GT(below, 0.599f);
}

// Stands in for the signature store: a map filled by hand, with a record of how it was asked.
// Changing the map does not move the generation, so a test decides separately when the rules get
// to know of it.
class FakeSignatures : public GrassTextureSignatureSource {
public:
    std::shared_ptr<const GrassTextureSignature> Find(std::uint64_t key, bool persist) override {
        // Counts misses as well, so an unchanged number proves that no lookup took place.
        ++finds;
        if (persist) persisted.push_back(key);
        const auto it = signatures.find(key);
        return it == signatures.end() ? nullptr : it->second;
    }
    std::uint64_t Generation() const override { return generation; }

    void Put(std::uint64_t key, GrassTextureSignature signature) {
        // Puts a new object in the map. A pointer handed out earlier keeps the old signature alive
        // and unchanged.
        signatures[key] = std::make_shared<const GrassTextureSignature>(std::move(signature));
    }

    std::map<std::uint64_t, std::shared_ptr<const GrassTextureSignature>> signatures;
    std::uint64_t generation = 1;
    std::size_t finds = 0;
    std::vector<std::uint64_t> persisted;
};

// A rule for a 64 x 32 texture, the default size of Crafted, so that source.Put(hash,
// Crafted(...)) supplies its signature. The default mask 7 covers slots 0, 1 and 2.
GrassPlacementRule Rule(std::uint32_t id, std::uint64_t hash, std::uint8_t slots = 7) {
    GrassPlacementRule rule;
    rule.RuleId = id;
    rule.Target.AssetName = "ground";
    rule.Target.Rgba8Hash = hash;
    rule.Target.Width = 64;
    rule.Target.Height = 32;
    rule.Target.MapperSlotMask = slots;
    rule.ActiveRects = {{0.0f, 0.0f, 0.5f, 1.0f}};
    return rule;
}

constexpr std::uint64_t kTwin = 0xABCDEF0123456789ull;

// The twin candidate is 128 x 64, twice the rules' textures in both directions, with the pure U
// pattern. A source made by Crafted(a, b) therefore scores a / sqrt(a^2 + b^2) against it. The
// rules keep a pointer to `source`, which is declared first and so is destroyed after them.
struct TwinFixture : ::testing::Test {
    FakeSignatures source;
    GrassTwinRules twins;
    void SetUp() override {
        twins.SetSource(&source);
        source.Put(kTwin, Crafted(1, 0, 128, 64));
    }
};

TEST_F(TwinFixture, TheBestSourceAboveTheThresholdIsInherited) {
    source.Put(1, Crafted(1, 1));        // 0.707
    source.Put(2, Crafted(0.8f, 0.6f));  // 0.8
    // The better source stands second, so the score has to win over the order of the rules.
    const std::vector<GrassPlacementRule> rules{Rule(10, 1), Rule(20, 2, 0b010)};
    const std::optional<GrassPlacementRule> inherited = twins.Inherited(rules, kTwin, 128, 64);
    ASSERT_TRUE(inherited);
    EXPECT_EQ(inherited->InheritedRuleId, 20u);
    // The inherited rule aims at the twin's own hash and size and drops the asset name, while
    // slots and rectangles are those of rule 20.
    EXPECT_EQ(inherited->Target.Rgba8Hash, kTwin);
    EXPECT_EQ(inherited->Target.Width, 128);
    EXPECT_EQ(inherited->Target.Height, 64);
    EXPECT_TRUE(inherited->Target.AssetName.empty());
    EXPECT_EQ(inherited->Target.MapperSlotMask, 0b010);
    EXPECT_EQ(inherited->ActiveRects.size(), 1u);
    // The top bit marks a derived id, which keeps it apart from rule ids that leave that bit
    // clear.
    EXPECT_NE(inherited->RuleId & 0x80000000u, 0u);
    // Slots come from the live source rule.
    EXPECT_TRUE(twins.Configured(rules, kTwin, 128, 64, 1));
    EXPECT_FALSE(twins.Configured(rules, kTwin, 128, 64, 0));
    // Only configured sources are persisted, never the candidate.
    for (const std::uint64_t key : source.persisted) EXPECT_NE(key, kTwin);

    // Equal scores keep the earlier rule.
    GrassTwinRules equal;
    equal.SetSource(&source);
    source.Put(3, Crafted(0.8f, 0.6f));
    const std::vector<GrassPlacementRule> tied{Rule(30, 3), Rule(20, 2)};
    // The first rule in the list wins the tie although its id is the larger one.
    EXPECT_EQ(equal.Inherited(tied, kTwin, 128, 64)->InheritedRuleId, 30u);
}

TEST_F(TwinFixture, ThresholdAtExactlyPointSix) {
    source.Put(1, Crafted(0.6f, 0.8f));
    source.Put(2, Crafted(0.6f, 0.8f, 64, 32, true));
    // A score of exactly 0.6 is enough; the threshold is inclusive.
    EXPECT_TRUE(twins.Inherited({Rule(10, 1)}, kTwin, 128, 64));
    EXPECT_FALSE(twins.Inherited({Rule(20, 2)}, kTwin, 128, 64));
    // Sizes that cannot be twins inherit nothing.
    source.Put(5, Crafted(1, 0, 64, 64));
    // The patterns alone would score 0.6 and pass, but 64 x 64 has another aspect than 64 x 32.
    EXPECT_FALSE(twins.Inherited({Rule(10, 1)}, 5, 64, 64));
}

TEST_F(TwinFixture, ChannelMappingLandsTheTwinsPercentilesOnTheSources) {
    GrassTextureSignature sourceSignature = Crafted(1, 0);
    GrassTextureSignature twinSignature = Crafted(1, 0, 128, 64);
    // As fractions of 255 the source runs from 0.2 to 0.8 and the twin from 0.4 to 0.6. The scale
    // is 0.6 / 0.2 = 3 and the offset 0.2 - 3 * 0.4 = -1, so 0.4 maps to 0.2 and 0.6 to 0.8.
    sourceSignature.percentiles[8] = 51;  // luminance
    sourceSignature.percentiles[9] = 204;
    twinSignature.percentiles[8] = 102;
    twinSignature.percentiles[9] = 153;
    source.Put(1, sourceSignature);
    source.Put(kTwin, twinSignature);
    const std::optional<GrassPlacementRule> inherited = twins.Inherited({Rule(10, 1)}, kTwin, 128, 64);
    ASSERT_TRUE(inherited);
    EXPECT_NEAR(inherited->SampleScale, 3.0f, 1e-5f);
    EXPECT_NEAR(inherited->SampleOffset, -1.0f, 1e-5f);

    // The free function called with the same two signatures must agree exactly with what the twin
    // rules returned.
    const GrassPlacementRule derived = DeriveGrassTwinRule(Rule(10, 1), sourceSignature, twinSignature, kTwin);
    EXPECT_EQ(derived.RuleId, inherited->RuleId);
    EXPECT_EQ(derived.SampleScale, inherited->SampleScale);
    EXPECT_EQ(derived.SampleOffset, inherited->SampleOffset);

    // A twin range below 2/255 keeps scale 1; the offset still lands the 20th percentiles.
    twinSignature.percentiles[9] = 103;
    const GrassPlacementRule narrow = DeriveGrassTwinRule(Rule(10, 1), sourceSignature, twinSignature, kTwin);
    EXPECT_EQ(narrow.SampleScale, 1.0f);
    EXPECT_NEAR(narrow.SampleOffset, (51.0f - 102.0f) / 255.0f, 1e-6f);
    // The rule's channel picks the pair: red has no range in either signature.
    GrassPlacementRule red = Rule(10, 1);
    red.Channel = GrassSampleChannel::Red;
    EXPECT_EQ(DeriveGrassTwinRule(red, sourceSignature, twinSignature, kTwin).SampleScale, 1.0f);
}

TEST(GrassTwinRules, DerivedIdsAndKeysMatchPythonFnv) {
    // The cases include the largest id without the top bit, the largest hash, and sizes of 65535
    // and 0.
    struct Case {
        std::uint32_t ruleId;
        std::uint64_t hash;
        std::uint16_t width;
        std::uint16_t height;
    };
    for (const Case& c :
         {Case{10, kTwin, 128, 64}, Case{0x7FFFFFFF, 1, 1, 1}, Case{1, 0xFFFFFFFFFFFFFFFFull, 65535, 0}}) {
        std::istringstream reference(grass_test::RunReference(
            std::string(TAVRO_GRASS_TWIN_REFERENCE) + " " + std::to_string(c.ruleId) + " " + std::to_string(c.hash) +
            " " + std::to_string(c.width) + " " + std::to_string(c.height)));
        std::uint64_t id = 0;
        std::uint64_t key = 0;
        reference >> id >> key;
        // A failed read would leave zeros behind; stopping here shows that the command failed and
        // not the hash.
        ASSERT_TRUE(reference);
        // The script is given the rule id and the twin's hash and size, so the derived id depends
        // on neither the scale nor the offset.
        const GrassPlacementRule inherited = InheritGrassRule(Rule(c.ruleId, 1), c.hash, c.width, c.height, 2.0f, 0.5f);
        EXPECT_EQ(inherited.RuleId, id);
        EXPECT_NE(inherited.RuleId & 0x80000000u, 0u);
        EXPECT_EQ(inherited.SampleScale, 2.0f);
        EXPECT_EQ(inherited.SampleOffset, 0.5f);
        EXPECT_EQ(inherited.InheritedRuleId, c.ruleId);
        EXPECT_EQ(GrassTwinRules::Key(c.hash, c.width, c.height), key);
    }
}

TEST_F(TwinFixture, ChannelChangesReResolveLevelsDoNot) {
    source.Put(1, Crafted(0.8f, 0.6f));
    std::vector<GrassPlacementRule> rules{Rule(10, 1)};
    ASSERT_TRUE(twins.Inherited(rules, kTwin, 128, 64));
    // The source signature goes away without a generation change: a memoised answer stays.
    source.signatures.erase(1);
    rules[0].InputBlack = 0.1f;
    rules[0].InputWhite = 0.9f;
    rules[0].Target.MapperSlotMask = 1;
    const std::optional<GrassPlacementRule> kept = twins.Inherited(rules, kTwin, 128, 64);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->InputBlack, 0.1f);  // levels are read from the live rule
    EXPECT_EQ(kept->Target.MapperSlotMask, 1);
    // The remembered decision also serves AllInherited, although the source signature is gone.
    EXPECT_EQ(twins.AllInherited(rules).size(), 1u);
    // A channel change forgets every decision; now the source is missing.
    rules[0].Channel = GrassSampleChannel::Green;
    // The new channel needs another mapping, so the decision is made again and the erased
    // signature is missed.
    EXPECT_FALSE(twins.Inherited(rules, kTwin, 128, 64));
    EXPECT_TRUE(twins.AllInherited(rules).empty());
}

TEST_F(TwinFixture, MissingSourceSignatureWaitsForTheGeneration) {
    const std::vector<GrassPlacementRule> rules{Rule(10, 1)};
    // This call also records that a signature was missing; the answer is kept until the generation
    // moves.
    EXPECT_FALSE(twins.Inherited(rules, kTwin, 128, 64));
    source.Put(1, Crafted(0.8f, 0.6f));
    EXPECT_FALSE(twins.Inherited(rules, kTwin, 128, 64));  // incomplete, but the generation stands
    EXPECT_TRUE(twins.AllInherited(rules).empty());
    ++source.generation;
    EXPECT_TRUE(twins.Inherited(rules, kTwin, 128, 64));

    // A texture whose own signature is missing inherits nothing until it appears.
    constexpr std::uint64_t kLater = 77;
    EXPECT_FALSE(twins.Inherited(rules, kLater, 128, 64));
    source.Put(kLater, Crafted(1, 0, 128, 64));
    ++source.generation;
    EXPECT_TRUE(twins.Inherited(rules, kLater, 128, 64));
    const std::vector<GrassPlacementRule> all = twins.AllInherited(rules);
    // Both twins come from rule 10, yet their ids differ because the twin's hash goes into the id.
    // The list is sorted by that id.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_LT(all[0].RuleId, all[1].RuleId);

    // A removed source rule drops out at once.
    const std::vector<GrassPlacementRule> none{};
    EXPECT_TRUE(twins.AllInherited(none).empty());
    twins.Clear();
    // The signatures are all still there, so the empty list shows that AllInherited reports
    // decisions made by earlier Inherited calls and does not look for twins by itself.
    EXPECT_TRUE(twins.AllInherited(rules).empty());
}

TEST_F(TwinFixture, DirectConfigurationNeverInherits) {
    source.Put(1, Crafted(0.8f, 0.6f));
    GrassPlacementRule direct = Rule(30, kTwin, 0b001);
    // The zero width matches the twin's 128, while the height of 64 still has to agree.
    direct.Target.Width = 0;  // any width
    direct.Target.Height = 64;
    const std::vector<GrassPlacementRule> rules{Rule(10, 1), direct};
    EXPECT_TRUE(twins.Configured(rules, kTwin, 128, 64, 0));
    // Rule 10 covers slot 1 and its texture scores 0.8, so inheritance would have said yes. A
    // direct rule shuts it out even for slots it does not cover itself.
    EXPECT_FALSE(twins.Configured(rules, kTwin, 128, 64, 1));
    EXPECT_FALSE(twins.Configured(rules, kTwin, 128, 64, 9));
    EXPECT_FALSE(twins.Inherited(rules, kTwin, 128, 64));
    const std::size_t finds = source.finds;
    EXPECT_TRUE(twins.Configured(rules, kTwin, 128, 64, 0));
    // A texture with a direct rule is answered without asking for any signature.
    EXPECT_EQ(source.finds, finds);
}

TEST(GrassTwinRules, OwnRuleFoldsTheMappingIntoTheLevels) {
    // Levels move back through the mapping as (level - offset) / scale: with 3 and -1, black is
    // 1.5 / 3 = 0.5 and white 2 / 3. When inverted, 1 - (2s + 0.25) = 0.5 gives s = 0.125, and
    // black becomes 1 - s = 0.875; white would be 1.125 and is cut to 1. A scale of 0 is raised to
    // 0.001 before dividing, and white ends at least 0.001 above black.
    struct Case {
        const char* name;
        float scale;
        float offset;
        bool invert;
        float black;
        float white;
        float expectedBlack;
        float expectedWhite;
    };
    const Case cases[] = {
        {"identity keeps levels", 1.0f, 0.0f, false, 0.35f, 1.0f, 0.35f, 1.0f},
        {"identity clamps", 1.0f, 0.0f, false, -0.5f, 0.0f, 0.0f, 0.001f},
        {"black at most 0.999", 1.0f, 0.0f, false, 1.5f, 2.0f, 0.999f, 1.0f},
        {"scale and offset", 3.0f, -1.0f, false, 0.5f, 1.0f, 0.5f, 2.0f / 3.0f},
        {"inverted", 2.0f, 0.25f, true, 0.5f, 1.0f, 0.875f, 1.0f},
        {"scale floor", 0.0f, 0.0f, false, 0.0005f, 0.0006f, 0.5f, 0.6f},
    };
    for (const Case& c : cases) {
        // The id has its top bit set, as a derived one does; the copy must take the new id 55
        // instead.
        GrassPlacementRule inherited = Rule(0x80001234u, kTwin);
        inherited.InheritedRuleId = 10;
        inherited.SampleScale = c.scale;
        inherited.SampleOffset = c.offset;
        inherited.Invert = c.invert;
        inherited.InputBlack = c.black;
        inherited.InputWhite = c.white;
        const GrassPlacementRule own = OwnGrassRuleFromInherited(inherited, 55);
        EXPECT_EQ(own.RuleId, 55u) << c.name;
        // With the mapping folded into the levels, scale and offset return to identity and the
        // link to rule 10 is cut. Keeping the old scale would apply the mapping twice.
        EXPECT_EQ(own.InheritedRuleId, 0u) << c.name;
        EXPECT_EQ(own.SampleScale, 1.0f) << c.name;
        EXPECT_EQ(own.SampleOffset, 0.0f) << c.name;
        EXPECT_EQ(own.Target.Rgba8Hash, kTwin) << c.name;
        EXPECT_NEAR(own.InputBlack, c.expectedBlack, 1e-6f) << c.name;
        EXPECT_NEAR(own.InputWhite, c.expectedWhite, 1e-6f) << c.name;
    }
}

}  // namespace
