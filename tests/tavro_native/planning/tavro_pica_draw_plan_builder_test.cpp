// The draw plan builder: vertex re-layout, default attributes, index data, textures, the geometry
// contract, the three entry points and every refusal.

#include "tavro_native/planning/tavro_pica_draw_plan_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "plan_test_draws.h"
#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"
#include "tavro_native/planning/tavro_pica_draw_plan_geometry.h"
#include "tavro_native/planning/tavro_pica_draw_plan_textures.h"

namespace {

using namespace TavroNativeGame;
using namespace plan_test;

constexpr auto kVertex = TavroPicaResourceKind::VertexLoader;

// Runs the consuming build on its own copy of the submission, so a caller can keep reading the
// original's snapshots afterwards or change a field and build again. A failed build is reported
// with its message but does not stop the test, and the plan is still returned.
TavroPicaVulkanDrawPlan Build(TavroPicaDrawSubmission submission, TavroPicaVulkanShaderSourceCache* cache = nullptr) {
    TavroPicaVulkanDrawPlan plan;
    std::string error;
    EXPECT_TRUE(BuildTavroPicaVulkanDrawPlanAndConsumeResources(submission, plan, &error, cache)) << error;
    ExpectPlanInvariants(plan);
    return plan;
}

// Expected bytes for float records, four per value, in the byte order of the machine running the
// test.
std::vector<std::uint8_t> FloatBytes(std::initializer_list<float> values) {
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

// Shortens the expected values in the checks below. Formats as used here: 0 signed byte, 1
// unsigned byte, 2 short, 3 float. The offset is in bytes within one vertex of the binding.
TavroPicaVulkanVertexAttribute Attribute(std::uint8_t location, std::uint8_t binding, std::uint8_t format,
                                         std::uint8_t count, std::uint16_t offset) {
    return {location, binding, format, count, offset};
}

// With no loader and no fixed attribute, the default binding is the only one and holds a single
// 16-byte record, (0, 0, 0, 1).
TEST(TavroPicaDrawPlanBuilder, DrawWithoutInputsGetsOnlyTheDefaultBinding) {
    auto submission = EmptyDraw();
    submission.first_vertex_index = 9;
    const auto plan = Build(submission);
    ASSERT_EQ(plan.vertex_bindings.size(), 1u);
    const auto& binding = plan.vertex_bindings[0];
    EXPECT_EQ(binding.stride, 16);
    EXPECT_EQ(binding.bytes, FloatBytes({0, 0, 0, 1}));
    EXPECT_EQ(binding.content_version, TavroPicaContentHash(binding.bytes));
    // Every location reads that same record as four floats at offset 0, so a shader input that
    // nothing feeds still has a defined value.
    for (const auto& attribute : plan.attributes) {
        EXPECT_EQ(attribute, Attribute(attribute.location, 0, 3, 4, 0));
    }
    EXPECT_EQ(plan.base_vertex, 0);  // whatever the first vertex of a non-indexed draw
    EXPECT_FALSE(plan.indexed);
    EXPECT_TRUE(plan.IndexBytes().empty());
    EXPECT_EQ(plan.submission_id, 1u);
    EXPECT_EQ(plan.vertex_count, 3u);
    EXPECT_EQ(plan.identity, BuildTavroPicaCanonicalDrawIdentity(submission.packet, submission.draw_state));
}

// The last argument of SetAttribute is a shader location, and the plan's attributes are indexed by
// location, not by the attribute number listed in the loader. Attribute 1 therefore shows up at
// index 4, and attribute 2 at index 7.
TEST(TavroPicaDrawPlanBuilder, LoadersAreReLaidWithFormatAlignment) {
    auto submission = EmptyDraw();
    SetAttribute(submission, 0, 1, 3, 0);  // unsigned bytes x 3 at 0
    SetAttribute(submission, 1, 2, 2, 4);  // shorts x 2: offset 3 rounds up to 4
    SetAttribute(submission, 2, 3, 1, 7);  // float after padding 13 (8 bytes) from offset 8 ... below
    SetAttribute(submission, 3, 0, 1, 9);  // signed byte
    // 0: 3 bytes; 1 at 4, ends 8; 3 at 8, ends 9; padding 12 rounds 9 to 12 and adds 4; 2 at 16.
    SetLoader(submission, 0, 20, {0, 1, 3, 12, 2}, 5);
    const auto plan = Build(submission);
    ASSERT_EQ(plan.vertex_bindings.size(), 2u);
    EXPECT_EQ(plan.attributes[0], Attribute(0, 0, 1, 3, 0));
    EXPECT_EQ(plan.attributes[4], Attribute(4, 0, 2, 2, 4));
    EXPECT_EQ(plan.attributes[9], Attribute(9, 0, 0, 1, 8));
    EXPECT_EQ(plan.attributes[7], Attribute(7, 0, 3, 1, 16));
    EXPECT_EQ(plan.attributes[1], Attribute(1, 1, 3, 4, 0));  // unfed: the default record
    const auto& loader = plan.vertex_bindings[0];
    EXPECT_EQ(loader.stride, 20);
    EXPECT_EQ(loader.input_rate, 0);
    EXPECT_EQ(loader.content_version, 5u);
    EXPECT_EQ(loader.source_physical_address, submission.resources[0].physical_address);
    // Three vertices of 20 bytes each.
    EXPECT_EQ(loader.Bytes().size(), 60u);
}

// Padding first rounds the offset up to 4 and then adds its own size. Attribute 0 ends at 4 and
// attribute 1 takes one byte there, ending at 5. Component 13 rounds 5 to 8 and adds 8, giving 16.
// The last byte ends at 17, exactly the stride, so the layout is accepted.
TEST(TavroPicaDrawPlanBuilder, PaddingThirteenAfterFiveGivesSixteen) {
    auto submission = EmptyDraw();
    SetAttribute(submission, 0, 1, 4, 0);
    SetAttribute(submission, 1, 0, 1, 1);
    SetAttribute(submission, 2, 1, 1, 2);
    SetLoader(submission, 0, 17, {0, 1, 13, 2});
    const auto plan = Build(submission);
    EXPECT_EQ(plan.attributes[1].byte_offset, 4);
    EXPECT_EQ(plan.attributes[2].byte_offset, 16);
}

// Loader numbers and binding numbers are not the same thing. Loader 0 holds nothing but padding
// and is skipped, so loader 1 moves up to binding 0 and the default record takes binding 1. Code
// that maps a binding back to its loader must not assume equal indices.
TEST(TavroPicaDrawPlanBuilder, PaddingOnlyLoaderTakesNoBinding) {
    auto submission = EmptyDraw();
    SetAttribute(submission, 0, 3, 3, 0);
    SetLoader(submission, 0, 20, {12, 15});  // 4, then 16 more
    SetLoader(submission, 1, 12, {0});
    const auto plan = Build(submission);
    ASSERT_EQ(plan.vertex_bindings.size(), 2u);
    EXPECT_EQ(plan.vertex_bindings[0].source_physical_address, submission.resources[1].physical_address);
    EXPECT_EQ(plan.attributes[0], Attribute(0, 0, 3, 3, 0));
}

// Both loaders feed location 2. Loader 1 comes later and wins: its padding covers bytes 0 to 3, so
// the four unsigned bytes start at 4. Loader 0 keeps its binding although no attribute reads it,
// which makes three bindings with the default one.
TEST(TavroPicaDrawPlanBuilder, LaterLoaderWinsASharedLocation) {
    auto submission = EmptyDraw();
    SetAttribute(submission, 0, 3, 3, 2);
    SetAttribute(submission, 1, 1, 4, 2);
    SetLoader(submission, 0, 12, {0});
    SetLoader(submission, 1, 8, {12, 1});
    const auto plan = Build(submission);
    EXPECT_EQ(plan.vertex_bindings.size(), 3u);
    EXPECT_EQ(plan.attributes[2], Attribute(2, 1, 1, 4, 4));
}

// Twelve loaders with one attribute each fill bindings 0 to 11, and the default binding follows at
// 12, for thirteen in all. Location 12 is the first unfed one and so points there.
TEST(TavroPicaDrawPlanBuilder, TwelveLoadersPutTheDefaultBindingAtTwelve) {
    auto submission = EmptyDraw();
    for (std::uint8_t j = 0; j < 12; ++j) {
        SetAttribute(submission, j, 3, 2, j);
        // Shared and owned vertex bytes alternate, and each snapshot has a non-zero version, which
        // the geometry contract needs to count as available.
        SetLoader(submission, j, 8, {j}, 100 + j, j % 2 == 0);
    }
    const auto plan = Build(submission);
    ASSERT_EQ(plan.vertex_bindings.size(), 13u);
    for (std::uint8_t j = 0; j < 12; ++j) EXPECT_EQ(plan.attributes[j], Attribute(j, j, 3, 2, 0));
    EXPECT_EQ(plan.attributes[12].binding, 12);
    EXPECT_TRUE(plan.geometry_identity_available);
}

// Fixed attributes append 16-byte records after the (0, 0, 0, 1) record. Location 5 gets offset 16
// and location 6 gets offset 32. The fixed value for location 0 is dropped because a loader
// already feeds it, so no gap is left where it would have been.
TEST(TavroPicaDrawPlanBuilder, FixedAttributesFillTheDefaultBuffer) {
    auto submission = EmptyDraw();
    SetAttribute(submission, 0, 3, 3, 0);
    SetAttribute(submission, 1, 3, 4, 5, true);  // fixed, location 5
    SetAttribute(submission, 2, 3, 4, 0, true);  // fixed, but a loader feeds location 0
    SetAttribute(submission, 3, 3, 4, 6, true);
    submission.packet.default_attributes[1] = {1, 2, 3, 4};
    submission.packet.default_attributes[2] = {9, 9, 9, 9};
    submission.packet.default_attributes[3] = {5, 6, 7, 8};
    SetLoader(submission, 0, 12, {0});
    const auto plan = Build(submission);
    ASSERT_EQ(plan.vertex_bindings.size(), 2u);
    const auto& defaults = plan.vertex_bindings[1];
    EXPECT_EQ(defaults.bytes, FloatBytes({0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The stride spans the whole buffer: three records of 16 bytes. Attributes tell the records
    // apart by offset.
    EXPECT_EQ(defaults.stride, 48);
    EXPECT_EQ(plan.attributes[5], Attribute(5, 1, 3, 4, 16));
    EXPECT_EQ(plan.attributes[6], Attribute(6, 1, 3, 4, 32));
    EXPECT_EQ(plan.attributes[0], Attribute(0, 0, 3, 3, 0));
    EXPECT_EQ(defaults.content_version, TavroPicaContentHash(defaults.bytes));
}

// An indexed draw negates its first vertex, so 7 becomes a base vertex of -7, whereas a
// non-indexed draw keeps 0. Three 16-bit indices make the six bytes. The loop covers owned and
// shared storage, and IndexBytes must return the same contents for both.
TEST(TavroPicaDrawPlanBuilder, IndexedDrawTakesIndexBytesAndNegativeBaseVertex) {
    for (const bool shared : {false, true}) {
        auto submission = EmptyDraw();
        submission.draw_state.indexed = true;
        submission.draw_state.indices_are_16_bit = true;
        submission.first_vertex_index = 7;
        AddSnapshot(submission, TavroPicaResourceKind::IndexBuffer, 0, Pattern(6, 1), shared, 33);
        const auto index_bytes = Pattern(6, 1);
        const auto plan = Build(submission);
        EXPECT_EQ(plan.base_vertex, -7);
        EXPECT_TRUE(plan.indices_are_16_bit);
        EXPECT_EQ(std::vector<std::uint8_t>(plan.IndexBytes().begin(), plan.IndexBytes().end()), index_bytes);
        EXPECT_EQ(plan.shared_index_bytes != nullptr, shared);
        EXPECT_EQ(plan.index_content_version, 33u);
        EXPECT_EQ(plan.index_physical_address, submission.resources[0].physical_address);
        EXPECT_TRUE(plan.geometry_identity_available);
    }
}

// Both entry points must describe the same draw; they differ in what happens to the submission.
// The copying build has to run first, since the consuming one leaves nothing for a second build to
// read. Snapshots are added in the order index, vertex, texture, which the resource indices below
// rely on.
TEST(TavroPicaDrawPlanBuilder, ConsumingBuildEmptiesTheSnapshotsAndTheCopyingOneDoesNot) {
    auto submission = EmptyDraw();
    submission.draw_state.indexed = true;
    AddSnapshot(submission, TavroPicaResourceKind::IndexBuffer, 0, Pattern(3, 1), false, 1);
    SetAttribute(submission, 0, 3, 3, 0);
    SetLoader(submission, 0, 12, {0}, 2, true);
    SetTexture(submission, 1, 256);
    submission.resources.back().copy_references.push_back({4, 1, 0x18100000u, 256});
    // Holds its own reference, because the consuming build sets the snapshot's pointer to null and
    // the comparison afterwards still needs it. Both plans must point at this same storage, not at
    // a duplicate of the bytes.
    const auto shared = submission.resources[1].shared_bytes;

    TavroPicaVulkanDrawPlan copied;
    ASSERT_TRUE(BuildTavroPicaVulkanDrawPlan(submission, copied, nullptr, nullptr));
    ExpectPlanInvariants(copied);
    EXPECT_EQ(submission.resources[0].bytes.size(), 3u);
    EXPECT_EQ(copied.index_bytes, submission.resources[0].bytes);
    EXPECT_EQ(copied.vertex_bindings[0].shared_bytes, shared);
    EXPECT_EQ(submission.resources[2].copy_references.size(), 1u);
    EXPECT_EQ(copied.texture_bindings[0].copy_references.size(), 1u);
    // The copy reference means the texture's contents are not fully known from its bytes, so
    // neither a hash nor an identity may be set.
    EXPECT_FALSE(copied.texture_bindings[0].content_hash);
    EXPECT_FALSE(copied.texture_bindings[0].content_identity);

    TavroPicaVulkanDrawPlan consumed;
    ASSERT_TRUE(BuildTavroPicaVulkanDrawPlanAndConsumeResources(submission, consumed, nullptr, nullptr));
    ExpectPlanInvariants(consumed);
    // Everything a snapshot owned is gone, including the shared pointer and the copy references,
    // so a submission cannot be built twice this way.
    for (const auto& snapshot : submission.resources) {
        EXPECT_TRUE(snapshot.bytes.empty());
        EXPECT_EQ(snapshot.shared_bytes, nullptr);
        EXPECT_TRUE(snapshot.copy_references.empty());
    }
    EXPECT_EQ(consumed.index_bytes, copied.index_bytes);
    EXPECT_EQ(consumed.vertex_bindings[0].shared_bytes, shared);
    EXPECT_EQ(consumed.texture_bindings[0].bytes, copied.texture_bindings[0].bytes);
    EXPECT_EQ(consumed.geometry_identity, copied.geometry_identity);
    EXPECT_EQ(consumed.geometry_content_version, copied.geometry_content_version);
}

// A pipeline plan needs the vertex layout and the shader source but no contents. Missing snapshots
// are therefore not an error here, while the full build refuses such a draw.
TEST(TavroPicaDrawPlanBuilder, PipelinePlanCarriesLayoutWithoutBytes) {
    auto submission = EmptyDraw();
    submission.draw_state.indexed = true;
    submission.first_vertex_index = 4;  // no index snapshot: a pipeline plan reads none
    SetAttribute(submission, 0, 3, 3, 0);
    SetLoader(submission, 0, 12, {0}, 2);
    // SetLoader also adds a vertex snapshot. Clearing the list keeps the loader's layout in the
    // draw state and removes its bytes, which is why the binding has a stride but no address or
    // version.
    submission.resources.clear();
    // This texture does have a snapshot, and the plan must still come back without texture
    // bindings.
    SetTexture(submission, 0, 256);
    TavroPicaVulkanDrawPlan plan;
    std::string error;
    ASSERT_TRUE(BuildTavroPicaVulkanPipelinePlan(submission, plan, &error, nullptr)) << error;
    EXPECT_EQ(plan.base_vertex, -4);
    ASSERT_EQ(plan.vertex_bindings.size(), 2u);
    const auto& loader = plan.vertex_bindings[0];
    EXPECT_EQ(loader.stride, 12);
    EXPECT_TRUE(loader.Bytes().empty());
    EXPECT_EQ(loader.source_physical_address, 0u);
    EXPECT_FALSE(loader.content_version);
    // The default record is generated by the builder and not read from a snapshot, so it is the
    // one binding that has bytes.
    EXPECT_EQ(plan.vertex_bindings[1].bytes, FloatBytes({0, 0, 0, 1}));
    EXPECT_EQ(plan.attributes.size(), 16u);
    EXPECT_TRUE(plan.texture_bindings.empty());
    EXPECT_EQ(plan.geometry_identity, 0u);
    EXPECT_FALSE(plan.FragmentSource().empty());
}

// The identity covers the layout and the content version covers the data, so the two must move
// independently. Going from version 10 to 11 changes only the content version; going from stride
// 12 to 16 changes only the identity. Mixing one into the other would make an unchanged layout
// look new whenever its vertices change.
TEST(TavroPicaDrawPlanBuilder, GeometryContractSeparatesLayoutFromContents) {
    const auto make = [](std::uint64_t vertex_version, std::uint8_t stride) {
        auto submission = EmptyDraw();
        SetAttribute(submission, 0, 3, 3, 0);
        SetLoader(submission, 0, stride, {0}, vertex_version);
        return Build(submission);
    };
    const auto first = make(10, 12);
    const auto next_frame = make(11, 12);
    EXPECT_EQ(first.geometry_identity, next_frame.geometry_identity);
    EXPECT_NE(first.geometry_content_version, next_frame.geometry_content_version);
    const auto wider = make(10, 16);
    EXPECT_NE(first.geometry_identity, wider.geometry_identity);
    EXPECT_EQ(first.geometry_content_version, wider.geometry_content_version);

    // The identity stays while the default-attribute buffer's version moves with its values.
    auto submission = EmptyDraw();
    // A fixed attribute at location 3 puts its values in the generated default buffer, which has
    // no snapshot version. Its content hash stands in, so the edit below must change the content
    // version.
    SetAttribute(submission, 0, 3, 4, 3, true);
    const auto red = Build(submission);
    submission.packet.default_attributes[0] = {1, 0, 0, 1};
    const auto lit = Build(submission);
    EXPECT_EQ(red.geometry_identity, lit.geometry_identity);
    EXPECT_NE(red.geometry_content_version, lit.geometry_content_version);

    // A snapshot without a version makes the contract incomplete; the values are still set.
    auto unversioned = EmptyDraw();
    SetAttribute(unversioned, 0, 3, 3, 0);
    // Version 0 counts as no version.
    SetLoader(unversioned, 0, 12, {0}, 0);
    const auto incomplete = Build(unversioned);
    EXPECT_FALSE(incomplete.geometry_identity_available);
    // Finalizing a copy again must still report the contract as incomplete and arrive at the same
    // identity, so the result does not depend on the values left by the first pass.
    TavroPicaVulkanDrawPlan resealed = incomplete;
    EXPECT_FALSE(FinalizeGeometryContract(resealed));
    EXPECT_EQ(resealed.geometry_identity, incomplete.geometry_identity);
}

// Fixed identities for two layouts, each reached after draws that differ before the layout in the
// hash (binding stride, vertex count), so no draw's identity leans on the one before it.
TEST(TavroPicaDrawPlanBuilder, GeometryIdentitiesOfFixedLayoutsAreStable) {
    struct Case {
        const char* name;
        std::uint8_t stride;
        std::uint32_t vertex_count;
        bool second_attribute;
        std::uint64_t identity;
    };
    // Each row changes one property from an earlier row, and the last repeats the first and must
    // give the same value. These constants change if the hashed fields, their order or the hash
    // itself change.
    const Case cases[] = {
        {"one attribute", 12, 3, false, 0xAECCDC75BFEEC7C9ull},
        {"wider stride", 16, 3, false, 0x8F253A2BB03857E9ull},
        {"more vertices", 12, 5, false, 0x889D1845EA8B7837ull},
        {"two attributes", 16, 3, true, 0x0AC70F7F3F18712Cull},
        {"one attribute again", 12, 3, false, 0xAECCDC75BFEEC7C9ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto submission = EmptyDraw();
        submission.draw_state.vertex_count = c.vertex_count;
        SetAttribute(submission, 0, 3, 3, 0);
        if (c.second_attribute) SetAttribute(submission, 1, 1, 4, 2);
        // The second attribute adds four unsigned bytes after the 12 bytes of floats, filling the
        // stride of 16. That row differs from the wider stride row by its attribute alone.
        const std::vector<std::uint8_t> components =
            c.second_attribute ? std::vector<std::uint8_t>{0, 1} : std::vector<std::uint8_t>{0};
        SetLoader(submission, 0, c.stride, components, 9);
        EXPECT_EQ(Build(submission).geometry_identity, c.identity);
    }
}

// The hash covers the payload or is taken as delivered, while the identity covers the base level
// only. Unit 0 holds 256 bytes, exactly one 8 x 8 level at four bytes a pixel, so both values
// agree. Unit 2 has a 16 x 16 base level of 1024 bytes followed by 256 more, so its identity must
// be computed over the first 1024.
TEST(TavroPicaDrawPlanBuilder, TextureBindingsTakeReplacementsAndIdentities) {
    auto submission = EmptyDraw();
    SetTexture(submission, 0, 256);        // exactly the base level
    SetTexture(submission, 2, 1024 + 256);  // a 16 x 16 replacement and its next level
    auto& replaced = submission.resources.back();
    replaced.replacement_width = 16;
    replaced.replacement_height = 16;
    replaced.replacement_filter_linear = true;
    replaced.content_hash = 77;  // delivered by the snapshot cache: kept
    const auto base_bytes = Pattern(256, 0);
    const auto plan = Build(submission);
    // Unit 1 is off, so bindings are packed and the slot field, not the position in the list, says
    // which unit is meant.
    ASSERT_EQ(plan.texture_bindings.size(), 2u);
    const auto& unit0 = plan.texture_bindings[0];
    EXPECT_EQ(unit0.slot, 0);
    EXPECT_EQ(unit0.content_hash, TavroPicaContentHash(base_bytes));
    EXPECT_EQ(unit0.content_identity, unit0.content_hash);
    const auto& unit2 = plan.texture_bindings[1];
    EXPECT_EQ(unit2.slot, 2);
    // The replacement's size and filter override what the draw state says about the texture.
    EXPECT_EQ(unit2.texture.width, 16);
    EXPECT_EQ(unit2.texture.height, 16);
    EXPECT_TRUE(unit2.texture.min_linear && unit2.texture.mag_linear);
    EXPECT_EQ(unit2.content_hash, 77u);
    const auto unit2_bytes = Pattern(1024 + 256, 2);
    EXPECT_EQ(unit2.content_identity, TavroPicaContentHash(std::span(unit2_bytes).first(1024)));
}

// The steps reuse one binding, so their order matters: no payload, then copy references, then too
// few bytes, then an unknown format. Copy references are a success with no identity, and they are
// accepted even though the 16 bytes are too short for an 8 x 8 texture.
TEST(TavroPicaDrawPlanBuilder, TextureIdentityResolver) {
    TavroPicaVulkanTextureBinding binding;
    binding.texture.width = 8;
    binding.texture.height = 8;
    std::string error;
    EXPECT_FALSE(ResolveTavroPicaTextureContentIdentity(binding, &error));
    EXPECT_EQ(error, "native PICA texture identity has no payload");

    // Copy references: contents only known on the GPU, even with hashes delivered.
    binding.bytes = Pattern(16, 0);
    binding.content_hash = 5;
    binding.content_identity = 6;
    binding.copy_references.push_back({1, 2, 3, 4});
    EXPECT_TRUE(ResolveTavroPicaTextureContentIdentity(binding, &error));
    EXPECT_FALSE(binding.content_hash);
    EXPECT_FALSE(binding.content_identity);

    // With the references gone the same 16 bytes are judged by size and refused.
    binding.copy_references.clear();
    EXPECT_FALSE(ResolveTavroPicaTextureContentIdentity(binding, &error));
    EXPECT_EQ(error, "native PICA texture base mip is truncated");
    binding.texture.format = 15;  // no known size
    binding.bytes = Pattern(4096, 0);
    // Plenty of bytes do not help when the base level's size cannot be worked out. A null error
    // pointer is accepted.
    EXPECT_FALSE(ResolveTavroPicaTextureContentIdentity(binding, nullptr));
}

// The result packs two locations: position in the low byte and texture coordinate in the high
// byte, with 0xFF for one that was not found. Position comes from attribute 0, which must have
// three or four components. If that fails, the whole result is 0xFFFF, even when a later attribute
// has two components, as in the fifth row.
TEST(TavroPicaDrawPlanBuilder, CmbSemanticLocations) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> attributes;  // components, permutation entry
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"position, colour, texture coordinate at 5", {{3, 0}, {4, 1}, {2, 5}}, 0x0500},
        {"no two-component attribute", {{3, 0}, {4, 1}}, 0xFF00},
        {"position at 2", {{3, 2}, {4, 1}}, 0xFF02},
        {"first two-component attribute wins", {{4, 0}, {2, 7}, {2, 8}}, 0x0700},
        {"two-component attribute 0", {{2, 0}, {2, 1}}, 0xFFFF},
        {"no attributes", {}, 0xFFFF},
    };
    for (const Case& c : cases) {
        TavroPicaDecodedDrawState state;
        state.attribute_count = static_cast<std::uint8_t>(c.attributes.size());
        for (std::size_t k = 0; k < c.attributes.size(); ++k) {
            state.attributes[k].component_count = c.attributes[k].first;
            // The permutation entry supplies the location, so a result holds these values and not
            // attribute numbers. In the first row attribute 2 has two components and entry 5,
            // giving 0x05 in the high byte.
            state.vertex_shader_input_permutation[k] = c.attributes[k].second;
        }
        EXPECT_EQ(ResolveTavroCmbVertexSemanticLocations(state), c.expected) << c.name;
    }
    // Attribute 0 has three components and entry 3, so the low byte is 3. No attribute has two
    // components, so the high byte stays 0xFF.
    TavroPicaDecodedDrawState no_position;
    no_position.attribute_count = 2;
    no_position.attributes[0].component_count = 3;
    no_position.attributes[1].component_count = 3;
    no_position.vertex_shader_input_permutation[0] = 3;
    EXPECT_EQ(ResolveTavroCmbVertexSemanticLocations(no_position), 0xFF03);
    no_position.vertex_shader_input_permutation[0] = 16;  // not a decoder value, but never a location
    EXPECT_EQ(ResolveTavroCmbVertexSemanticLocations(no_position), 0xFFFF);
}

// Each case breaks one thing in an otherwise valid empty draw, so the message shows which check
// fired.
TEST(TavroPicaDrawPlanBuilder, EveryRefusalHasItsMessage) {
    struct Case {
        const char* message;
        std::function<void(TavroPicaDrawSubmission&)> build;
    };
    // Several rows sit right at a limit: 0x80000000 is one above the largest signed 32-bit value,
    // and 255 bytes is one short of the 256 that the base level needs.
    const Case cases[] = {
        {"native PICA Vulkan draw uses a geometry shader",
         [](auto& s) { s.draw_state.uses_geometry_shader = true; }},
        {"native PICA Vulkan base vertex exceeds signed range", [](auto& s) { s.first_vertex_index = 0x80000000u; }},
        {"native PICA Vulkan draw has no index snapshot", [](auto& s) { s.draw_state.indexed = true; }},
        {"native PICA Vulkan draw has no vertex snapshot",
         [](auto& s) {
             SetAttribute(s, 0, 3, 3, 0);
             SetLoader(s, 3, 12, {0});
             // The snapshot exists but sits in slot 2 while the loader is number 3. Lookup goes by
             // slot, so the draw counts as having no vertex data.
             s.resources.back().slot = 2;
         }},
        {"native PICA vertex format is invalid",
         [](auto& s) {
             // Format 4 is the first value past float.
             SetAttribute(s, 0, 4, 3, 0);
             SetLoader(s, 0, 12, {0});
         }},
        {"native PICA vertex attribute is invalid",
         [](auto& s) {
             // There are sixteen locations, 0 to 15, so 16 is the first invalid one. The fixed
             // attribute row further down tests the same limit for default values.
             SetAttribute(s, 0, 3, 3, 16);
             SetLoader(s, 0, 12, {0});
         }},
        {"native PICA vertex loader exceeds its stride",
         [](auto& s) {
             SetAttribute(s, 0, 3, 3, 0);
             // Three floats need 12 bytes, one more than this stride allows.
             SetLoader(s, 0, 11, {0});
         }},
        {"native PICA default attribute location is invalid", [](auto& s) { SetAttribute(s, 0, 3, 4, 16, true); }},
        {"native PICA Vulkan draw has no texture snapshot", [](auto& s) { s.draw_state.textures[1].enabled = true; }},
        {"native PICA texture identity has no payload", [](auto& s) { SetTexture(s, 0, 0); }},
        {"native PICA texture base mip is truncated", [](auto& s) { SetTexture(s, 0, 255); }},
        {"PICA TEV stage 5 color operation 0xA", [](auto& s) { s.packet.registers[0x0FA] = 10u; }},
    };
    for (const Case& c : cases) {
        auto submission = EmptyDraw();
        c.build(submission);
        // Refusals must be the same with and without a shader source cache. A new cache for each
        // pass keeps one case from influencing the next.
        for (const bool with_cache : {false, true}) {
            TavroPicaVulkanShaderSourceCache cache;
            TavroPicaVulkanDrawPlan plan;
            std::string error;
            // The build may take the snapshots out of what it is given, so each attempt starts
            // from a new copy.
            auto copy = submission;
            EXPECT_FALSE(BuildTavroPicaVulkanDrawPlanAndConsumeResources(copy, plan, &error,
                                                                         with_cache ? &cache : nullptr));
            EXPECT_EQ(error, c.message);
            copy = submission;
            // Passing no error string must still give a plain refusal.
            EXPECT_FALSE(BuildTavroPicaVulkanDrawPlanAndConsumeResources(copy, plan, nullptr, nullptr)) << c.message;
        }
    }
}

}  // namespace
