/*
 * Tests how a plan's light binding is stored: three light-source slots, an optional world-to-view
 * matrix, and references to shared point-light and directional-light snapshots. Most cases
 * assemble the body by hand with raw Writer calls, wrap it in Input to get a reader past the
 * header, and compare the decoded binding or the re-encoded bytes. Building bytes by hand lets
 * invalid values reach the reader, which the checked writers would refuse. Snapshot references
 * depend on state kept in the Reader and Writer, so the plans of one stream have to go through the
 * same instance.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_scene_lights.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace TavroNativeGame::VisualReplay {
namespace {

using Fast::Renderer3ds::PicaNativeLightBinding;
using Fast::Renderer3ds::PicaSceneDirectionalLights;
using Fast::Renderer3ds::PicaScenePointLights;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<std::uint8_t> Header(char version) { return {'P', 'V', 'R', static_cast<std::uint8_t>(version)}; }

// A reader over a header of `version` followed by `body`, already past the header.
struct Input {
    // The body is appended before the reader is created, so the reader covers header and body
    // together, and the bytes stay a member so that they last as long as the reader. The header is
    // consumed here because its version decides which fields later reads expect.
    Input(char version, const std::vector<std::uint8_t>& body) : bytes(Header(version)) {
        bytes.insert(bytes.end(), body.begin(), body.end());
        reader = std::make_unique<Reader>(bytes);
        FeatureFlags flags;
        EXPECT_TRUE(reader->Header(flags));
    }
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<Reader> reader;
};

// One light-source slot in its stored form, valid by default. Each vector is given by a single
// float that is repeated for its three components.
struct RawSource {
    std::uint8_t kind = 1;
    float position = 1.0f;
    float colour = 0.5f;
    float secondary = 0.5f;
    float radius = 0.0f;
};

// Writes the 49 bytes of a slot without checks: 1 for the kind, 8 for the id, 36 for nine floats
// and 4 for the radius. The order has to match what ReadLightSources expects.
void WriteRawSource(Writer& w, const RawSource& s) {
    w.U8(s.kind);
    w.U64(0x1234);
    for (int i = 0; i < 3; ++i) w.Float(s.position);
    for (int i = 0; i < 3; ++i) w.Float(s.colour);
    for (int i = 0; i < 3; ++i) w.Float(s.secondary);
    w.Float(s.radius);
}

TEST(VisualReplayLightSources, SlotBoundaries) {
    struct Case {
        const char* name;
        RawSource source;
        bool accepted;
    };
    // Kind 1 accepts radius 0 while kind 2 needs more than 0. Colour components run from 0 to 1
    // inclusive, and 1.0000001f is the next float above 1. Negative zero passes because it does
    // not compare below zero.
    const Case cases[] = {
        {"kind 1 radius 0", {1, 1.0f, 0.5f, 0.5f, 0.0f}, true},
        {"kind 2 radius 0", {2, 1.0f, 0.5f, 0.5f, 0.0f}, false},
        {"kind 2 radius 3", {2, 1.0f, 0.5f, 0.5f, 3.0f}, true},
        {"kind 3", {3, 1.0f, 0.5f, 0.5f, 1.0f}, false},
        {"radius -0", {1, 1.0f, 0.5f, 0.5f, -0.0f}, true},
        {"radius -1", {1, 1.0f, 0.5f, 0.5f, -1.0f}, false},
        {"colour 1", {1, 1.0f, 1.0f, 0.5f, 0.0f}, true},
        {"colour 1.0000001", {1, 1.0f, 1.0000001f, 0.5f, 0.0f}, false},
        {"colour NaN", {1, 1.0f, kNaN, 0.5f, 0.0f}, false},
        {"secondary -0.1", {1, 1.0f, 0.5f, -0.1f, 0.0f}, false},
        {"position infinite", {1, kInf, 0.5f, 0.5f, 0.0f}, false},
        {"radius infinite", {1, 1.0f, 0.5f, 0.5f, kInf}, false},
    };
    for (const Case& c : cases) {
        Writer w;
        // The case goes in the middle slot between two valid ones, so a check that looked only at
        // the first or last slot would miss it.
        WriteRawSource(w, {});
        WriteRawSource(w, c.source);
        WriteRawSource(w, {});
        ASSERT_EQ(w.Output().size(), 3u * 49);
        Input input('K', w.Output());
        PicaNativeLightBinding binding;
        // Markers that differ from the valid slot 0 in the input (kind 1, radius 0). If the reader
        // stored slots as it went, a failure in slot 1 would already have overwritten the radius
        // of 9.
        binding.slots[0].kind = 2;
        binding.slots[0].radius = 9.0f;
        EXPECT_EQ(ReadLightSources(*input.reader, binding), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(binding.slots[1].kind, c.source.kind) << c.name;
            // What was read writes back to the same bytes.
            Writer back;
            ASSERT_TRUE(WriteLightSources(back, binding, nullptr)) << c.name;
            EXPECT_EQ(back.Output(), w.Output()) << c.name;
        } else {
            EXPECT_EQ(binding.slots[0].radius, 9.0f) << c.name;
            PicaNativeLightBinding refused;
            // The same values go in through the struct, so the writer is held to the limits the
            // reader has.
            refused.slots[1] = {c.source.kind, 0x1234, {c.source.position, c.source.position, c.source.position},
                                {c.source.colour, c.source.colour, c.source.colour},
                                {c.source.secondary, c.source.secondary, c.source.secondary}, c.source.radius};
            Writer out;
            std::string error;
            EXPECT_FALSE(WriteLightSources(out, refused, &error)) << c.name;
            EXPECT_EQ(error, "invalid native light source");
        }
    }
}

TEST(VisualReplayWorldToView, MatrixPresenceAndFiniteness) {
    PicaNativeLightBinding binding;
    binding.worldToView = Fast::Renderer3ds::PicaNativeLightMatrix{};
    (*binding.worldToView)[12] = -3.0f;
    Writer w;
    ASSERT_TRUE(WriteWorldToView(w, binding, nullptr));
    // One presence byte plus sixteen 4-byte floats.
    ASSERT_EQ(w.Output().size(), 65u);
    {
        Input input('K', w.Output());
        PicaNativeLightBinding back;
        ASSERT_TRUE(ReadWorldToView(*input.reader, back));
        ASSERT_TRUE(back.worldToView.has_value());
        EXPECT_EQ((*back.worldToView)[12], -3.0f);
    }
    {
        auto bytes = w.Output();
        const auto infinite = std::bit_cast<std::uint32_t>(kInf);
        // Overwrites element 5, which starts at byte 1 + 4 * 5 = 21, with the bits of infinity,
        // low byte first.
        for (int i = 0; i < 4; ++i) bytes[1 + 4 * 5 + i] = static_cast<std::uint8_t>(infinite >> (8 * i));
        Input input('K', bytes);
        PicaNativeLightBinding back;
        EXPECT_FALSE(ReadWorldToView(*input.reader, back));
        // The presence byte was 1, yet the matrix stays absent, so a refused read does not leave a
        // half-filled one.
        EXPECT_FALSE(back.worldToView.has_value());
        // Puts the same infinity in the same element of the struct to try the writer.
        binding.worldToView->at(5) = kInf;
        Writer refused;
        std::string error;
        EXPECT_FALSE(WriteWorldToView(refused, binding, &error));
        EXPECT_FALSE(error.empty());
    }
    // A presence byte of 0 is a complete record: the read succeeds and yields no matrix.
    Input absent('K', {0});
    PicaNativeLightBinding back;
    ASSERT_TRUE(ReadWorldToView(*absent.reader, back));
    EXPECT_FALSE(back.worldToView.has_value());
}

// One stored point light, valid by default. `packed` has the group in its low 31 bits and uses the
// top bit to mean that the light has no shadow.
struct RawPoint {
    std::uint64_t id = 7;
    std::uint32_t packed = 1;
    float colour = 0.5f;
    float radius = 2.0f;
};

// Takes 40 bytes: 8 for the id, 4 for the packed word, 24 for position and colour, 4 for the
// radius.
void WriteRawPoint(Writer& w, const RawPoint& p) {
    w.U64(p.id);
    w.U32(p.packed);
    for (int i = 0; i < 3; ++i) w.Float(1.0f);
    for (int i = 0; i < 3; ++i) w.Float(p.colour);
    w.Float(p.radius);
}

// A reference of 0 means no snapshot, 1 to n repeats one already read, and n + 1 announces a new
// one whose record follows. Here the reader has read none, so 1 is new and 2 is refused.
TEST(VisualReplayPointLights, SnapshotBoundaries) {
    struct Case {
        const char* name;
        std::uint32_t index;
        std::uint32_t count;
        RawPoint light;
        bool accepted;
    };
    // Counts from 1 to 32, groups from 0 to 3, nonzero ids, colours up to 1 and radii from 0 up
    // are accepted; the cases sit on or just past those edges.
    const Case cases[] = {
        {"count 1", 1, 1, {}, true},
        {"count 32", 1, 32, {}, true},
        {"count 0", 1, 0, {}, false},
        {"count 33", 1, 33, {}, false},
        {"group 3, no shadow", 1, 1, {7, 0x80000003u, 0.5f, 2.0f}, true},
        {"group 4", 1, 1, {7, 4, 0.5f, 2.0f}, false},
        {"id 0", 1, 1, {0, 1, 0.5f, 2.0f}, false},
        {"colour 1.0000001", 1, 1, {7, 1, 1.0000001f, 2.0f}, false},
        {"radius -0", 1, 1, {7, 1, 0.5f, -0.0f}, true},
        {"radius -1", 1, 1, {7, 1, 0.5f, -1.0f}, false},
        {"reference n + 2", 2, 1, {}, false},
        {"reference 4097", 4097, 1, {}, false},
    };
    for (const Case& c : cases) {
        Writer w;
        w.U32(c.index);
        w.Count(c.count);
        // As many lights follow as the count claims, so 33 is refused for the limit and not for
        // missing bytes.
        for (std::uint32_t i = 0; i < c.count; ++i) WriteRawPoint(w, c.light);
        Input input('K', w.Output());
        PicaNativeLightBinding binding;
        ASSERT_EQ(ReadPointLightReference(*input.reader, binding), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(binding.pointLights, nullptr) << c.name;
            // A failed snapshot must not join the reader's list, or the numbering of later
            // references would shift.
            EXPECT_TRUE(input.reader->point_lights.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(input.reader->AtEnd()) << c.name;
        ASSERT_NE(binding.pointLights, nullptr);
        EXPECT_EQ(binding.pointLights->count, c.count);
        // For 0x80000003 the mask leaves group 3, and the set top bit makes shadow false.
        EXPECT_EQ(binding.pointLights->lights[0].group, c.light.packed & 0x7FFFFFFFu) << c.name;
        EXPECT_EQ(binding.pointLights->lights[0].shadow, (c.light.packed & 0x80000000u) == 0) << c.name;
        Writer back;
        ASSERT_TRUE(WritePointLightReference(back, binding, nullptr)) << c.name;
        EXPECT_EQ(back.Output(), w.Output()) << c.name;
    }
}

// Writes three bindings through one writer: the first stores the snapshot, the second refers back
// to it, the third has no lights. Sharing is by pointer, so `second` has to be a copy that points
// to the same snapshot.
TEST(VisualReplayPointLights, ReferencesShareOneSnapshotAcrossPlans) {
    auto snapshot = std::make_shared<PicaScenePointLights>();
    snapshot->count = 2;
    snapshot->lights[0] = {11, {1, 2, 3}, {1, 1, 1}, 4.0f, 3, false};
    snapshot->lights[1] = {12, {0, 0, 0}, {0, 0, 0}, 0.0f, 0, true};
    PicaNativeLightBinding first;
    first.pointLights = snapshot;
    PicaNativeLightBinding second = first;
    PicaNativeLightBinding none;
    none.pointLights = std::make_shared<PicaScenePointLights>();  // no lights: written as no snapshot

    Writer w;
    ASSERT_TRUE(WritePointLightReference(w, first, nullptr));
    const std::size_t first_size = w.Output().size();
    // A 4-byte reference, a 4-byte count and two lights of 40 bytes, 88 in all.
    EXPECT_EQ(first_size, 4u + 4 + 2 * 40);
    ASSERT_TRUE(WritePointLightReference(w, second, nullptr));
    ASSERT_TRUE(WritePointLightReference(w, none, nullptr));
    // The other two bindings add a bare 4-byte reference each.
    EXPECT_EQ(w.Output().size(), first_size + 8);

    Input input('K', w.Output());
    PicaNativeLightBinding a, b, c;
    ASSERT_TRUE(ReadPointLightReference(*input.reader, a));
    ASSERT_TRUE(ReadPointLightReference(*input.reader, b));
    ASSERT_TRUE(ReadPointLightReference(*input.reader, c));
    EXPECT_TRUE(input.reader->AtEnd());
    ASSERT_NE(a.pointLights, nullptr);
    // The same pointer has to come back, so plans that shared a snapshot before saving still share
    // it after loading.
    EXPECT_EQ(a.pointLights.get(), b.pointLights.get());
    EXPECT_EQ(c.pointLights, nullptr);
    EXPECT_FALSE(a.pointLights->lights[0].shadow);
    EXPECT_EQ(a.pointLights->lights[0].group, 3u);

    auto too_many = std::make_shared<PicaScenePointLights>();
    too_many->count = 33;
    PicaNativeLightBinding refused;
    refused.pointLights = too_many;
    Writer out;
    std::string error;
    EXPECT_FALSE(WritePointLightReference(out, refused, &error));
    EXPECT_EQ(error, "invalid scene point-light snapshot");
}

TEST(VisualReplayDirectionalLights, OldVersionsKeepTheSnapshotDefaults) {
    // These versions end a light after its colour, at 32 bytes, and have nothing after the last
    // light. 'K' adds a sky byte to each light and a 32-byte tail to the snapshot.
    for (const char version : {'I', 'J'}) {
        Writer w;
        w.U32(1);
        w.Count(1);
        w.U64(5);
        for (int i = 0; i < 3; ++i) w.Float(0.25f);
        for (int i = 0; i < 3; ++i) w.Float(1.0f);
        Input input(version, w.Output());
        PicaNativeLightBinding binding;
        ASSERT_TRUE(ReadDirectionalLightReference(*input.reader, binding)) << version;
        // Nothing may be left or missing, so the reader must not look for the newer fields in an
        // older stream.
        EXPECT_TRUE(input.reader->AtEnd());
        const auto& s = *binding.directionalLights;
        EXPECT_FALSE(s.lights[0].sky);
        // Fields the stream lacks keep the defaults of the snapshot type. Changing those defaults
        // would change how older files load.
        EXPECT_EQ(s.up, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
        EXPECT_EQ(s.epoch, 0u);
        EXPECT_EQ(s.caster, 0u);
        EXPECT_EQ(s.strength, 1.0f);
    }
}

// Accepts one or two lights, a sky byte of 0 or 1 and a strength from 0 to 1, where negative zero
// counts as 0 and NaN fails.
TEST(VisualReplayDirectionalLights, SnapshotBoundaries) {
    struct Case {
        const char* name;
        std::uint32_t count;
        std::uint8_t sky;
        float strength;
        bool accepted;
    };
    const Case cases[] = {
        {"two lights", 2, 1, 1.0f, true},   {"count 3", 3, 0, 1.0f, false}, {"count 0", 0, 0, 1.0f, false},
        {"strength 1.5", 1, 0, 1.5f, false}, {"strength -0", 1, 0, -0.0f, true}, {"sky 2", 1, 2, 1.0f, false},
        {"strength NaN", 1, 0, kNaN, false},
    };
    for (const Case& c : cases) {
        Writer w;
        w.U32(1);
        w.Count(c.count);
        // The lights are written to match the claimed count, so three fail on the limit and not
        // for want of bytes. Ids start at 9 and differ between lights.
        for (std::uint32_t i = 0; i < c.count; ++i) {
            w.U64(9 + i);
            for (int k = 0; k < 3; ++k) w.Float(-1.0f);
            for (int k = 0; k < 3; ++k) w.Float(0.0f);
            w.U8(c.sky);
        }
        // The tail that follows the last light: three floats, two 64-bit values and the strength,
        // 12 + 8 + 8 + 4 = 32 bytes.
        for (int k = 0; k < 3; ++k) w.Float(0.5f);
        w.U64(77);
        w.U64(9);
        w.Float(c.strength);
        Input input('K', w.Output());
        PicaNativeLightBinding binding;
        ASSERT_EQ(ReadDirectionalLightReference(*input.reader, binding), c.accepted) << c.name;
        // A refused body has no snapshot to write back.
        if (!c.accepted) continue;
        EXPECT_TRUE(input.reader->AtEnd()) << c.name;
        Writer back;
        ASSERT_TRUE(WriteDirectionalLightReference(back, binding, nullptr)) << c.name;
        EXPECT_EQ(back.Output(), w.Output()) << c.name;
    }
    auto three = std::make_shared<PicaSceneDirectionalLights>();
    // Only the count is set; the writer has to refuse it before it walks lights beyond the limit
    // of two.
    three->count = 3;
    PicaNativeLightBinding refused;
    refused.directionalLights = three;
    Writer out;
    std::string error;
    EXPECT_FALSE(WriteDirectionalLightReference(out, refused, &error));
    EXPECT_EQ(error, "invalid scene directional-light snapshot");
}

}  // namespace
}  // namespace TavroNativeGame::VisualReplay
