/*
 * Checks the parser that turns a CMB model into shadow triangles, using fixture models as they are
 * or with single values overwritten. A structural fault in a model gives no result at all, while a
 * visible skinned set only clears the complete flag. The tests that patch bytes start from
 * one_triangle.cmb, which the first test shows to be accepted, so a refusal comes from the patch;
 * Word finds the place to change and PutWord changes whole words.
 */
#include "tavro_native/scene/native_room_shadow_cmb.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace TavroNativeGame {
namespace {

// Models written by tests/fixtures/room_shells/make_room_fixtures.py.
std::vector<std::uint8_t> ShadowCmbFixture(const std::string& name) {
    std::ifstream file(std::string(TAVRO_ROOM_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// memcpy takes any alignment but keeps the host's byte order, so the little-endian fixtures need a
// little-endian host. The caller keeps at + 4 within the bytes.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// Offset of the first vertex's x in a fixture with array positions (the "vatr" chunk's data).
std::size_t FirstPosition(const std::vector<std::uint8_t>& bytes) {
    // The word at 56 is the chunk's offset in the file, and the word 16 bytes into the chunk
    // counts from the chunk's own start, so the two are added.
    const std::uint32_t vatr = Word(bytes, 56);
    return vatr + Word(bytes, vatr + 16);
}

using Vertex = std::array<float, 3>;

TEST(ParseNativeRoomShadowCmb, ReadsOneBoneOneMeshOneTriangle) {
    const auto parsed = ParseNativeRoomShadowCmb(ShadowCmbFixture("one_triangle.cmb"));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->complete);
    ASSERT_EQ(parsed->triangles.size(), 1u);
    const auto& t = parsed->triangles[0];
    EXPECT_EQ(t.vertices[0], (Vertex{1, 2, 3}));
    EXPECT_EQ(t.vertices[1], (Vertex{4, 5, 6}));
    EXPECT_EQ(t.vertices[2], (Vertex{7, 8, 9}));
    EXPECT_TRUE(t.materialFlag);
    EXPECT_FALSE(t.excluded);
    EXPECT_TRUE(t.caster);
}

TEST(ParseNativeRoomShadowCmb, AppliesTheBoneChainAsTranslateRotateZyxScale) {
    const double expected[3][3] = {
#include "../../fixtures/room_shells/expected.inc"
    };
    const auto parsed = ParseNativeRoomShadowCmb(ShadowCmbFixture("bone_chain.cmb"));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->triangles.size(), 1u);
    for (int v = 0; v < 3; ++v) {
        for (int c = 0; c < 3; ++c) {
            // The tolerance grows with the value, 1e-4 near 0 and about 0.1 at 1000, because float
            // error grows with it too.
            EXPECT_NEAR(parsed->triangles[0].vertices[v][c], expected[v][c], 1e-4 * (1 + std::fabs(expected[v][c])))
                << "vertex " << v << " component " << c;
        }
    }
}

TEST(ParseNativeRoomShadowCmb, SkinnedVisibleSetsClearCompletenessAndInvisibleOnesDoNot) {
    const auto visible = ParseNativeRoomShadowCmb(ShadowCmbFixture("skinned_visible.cmb"));
    ASSERT_TRUE(visible);
    // The parse still succeeds with one triangle, so a caller has to look at complete to know that
    // the model is not wholly covered.
    EXPECT_FALSE(visible->complete);
    EXPECT_EQ(visible->triangles.size(), 1u);
    const auto invisible = ParseNativeRoomShadowCmb(ShadowCmbFixture("skinned_invisible.cmb"));
    ASSERT_TRUE(invisible);
    EXPECT_TRUE(invisible->complete);
    EXPECT_EQ(invisible->triangles.size(), 1u);
}

TEST(ParseNativeRoomShadowCmb, RefusesStructuralFaults) {
    for (const char* name : {"self_parent.cmb", "parent_past_end.cmb", "index_count_4.cmb", "scalar_type_1407.cmb",
                             "scalar_type_1407_constant.cmb", "triangles_500001.cmb"}) {
        EXPECT_FALSE(ParseNativeRoomShadowCmb(ShadowCmbFixture(name))) << name;
    }
}

TEST(ParseNativeRoomShadowCmb, AcceptsExactlyTheTriangleLimit) {
    const auto parsed = ParseNativeRoomShadowCmb(ShadowCmbFixture("triangles_500000.cmb"));
    ASSERT_TRUE(parsed);
    // With the refusal of triangles_500001.cmb above, this pins the limit from both sides.
    EXPECT_EQ(parsed->triangles.size(), kNativeRoomShadowMaxTriangles);
}

TEST(ParseNativeRoomShadowCmb, ChecksTheDeclaredSizeAgainstItsRangeAndTheSpan) {
    std::vector<std::uint8_t> bytes = ShadowCmbFixture("one_triangle.cmb");
    const std::uint32_t size = Word(bytes, 4);
    ASSERT_EQ(size, bytes.size());
    ASSERT_TRUE(ParseNativeRoomShadowCmb(bytes));
    struct Case {
        std::uint32_t declared;
        bool accepted;
    };
    // 68 is the smallest size allowed; the chunks of this model need more, so 68 reads out of bounds.
    for (const Case c : {Case{67, false}, Case{68, false}, Case{size + 1, false}, Case{size, true}}) {
        PutWord(bytes, 4, c.declared);
        EXPECT_EQ(ParseNativeRoomShadowCmb(bytes).has_value(), c.accepted) << c.declared;
    }
    // Declared beyond the span although every chunk read lies inside it.
    bytes.resize(bytes.size() + 16);
    // The span is now size + 16 bytes: a declared size + 17 is one over, and size + 16 fits
    // exactly, padding included.
    PutWord(bytes, 4, size + 17);
    EXPECT_FALSE(ParseNativeRoomShadowCmb(bytes));
    PutWord(bytes, 4, size + 16);
    EXPECT_TRUE(ParseNativeRoomShadowCmb(bytes));
}

TEST(ParseNativeRoomShadowCmb, AcceptsCoordinatesUpToOneHundredMillion) {
    std::vector<std::uint8_t> bytes = ShadowCmbFixture("one_triangle.cmb");
    const std::size_t x = FirstPosition(bytes);
    PutWord(bytes, x, std::bit_cast<std::uint32_t>(1e8f));
    auto parsed = ParseNativeRoomShadowCmb(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->triangles[0].vertices[0][0], 1e8f);
    // Floats near 1e8 are 8 apart, so the next one is 100000008 and the limit is tested at its
    // very edge.
    PutWord(bytes, x, std::bit_cast<std::uint32_t>(std::nextafter(1e8f, std::numeric_limits<float>::infinity())));
    EXPECT_FALSE(ParseNativeRoomShadowCmb(bytes));
    // NaN compares false with any number, so a check written only as "greater than the limit"
    // would let it through.
    PutWord(bytes, x, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(ParseNativeRoomShadowCmb(bytes));
}

TEST(ParseNativeRoomShadowCmb, ScalesArrayPositionsButNotConstantOnes) {
    const auto constant = ParseNativeRoomShadowCmb(ShadowCmbFixture("constant_positions.cmb"));
    ASSERT_TRUE(constant);
    ASSERT_EQ(constant->triangles.size(), 1u);
    // All three corners share the one constant position, and the triangle is kept although it has
    // no area.
    for (const Vertex& v : constant->triangles[0].vertices) EXPECT_EQ(v, (Vertex{5, 6, 7}));

    const auto floats = ParseNativeRoomShadowCmb(ShadowCmbFixture("scaled_floats.cmb"));
    ASSERT_TRUE(floats);
    EXPECT_EQ(floats->triangles[0].vertices[2], (Vertex{14, 16, 18}));

    const auto bytes = ParseNativeRoomShadowCmb(ShadowCmbFixture("scaled_bytes.cmb"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->triangles[0].vertices[0], (Vertex{-1, 2, 3}));
    EXPECT_EQ(bytes->triangles[0].vertices[2], (Vertex{7, 8, -64}));
}

TEST(ParseNativeRoomShadowCmb, RefusesIndicesPastThePositionData) {
    std::vector<std::uint8_t> bytes = ShadowCmbFixture("one_triangle.cmb");
    // The index buffer is the last chunk; its third index is the last u16 written.
    const std::uint32_t indices = Word(bytes, 60);
    // Indices are u16 with the low byte first, so the third lies at bytes 4 and 5; valid ones here
    // are 0 to 2.
    bytes[indices + 4] = 3;  // one past the three vertices
    EXPECT_FALSE(ParseNativeRoomShadowCmb(bytes));
    bytes[indices + 4] = 0xFF;
    bytes[indices + 5] = 0xFF;
    EXPECT_FALSE(ParseNativeRoomShadowCmb(bytes));
}

TEST(ParseNativeRoomShadowCmb, ChunkOffsetsNearTheTopOfTheRangeDoNotWrap) {
    // 0xFFFFFFFE plus 4 is 2 in 32 bits, which a bounds check in that width would accept. A fresh
    // copy per pass keeps one offset broken at a time.
    for (const std::size_t field : {36u, 40u, 48u, 56u, 60u}) {
        std::vector<std::uint8_t> bytes = ShadowCmbFixture("one_triangle.cmb");
        PutWord(bytes, field, 0xFFFFFFFEu);
        EXPECT_FALSE(ParseNativeRoomShadowCmb(bytes)) << field;
    }
    std::vector<std::uint8_t> bytes = ShadowCmbFixture("one_triangle.cmb");
    // 0x80000000 × 2 cut to 32 bits is 0, which would look like an empty index buffer.
    PutWord(bytes, 32, 0x80000000u);  // index units × 2 would wrap in 32 bits
    EXPECT_FALSE(ParseNativeRoomShadowCmb(bytes));
}

}  // namespace
}  // namespace TavroNativeGame
