/*
 * Starts from a draw of three vertices with nothing attached, which the setters then extend in
 * place. Setting a loader or a texture changes the draw state and adds a resource snapshot with
 * predictable bytes under the same slot number; attributes are described separately from the
 * loaders. The last function checks a finished plan against rules that hold whatever was attached.
 */
#pragma once

// Queued draws for the plan builder tests: a pass-through vertex program, a pass-through combiner,
// and helpers that add loaders, snapshots and textures.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader_fixtures.h"

namespace plan_test {

using namespace TavroNativeGame;

// The combiner stages pass the primary colour through.
inline void PassThroughCombiner(TavroPicaDrawPacket& packet) {
    for (const std::size_t base : {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) {
        packet.registers[base] = 0x000F000Fu;
        packet.registers[base + 1] = 0;
        packet.registers[base + 2] = 0;
    }
    // Has to stay after the loop, which writes 0x000F000F here as well; the first stage alone gets
    // 0, the other five keep the loop's value.
    packet.registers[0x0C0] = 0;
}

// A non-indexed draw of three vertices with no loaders and no attributes.
inline TavroPicaDrawSubmission EmptyDraw() {
    auto draw = pica_vertex_test::PassThroughDraw();
    TavroPicaDrawSubmission submission(1, draw.packet);
    // The decoded state is taken over first and then cut down, so the counts below replace the
    // fixture's own.
    submission.draw_state = draw.decoded;
    submission.draw_state.vertex_count = 3;
    submission.draw_state.attribute_count = 0;
    PassThroughCombiner(submission.packet);
    return submission;
}

// Byte i is seed + 7i modulo 256: seed 2 gives 2, 9, 16, and byte 37 wraps from 261 to 5. As 7 is
// odd, values repeat only after 256 bytes.
inline std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 7 * i);
    return bytes;
}

// The returned reference points into submission.resources, so finish with it before adding another
// snapshot.
inline TavroPicaResourceSnapshot& AddSnapshot(TavroPicaDrawSubmission& submission, TavroPicaResourceKind kind,
                                              std::uint8_t slot, std::vector<std::uint8_t> bytes, bool shared,
                                              std::uint64_t version) {
    TavroPicaResourceSnapshot& snapshot = submission.resources.emplace_back();
    snapshot.kind = kind;
    snapshot.slot = slot;
    // Gives each kind and slot its own address, 0x1000 apart: kind value 1 with slot 2 gives
    // 0x18012000. Slots must stay below 16, or they run into the next kind's addresses.
    snapshot.physical_address = 0x18000000u + 0x1000u * (static_cast<std::uint32_t>(kind) * 16 + slot);
    // The payload goes to one of the two members, never to both.
    if (shared) {
        snapshot.shared_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    } else {
        snapshot.bytes = std::move(bytes);
    }
    // Version 0 means that no content version is set here.
    if (version != 0) snapshot.content_version = version;
    return snapshot;
}

// Attribute k with format and count, fed to input register `location`.
inline void SetAttribute(TavroPicaDrawSubmission& submission, std::size_t k, std::uint8_t format,
                         std::uint8_t components, std::uint8_t location, bool fixed = false) {
    auto& state = submission.draw_state;
    state.attributes[k] = {format, components, fixed};
    state.vertex_shader_input_permutation[k] = location;
    // The count only grows, so attributes can be set in any order; setting k = 3 first makes it 4
    // and takes in 0 to 2 as they stand.
    if (state.attribute_count <= k) state.attribute_count = static_cast<std::uint8_t>(k + 1);
}

// Loader j reading the given components with a stride, and its vertex snapshot.
inline void SetLoader(TavroPicaDrawSubmission& submission, std::size_t j, std::uint8_t stride,
                      std::vector<std::uint8_t> components, std::uint64_t version = 0, bool shared = true) {
    auto& loader = submission.draw_state.loaders[j];
    loader.stride = stride;
    loader.component_count = static_cast<std::uint8_t>(components.size());
    for (std::size_t i = 0; i < components.size(); ++i) loader.components[i] = components[i];
    // Three strides of data match the three vertices of EmptyDraw, so a test that raises the
    // vertex count needs a larger payload. Seeding with j makes the loaders' bytes differ.
    AddSnapshot(submission, TavroPicaResourceKind::VertexLoader, static_cast<std::uint8_t>(j),
                Pattern(std::size_t{stride} * 3, static_cast<std::uint8_t>(j)), shared, version);
}

// An 8 x 8 RGBA8 texture (256 bytes a level) on `unit` with a payload of the given size.
inline void SetTexture(TavroPicaDrawSubmission& submission, std::uint8_t unit, std::size_t payload_bytes) {
    auto& texture = submission.draw_state.textures[unit];
    texture.enabled = true;
    texture.width = 8;
    texture.height = 8;
    texture.format = 0;
    // The payload size is independent of the 8 x 8 dimensions, so a test can pass less or more
    // than one level's 256 bytes.
    AddSnapshot(submission, TavroPicaResourceKind::Texture, unit, Pattern(payload_bytes, unit), false, 0);
}

// The invariants every successfully built plan keeps.
inline void ExpectPlanInvariants(const TavroPicaVulkanDrawPlan& plan) {
    // Must come first, because back() below needs at least one binding.
    ASSERT_FALSE(plan.vertex_bindings.empty());
    ASSERT_LE(plan.vertex_bindings.size(), 13u);
    for (std::size_t i = 0; i < plan.vertex_bindings.size(); ++i) {
        const auto& binding = plan.vertex_bindings[i];
        EXPECT_EQ(binding.binding, i);
        if (binding.shared_bytes) {
            EXPECT_TRUE(binding.bytes.empty()) << "binding " << i;
        }
        if (i + 1 < plan.vertex_bindings.size()) {
            EXPECT_EQ(binding.input_rate, 0) << "binding " << i;
        }
    }
    // The last binding is the exception: the only one with input rate 1, it has no guest address
    // but always a content version.
    const auto& last = plan.vertex_bindings.back();
    EXPECT_EQ(last.input_rate, 1);
    EXPECT_EQ(last.source_physical_address, 0u);
    EXPECT_TRUE(last.content_version.has_value());

    // A fatal check, since the loop indexes all 16 locations.
    ASSERT_EQ(plan.attributes.size(), 16u);
    for (std::size_t l = 0; l < 16; ++l) {
        EXPECT_EQ(plan.attributes[l].location, l);
        EXPECT_LT(plan.attributes[l].binding, plan.vertex_bindings.size()) << "location " << l;
    }
    if (plan.shared_index_bytes) {
        EXPECT_TRUE(plan.index_bytes.empty());
    }
    for (const auto& texture : plan.texture_bindings) {
        if (texture.shared_bytes) {
            EXPECT_TRUE(texture.bytes.empty());
        }
    }

    // A source is held by pointer or in the shader itself, not both; the accessors must return
    // text in either case.
    EXPECT_TRUE(plan.vertex_source == nullptr || plan.vertex_shader.source.empty());
    EXPECT_TRUE(plan.fragment_source == nullptr || plan.fragment_shader.source.empty());
    EXPECT_FALSE(plan.VertexSource().empty());
    EXPECT_FALSE(plan.FragmentSource().empty());
    // The uber source and a nonzero state key come together or not at all.
    EXPECT_EQ(plan.uber_fragment_source != nullptr, plan.uber_fragment_shader.state_key != 0);

    EXPECT_NE(plan.geometry_identity, 0u);
    EXPECT_NE(plan.geometry_content_version, 0u);
}

}  // namespace plan_test
