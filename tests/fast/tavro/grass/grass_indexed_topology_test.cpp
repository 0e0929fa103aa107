// The shared blade index list against an independent python3 builder, its ranges, and the decoders of
// packed anchor words and passthrough scale codes.

#include "fast/tavro/grass/grass_indexed_topology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "grass_python_reference.h"

namespace Fast::Tavro {
namespace {

// Copies the indices of one range. The range must lie inside the list, as nothing here checks it.
std::vector<std::uint32_t> Slice(const GrassIndexedTopology& t, GrassIndexRange r) {
    return {t.indices.begin() + r.first, t.indices.begin() + r.first + r.count};
}

TEST(GrassIndexedTopology, EqualsTheReferenceListIndexForIndexAndRangeForRange) {
    const GrassIndexedTopology topology = BuildGrassIndexedTopology();
    std::istringstream output(grass_test::RunReference(TAVRO_GRASS_TOPOLOGY_REFERENCE));
    std::map<std::string, GrassIndexRange> ranges;
    std::vector<std::uint32_t> indices;
    std::string word;
    // The reference prints lines of "range", a name, a start and a count, then the word "indices"
    // and the numbers. The loop stops on the first other word and leaves it in word, where the
    // assertion below checks it.
    while (output >> word && word == "range") {
        std::string name;
        GrassIndexRange range;
        output >> name >> range.first >> range.count;
        ranges[name] = range;
    }
    ASSERT_EQ(word, "indices");
    for (std::uint32_t index = 0; output >> index;) indices.push_back(index);

    // Both lengths are settled before std::mismatch runs, because it walks the second list for as
    // long as the first one lasts and would read past a shorter one.
    ASSERT_EQ(indices.size(), 361302u);
    ASSERT_EQ(topology.indices.size(), 361302u);
    EXPECT_TRUE(topology.indices == indices) << "the lists differ first at "
                                             << std::mismatch(indices.begin(), indices.end(), topology.indices.begin())
                                                        .first -
                                                    indices.begin();
    // The largest shape has 10 vertices and is repeated for 10,000 blades, so the last vertex is
    // 100,000 - 1.
    EXPECT_EQ(*std::max_element(topology.indices.begin(), topology.indices.end()), 99999u);
    // 24 plain ranges, the tuft and 4 replicated ones. A misspelt name would add an empty range in
    // the lookup below and fail there on its count.
    ASSERT_EQ(ranges.size(), 29u);
    auto expectRange = [&](const std::string& name, GrassIndexRange actual) {
        EXPECT_EQ(actual.first, ranges[name].first) << name;
        EXPECT_EQ(actual.count, ranges[name].count) << name;
    };
    for (std::uint32_t s = 1; s <= 12; ++s) {
        for (std::uint32_t p = 1; p <= 2; ++p) {
            expectRange("plain_" + std::to_string(s) + "_" + std::to_string(p), topology.plain[s - 1][p - 1]);
        }
        // The closed forms of the one-plane start and both counts.
        EXPECT_EQ(topology.plain[s - 1][0].first, 9 * (s - 1) * (s - 1));
        // A plane is s - 1 quads of six indices and a tip triangle: three segments give 2 * 6 + 3
        // = 15.
        EXPECT_EQ(topology.plain[s - 1][0].count, 6 * s - 3);
        EXPECT_EQ(topology.plain[s - 1][1].first, topology.plain[s - 1][0].first + 6 * s - 3);
        EXPECT_EQ(topology.plain[s - 1][1].count, 12 * s - 6);
    }
    expectRange("tuft", topology.tuft);
    for (std::uint32_t s = 1; s <= 2; ++s) {
        expectRange("replicated_" + std::to_string(s) + "_1", topology.replicated[s - 1].onePlane);
        expectRange("replicated_" + std::to_string(s) + "_2", topology.replicated[s - 1].twoPlanes);
    }
}

TEST(GrassIndexedTopology, RangesHoldTheirShapes) {
    const GrassIndexedTopology t = BuildGrassIndexedTopology();
    EXPECT_EQ(Slice(t, t.plain[0][0]), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(Slice(t, t.plain[0][1]), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    // Vertices 0 and 1 are the root pair, 2 and 3 the next pair, and 4 the tip. The first six
    // indices are the quad and the last three the tip.
    EXPECT_EQ(Slice(t, t.plain[1][0]), (std::vector<std::uint32_t>{0, 1, 3, 0, 3, 2, 2, 3, 4}));
    EXPECT_EQ(t.plain[11][0].first, 1089u);
    EXPECT_EQ(t.plain[11][1].first, 1158u);

    const std::vector<std::uint32_t> threeTwo = Slice(t, t.plain[2][1]);
    EXPECT_EQ(t.plain[2][1].first, 51u);
    ASSERT_EQ(threeTwo.size(), 30u);
    // One plane of three segments has 15 indices and 7 vertices. Entry 15 therefore opens the
    // second plane, with the first plane's 0, 1, 3 moved up by 7.
    EXPECT_EQ(std::vector<std::uint32_t>(threeTwo.begin() + 15, threeTwo.begin() + 18),
              (std::vector<std::uint32_t>{7, 8, 10}));

    // The tuft follows all plain ranges, which end at 9 * 12^2 = 1296. Its six indices put the
    // first replicated range at 1302.
    EXPECT_EQ(t.tuft.first, 1296u);
    EXPECT_EQ(Slice(t, t.tuft), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(t.replicated[0].onePlane.first, 1302u);
    // Each replicated range repeats its plain shape 10,000 times: 3, 6, 9 and 18 indices per blade
    // for the four ranges in order.
    EXPECT_EQ(t.replicated[0].onePlane.count, 30000u);
    EXPECT_EQ(t.replicated[0].twoPlanes.first, 31302u);
    EXPECT_EQ(t.replicated[0].twoPlanes.count, 60000u);
    EXPECT_EQ(t.replicated[1].onePlane.first, 91302u);
    EXPECT_EQ(t.replicated[1].onePlane.count, 90000u);
    EXPECT_EQ(t.replicated[1].twoPlanes.first, 181302u);
    EXPECT_EQ(t.replicated[1].twoPlanes.count, 180000u);

    // The last copy of the two-plane two-segment shape is the shape moved by 9,999 blades of 10 vertices.
    const std::vector<std::uint32_t> shape = Slice(t, t.plain[1][1]);
    const GrassIndexRange last{t.replicated[1].twoPlanes.first + 9999 * 18, 18};
    const std::vector<std::uint32_t> copy = Slice(t, last);
    for (std::size_t i = 0; i < shape.size(); ++i) EXPECT_EQ(copy[i], shape[i] + 99990u) << i;
}

std::uint32_t Pack(std::int16_t low, std::int16_t high) {
    // The low half goes through 16 unsigned bits first; a negative value widened directly would
    // fill the upper half with ones and destroy the high part. Pack(16384, -8192) gives
    // 0xE0004000.
    return static_cast<std::uint16_t>(low) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16);
}

TEST(GrassAnchorWords, DirectionsAndNormalsDecode) {
    struct Direction {
        std::uint32_t packed;
        float x, y;
    };
    // The divisor is 32767, so -32768 would land just below -1. It has to be held at -1, the same
    // result as -32767.
    for (const Direction& c : {Direction{Pack(-32768, -32768), -1.0f, -1.0f}, Direction{Pack(32767, 0), 1.0f, 0.0f},
                               Direction{Pack(0, -32767), 0.0f, -1.0f},
                               Direction{Pack(16384, -8192), 16384.0f / 32767.0f, -8192.0f / 32767.0f}}) {
        const std::array<float, 2> d = UnpackGrassDirection(c.packed);
        EXPECT_EQ(d[0], c.x) << std::hex << c.packed;
        EXPECT_EQ(d[1], c.y) << std::hex << c.packed;
    }

    struct Normal {
        std::uint32_t packed;
        std::array<float, 3> expected;
    };
    // The lower half folds over: (0.75, 0.75) has z = -0.5 and moves to (0.25, 0.25, -0.5).
    const float u = 24575.0f / 32767.0f;
    // The amount by which the two coordinates together exceed one, about 0.5 here. Taking it off
    // each gives 0.25, and after dividing by the length the normal is about (0.408, 0.408,
    // -0.816).
    const float t = u + u - 1.0f;
    const float fu = u - t;
    const float z = 1.0f - u - u;
    const float length = std::sqrt(fu * fu + fu * fu + z * z);
    for (const Normal& c : {Normal{0, {0, 0, 1}}, Normal{Pack(32767, 0), {1, 0, 0}},
                            Normal{Pack(0, -32767), {0, -1, 0}},
                            Normal{Pack(24575, 24575), {fu / length, fu / length, z / length}}}) {
        const std::array<float, 3> n = UnpackGrassNormal(c.packed);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], c.expected[i], 1e-6f) << std::hex << c.packed << " " << i;
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-6f);
    }
}

TEST(PicaSurfacePassthroughScale, SumsSixTwoBitExponents) {
    struct Case {
        std::uint32_t code;
        std::uint32_t scale;
    };
    // The low twelve bits are six two-bit numbers whose sum is the power of two. 0x1E4 holds 0, 1,
    // 2, 3, 1 and 0 from the low end, so the scale is 2^7. 0xFFF gives 2^18 = 262144. Higher bits
    // are ignored, which the two codes with the upper bits set show.
    for (const Case& c : {Case{0, 1}, Case{0xFFF, 262144}, Case{0xFFFFF000u, 1}, Case{0xFFFFFFFFu, 262144},
                          Case{0x001, 2}, Case{0x003, 8}, Case{0x800, 4}, Case{0x555, 64}, Case{0x1E4, 1u << 7}}) {
        EXPECT_EQ(Renderer3ds::PicaSurfacePassthroughScale(c.code), c.scale) << std::hex << c.code;
    }
}

}  // namespace
}  // namespace Fast::Tavro
