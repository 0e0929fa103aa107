/*
 * Sends hand-built draw plans through the submit and prepare calls into a recording backend and
 * checks the draw view and the packed uniform buffers that arrive there. Text and byte ranges are
 * inspected in the on_draw callback, while the call is running; plain values are read afterwards
 * from the recorded last draw. Other tests cover overrides, limits, timing, refusals and
 * exceptions. The static shadow switch is read once per process, so its tests run in child
 * processes, one of which starts this program again to run a disabled probe test.
 */
#include "tavro_native/planning/tavro_pica_vulkan_draw_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "replay_test_support.h"
#include "tavro_native/planning/tavro_pica_static_shadow_actors.h"
#include "tavro_native/planning/tavro_pica_vulkan_uniform_buffers.h"
#include "tavro_test/child_process.h"

namespace {

using namespace replay_test;

// Copies the bytes out instead of casting the pointer, so an offset needs no alignment. Nothing
// checks the range: offset plus the size of T must fit in the buffer, and T must be trivially
// copyable.
template <typename T>
T Read(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A plan with a value in every group the view carries.
TavroPicaVulkanDrawPlan RichPlan() {
    // Neighbouring fields get different values, such as 11 to 15 for the temporal group, so that a
    // value copied into the wrong field is noticed.
    TavroPicaVulkanDrawPlan plan = Plan(77);
    plan.command_list_address = 0x1000;
    plan.command_list_offset_words = 12;
    plan.composition_domain = static_cast<TavroPicaCompositionDomain>(2);
    plan.composition_layer = 3;
    plan.composition_provenance = 4;
    plan.composition_source_pc = 0x2E25F0;
    plan.composition_native_value = 9;
    plan.native_projected_shadow = true;
    plan.native_actor_identity = 0x1234'0000'0001ull;
    plan.isolated_lighting = true;
    plan.temporal_owner = 11;
    plan.temporal_instance = 12;
    plan.temporal_part = 13;
    plan.temporal_slot = 14;
    plan.temporal_lifetime = 15;
    plan.temporal_slot_base_address = 0xDEAD;
    plan.identity.vertex_program = 21;
    plan.identity.full_register_state = 26;
    plan.vertex_shader.key = 31;
    plan.vertex_shader.source = "vertex text";
    // The third number is the length of the text beside it: 11 for this one and 17 for the plan's
    // own fragment text below.
    plan.vertex_shader.source_identity = {1, 2, 11};
    plan.fragment_shader.state_key = 32;
    plan.fragment_shader.source = "own fragment text";
    plan.fragment_shader.source_identity = {3, 4, 17};
    plan.fragment_shader.hook_layout.version = 10;
    // Set in addition to the plan's own fragment text. The view must show this one, while the
    // source identity still comes from the fragment shader state.
    plan.fragment_source = std::make_shared<const std::string>("shared fragment text");
    plan.fragment_features.fragment_lighting = true;
    plan.fragment_features.fog = true;
    plan.fragment_features.fog_mode = 5;
    plan.fragment_features.fragment_lighting_layout.schema_version = 1;
    plan.fragment_features.surface_color_response = 0x15;
    plan.geometry_identity = 41;
    plan.geometry_content_version = 42;
    plan.geometry_identity_available = true;
    // Six bytes are three 16-bit indices, in agreement with the vertex count of 3 below.
    plan.index_bytes = {1, 2, 3, 4, 5, 6};
    plan.indexed = true;
    plan.indices_are_16_bit = true;
    plan.base_vertex = -2;
    plan.vertex_count = 3;
    TavroPicaDecodedDrawState& state = plan.draw_state;
    state.topology = 1;
    state.cull_mode = 2;
    state.flipped = true;
    state.depth_physical_address = 0x18100000;
    state.color_format = 3;
    state.depth_format = 2;
    state.scissor_mode = 1;
    state.scissor_x2 = 200;
    state.color_write_mask = 0xF;
    state.fragment_operation_mode = 1;
    state.logic_operation = 7;
    state.blend_enabled = true;
    state.blend_destination_alpha = 6;
    state.blend_constant = {0.25f, 0.5f, 0.75f, 1.0f};
    state.depth_compare = 4;
    state.stencil_enabled = true;
    state.stencil_reference = 0x80;
    state.stencil_pass_operation = 2;
    state.corner_x = -8;
    state.corner_y = 16;
    state.depth_range = -1.0f;
    state.near_plane = 0.0f;
    state.z_buffering = true;
    plan.fragment_shader.uniform_state.fragment_control[1] = 0x0000'A551u;  // on, function 5, reference 0xA5

    TavroPicaVulkanVertexBinding& binding = plan.vertex_bindings.emplace_back();
    binding.binding = 0;
    binding.stride = 12;
    binding.input_rate = 1;
    // 36 bytes hold three elements of the 12-byte stride. The bytes are shared and not owned by
    // the binding, which lets the view test compare addresses.
    binding.shared_bytes = std::make_shared<const std::vector<std::uint8_t>>(36, 0x5A);
    // The first, third and last numbers reach the view as location 2, format 1 and byte offset 4.
    plan.attributes.push_back({2, 0, 1, 3, 4});
    TavroPicaVulkanTextureBinding& texture = plan.texture_bindings.emplace_back();
    texture.slot = 1;
    texture.texture = {true, 64, 32, 0x18400000, 13, 0, 2, 3, true, false, true, -5, 0, 4};
    texture.bytes = std::vector<std::uint8_t>(64 * 32, 7);
    // An identity is given but no content hash, and the view has to report the two separately:
    // identity available, hash not available.
    texture.content_identity = 99;
    texture.copy_references.push_back({5, 6, 0x18400000, 256});
    // Filled through a non-const pointer first and then handed to the plan, which shares the
    // table.
    auto luts = std::make_shared<TavroPicaLightingLutState>();
    luts->words[0] = 0xABCD;
    luts->content_hash = 0x77;
    luts->content_hash_valid = true;
    plan.lighting_luts = luts;
    return plan;
}

TEST(DrawReplay, TheViewCarriesThePlanInPlaceDuringTheCall) {
    const TavroPicaVulkanDrawPlan plan = RichPlan();
    RecordingBackend backend;
    // A failed ASSERT in the callback leaves just the callback, and a callback that is not called
    // checks nothing. The flag is tested after the call, so the checks cannot be skipped
    // unnoticed.
    bool inspected = false;
    backend.on_draw = [&](const PicaDrawView& view) {
        inspected = true;
        EXPECT_EQ(view.vertex_source, "vertex text");
        EXPECT_EQ(view.fragment_source, "shared fragment text");  // the cache's text wins
        EXPECT_TRUE(view.uber_fragment_source.empty());
        ASSERT_EQ(view.vertex_bindings.size(), 1u);
        EXPECT_TRUE(view.vertex_bindings[0].per_instance);
        EXPECT_EQ(view.vertex_bindings[0].stride, 12);
        // Equal addresses show that the view points at the plan's storage and copies nothing. The
        // index bytes below are held to the same rule.
        EXPECT_EQ(view.vertex_bindings[0].bytes.data(), plan.vertex_bindings[0].shared_bytes->data());
        ASSERT_EQ(view.vertex_attributes.size(), 1u);
        EXPECT_EQ(view.vertex_attributes[0].location, 2);
        EXPECT_EQ(view.vertex_attributes[0].format, 1);
        EXPECT_EQ(view.vertex_attributes[0].byte_offset, 4);
        EXPECT_EQ(view.index_bytes.data(), plan.index_bytes.data());
        ASSERT_EQ(view.textures.size(), 1u);
        const PicaTextureView& texture = view.textures[0];
        EXPECT_EQ(texture.slot, 1);
        EXPECT_EQ(texture.width, 64);
        EXPECT_EQ(texture.format, 13);
        EXPECT_EQ(texture.wrap_t, 3);
        EXPECT_TRUE(texture.mip_linear);
        EXPECT_EQ(texture.lod_bias_raw, -5);
        EXPECT_EQ(texture.max_mip_level, 4);
        EXPECT_EQ(texture.bytes.size(), 64u * 32u);
        EXPECT_FALSE(texture.content_hash_available);
        EXPECT_TRUE(texture.content_identity_available);
        EXPECT_EQ(texture.content_identity, 99u);
        ASSERT_EQ(texture.copy_references.size(), 1u);
        EXPECT_EQ(texture.copy_references[0].completion_id, 5u);
        ASSERT_EQ(view.lighting_luts.words.size(), kTavroPicaLightingLutWordCount);
        EXPECT_EQ(view.lighting_luts.words[0], 0xABCDu);
        EXPECT_EQ(view.lighting_luts.content_hash, 0x77u);
        EXPECT_TRUE(view.title_vertex_artifacts.empty());
    };
    std::string error;
    ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, &error, 2));
    ASSERT_TRUE(inspected);

    // From here on the checks use values stored in the view itself. The ranges were examined
    // during the call, which is the time they are meant for.
    const PicaDrawView& view = *backend.last_draw;
    EXPECT_EQ(view.submission_id, 77u);
    EXPECT_EQ(view.target_namespace, 2u);
    EXPECT_EQ(view.command_list_offset_words, 12u);
    EXPECT_EQ(view.composition_domain, 2);
    EXPECT_EQ(view.composition_provenance, 4);
    EXPECT_EQ(view.composition_source_pc, 0x2E25F0u);
    EXPECT_TRUE(view.native_projected_shadow);
    EXPECT_EQ(view.native_actor_identity, 0x1234'0000'0001ull);
    EXPECT_TRUE(view.isolated_lighting);
    EXPECT_EQ(view.temporal_owner, 11u);
    EXPECT_EQ(view.temporal_lifetime, 15u);
    // RichPlan does not set the schema version. The constant is expected here, while a view that
    // was just constructed holds 0.
    EXPECT_EQ(view.identity.schema_version, kTavroPicaCanonicalSchemaVersion);
    EXPECT_EQ(view.identity.vertex_program, 21u);
    EXPECT_EQ(view.identity.full_register_state, 26u);
    EXPECT_EQ(view.vertex_shader_key, 31u);
    EXPECT_EQ(view.fragment_shader_key, 32u);
    EXPECT_EQ(view.fragment_source_identity, (PicaShaderSourceIdentity{3, 4, 17}));
    EXPECT_EQ(view.fragment_hook_layout.version, 10u);
    EXPECT_EQ(view.uber_fragment_key, 0u);
    // Goes with the lighting layout set in RichPlan. A plan straight from Plan() gives kind 1, as
    // a later test shows.
    EXPECT_EQ(view.fragment_features.lighting_layout_kind, 2u);
    EXPECT_TRUE(view.fragment_features.fragment_lighting);
    EXPECT_EQ(view.fragment_features.fog_mode, 5);
    EXPECT_EQ(view.fragment_features.surface_color_response, 0x15u);
    EXPECT_EQ(view.geometry_identity, 41u);
    EXPECT_TRUE(view.geometry_identity_available);
    EXPECT_TRUE(view.indices_are_16_bit);
    EXPECT_EQ(view.base_vertex, -2);
    EXPECT_EQ(view.topology, 1);
    EXPECT_EQ(view.cull_mode, 2);
    EXPECT_EQ(view.viewport_corner, (std::array<float, 2>{-8.0f, 16.0f}));
    EXPECT_EQ(view.viewport_extent, (std::array<float, 4>{240.0f, 400.0f, -1.0f, 0.0f}));
    // The view stores the inverse of the plan's flag, so z_buffering = true arrives as false.
    EXPECT_FALSE(view.z_buffering_disabled);
    EXPECT_TRUE(view.flipped);
    EXPECT_EQ(view.width, 240);
    EXPECT_EQ(view.depth_physical_address, 0x18100000u);
    EXPECT_EQ(view.depth_format, 2);
    EXPECT_EQ(view.scissor_x2, 200);
    EXPECT_EQ(view.color_write_mask, 0xF);
    EXPECT_EQ(view.logic_operation, 7);
    EXPECT_EQ(view.blend_destination_alpha, 6);
    EXPECT_EQ(view.blend_constant, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    // The alpha test has no fields of its own in the plan. These three values are decoded from
    // fragment_control[1], which is 0xA551 in RichPlan.
    EXPECT_TRUE(view.alpha_test_enabled);
    EXPECT_EQ(view.alpha_test_function, 5);
    EXPECT_EQ(view.alpha_test_reference, 0xA5);
    EXPECT_EQ(view.depth_compare, 4);
    EXPECT_EQ(view.stencil_reference, 0x80);
    EXPECT_EQ(view.stencil_pass_operation, 2);
    EXPECT_EQ(view.backend_variant, 0);
}

// Several defaults are not zero, such as 0xFFFF for the semantic locations and 3 for the logic
// operation. Clearing a view to zero bytes is therefore not the same as constructing one.
TEST(DrawReplay, ADefaultViewHoldsTheNeutralValues) {
    const PicaDrawView view;
    EXPECT_EQ(view.submission_id, 0u);
    EXPECT_EQ(view.identity.schema_version, 0u);
    EXPECT_EQ(view.cmb_vertex_semantic_locations, 0xFFFF);
    EXPECT_EQ(view.logic_operation, 3);
    EXPECT_EQ(view.blend_source_color, 1);
    EXPECT_EQ(view.blend_source_alpha, 1);
    EXPECT_EQ(view.alpha_test_function, 1);
    EXPECT_EQ(view.depth_compare, 1);
    EXPECT_EQ(view.stencil_compare, 1);
    EXPECT_EQ(view.fragment_hook_layout.main_offset, kPicaShaderOffsetNone);
    EXPECT_EQ(view.uber_fragment_hook_layout.main_offset, kPicaShaderOffsetNone);
    EXPECT_EQ(view.fragment_features.fragment_lighting_layout.lut_samplers[6].scale, 1.0f);
    EXPECT_TRUE(view.fragment_features.fragment_lighting_layout.recalculate_bump_vectors);
    EXPECT_EQ(view.temporal_vertex_program.hook_layout, PicaVertexShaderHookLayout{});
}

TEST(DrawReplay, OptionalPartsStayEmptyOrFilledAsThePlanHasThem) {
    TavroPicaVulkanDrawPlan plan = Plan(3);
    // Two owned bytes against four shared ones, so the size alone tells which of them the view
    // took.
    plan.index_bytes = {9, 9};
    plan.shared_index_bytes = std::make_shared<const std::vector<std::uint8_t>>(4, 1);
    plan.uber_fragment_shader.state_key = 0x55;
    plan.uber_fragment_shader.source_identity = {7, 8, 4};
    plan.uber_fragment_source = std::make_shared<const std::string>("uber");
    auto program = std::make_shared<TavroPicaTemporalVertexProgram>();
    program->previous_body = "previous body";
    // The length of the body text above. The layout is passed on with the text, and the text
    // itself must arrive at the same address.
    program->hook_layout.text_length = 13;
    plan.vertex_shader.temporal_program = program;
    RecordingBackend backend;
    backend.on_draw = [&](const PicaDrawView& view) {
        EXPECT_EQ(view.index_bytes.size(), 4u);  // shared bytes win over owned ones
        // A plan without lookup tables gives an empty range and an invalid hash, so a backend can
        // tell missing tables from tables full of zeros.
        EXPECT_TRUE(view.lighting_luts.words.empty());
        EXPECT_FALSE(view.lighting_luts.content_hash_valid);
        EXPECT_EQ(view.uber_fragment_source, "uber");
        EXPECT_EQ(view.temporal_vertex_program.previous_body.data(), program->previous_body.data());
        EXPECT_EQ(view.temporal_vertex_program.hook_layout.text_length, 13u);
        EXPECT_EQ(view.fragment_features.lighting_layout_kind, 1u);
    };
    ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1));
    EXPECT_EQ(backend.last_draw->uber_fragment_key, 0x55u);
    EXPECT_EQ(backend.last_draw->uber_fragment_source_identity, (PicaShaderSourceIdentity{7, 8, 4}));
}

// Fragment lighting's bump map is sampled for normals: the view names it so that the relief and
// material searches pass it by.
TEST(DrawReplay, TheBumpMapUnitIsTheFeatureViewsExcludedUnit) {
    // A unit is excluded when fragment lighting is on, the bump mode is not 0 and the unit is one
    // of 0 to 2. The last three rows each break one of these conditions and expect no unit.
    struct Case {
        const char* name;
        bool lighting;
        std::uint8_t bump_mode, bump_unit;
        std::optional<std::uint8_t> excluded;
    };
    const Case cases[] = {
        {"bump map on unit 1", true, 1, 1, 1},
        {"tangent-space bump map on unit 0", true, 2, 0, 0},
        {"bump map on unit 2", true, 1, 2, 2},
        {"no bump mapping", true, 0, 1, std::nullopt},
        {"lighting off", false, 1, 1, std::nullopt},
        {"no such unit", true, 1, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        TavroPicaVulkanDrawPlan plan = Plan(3);
        plan.fragment_features.fragment_lighting = c.lighting;
        plan.fragment_features.fragment_lighting_layout.bump_mode = c.bump_mode;
        plan.fragment_features.fragment_lighting_layout.bump_texture_unit = c.bump_unit;
        RecordingBackend backend;
        // Starts at a value that is neither empty nor a real unit. If the callback did not run,
        // even the rows that expect no unit would fail.
        std::optional<std::uint8_t> excluded = 0xEE;
        backend.on_draw = [&](const PicaDrawView& view) { excluded = view.fragment_features.ExcludedUnit(); };
        ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1)) << c.name;
        EXPECT_EQ(excluded, c.excluded) << c.name;
    }
}

TEST(DrawReplay, VertexUniformBufferCarriesThePlanFlipWhateverTheOverrides) {
    TavroPicaVulkanDrawPlan plan = Plan(1);
    plan.draw_state.flipped = true;
    TavroPicaVertexUniformState uniforms;
    uniforms.boolean_mask = 0xA5A5;
    uniforms.integer_uniforms[3][3] = 0x01020304;
    uniforms.float_uniforms[95][3] = 2.5f;
    plan.vertex_shader.uniforms = uniforms;
    TavroPicaVertexUniformState replacement = uniforms;
    replacement.boolean_mask = 0x3;
    const TavroPicaViewportState viewport{1, 1, 1, 1, 0, 0, true};
    // The six pointers are, in order, vertex uniforms, fragment uniforms, light binding, viewport,
    // blend constant and vertex bindings. A null pointer keeps the plan's value.
    const TavroPicaVulkanDrawOverrides overrides{&replacement, nullptr, nullptr, &viewport, nullptr, nullptr};

    RecordingBackend backend;
    ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1));
    // A copy, because the next submission overwrites the backend's recorded buffer.
    const std::vector<std::uint8_t> own = backend.vertex_uniforms;
    ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1, &overrides));
    const std::vector<std::uint8_t> replaced = backend.vertex_uniforms;

    for (const std::vector<std::uint8_t>* bytes : {&own, &replaced}) {
        ASSERT_EQ(bytes->size(), kTavroPicaVertexUniformBufferBytes);
        // The flip flag follows the boolean mask, and eight zero bytes follow the flag. Both
        // buffers must hold 1 here, since the flag comes from the draw state and not from the
        // replaced uniforms.
        EXPECT_EQ(Read<std::uint32_t>(*bytes, 4), 1u);
        EXPECT_EQ(Read<std::uint64_t>(*bytes, 8), 0u);
        // Integer uniforms start at byte 16 with four words each, so [3][3] is word 15, at byte
        // 76. The floats follow at byte 80, which puts [95][3] at 80 + 95 * 16 + 12 = 1612.
        EXPECT_EQ(Read<std::uint32_t>(*bytes, 16 + 15 * 4), 0x01020304u);
        EXPECT_EQ(Read<float>(*bytes, 1612), 2.5f);
    }
    EXPECT_EQ(Read<std::uint32_t>(own, 0), 0xA5A5u);
    EXPECT_EQ(Read<std::uint32_t>(replaced, 0), 0x3u);
    EXPECT_TRUE(backend.last_draw->flipped);

    plan.draw_state.flipped = false;
    ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1));
    EXPECT_EQ(Read<std::uint32_t>(backend.vertex_uniforms, 4), 0u);
}

TEST(DrawReplay, FragmentUniformBufferInsertsTheViewportDepthWordsAndMovesWithTheOverride) {
    TavroPicaVulkanDrawPlan plan = Plan(1);
    TavroPicaFragmentUniformState& uniforms = plan.fragment_shader.uniform_state;
    std::vector<std::uint8_t> pattern(sizeof uniforms);
    // Gives neighbouring bytes different values and repeats only after 256 bytes, so a block that
    // lands 12 bytes off does not match by chance.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 31 + 7);
    std::memcpy(&uniforms, pattern.data(), pattern.size());
    plan.draw_state.depth_range = -1.0f;
    plan.draw_state.near_plane = 0.0f;
    plan.draw_state.z_buffering = true;

    RecordingBackend backend;
    ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1));
    const std::vector<std::uint8_t> own = backend.fragment_uniforms;
    ASSERT_EQ(own.size(), kTavroPicaFragmentUniformBufferBytes);
    // The first 116 bytes are the state unchanged. Twelve bytes for depth range, near plane and a
    // flag come next, and the rest of the state follows from byte 128. State byte 116 is thus
    // found at buffer byte 128.
    EXPECT_TRUE(std::equal(own.begin(), own.begin() + 116, pattern.begin()));
    EXPECT_EQ(Read<float>(own, 116), -1.0f);
    EXPECT_EQ(Read<float>(own, 120), 0.0f);
    // The flag means that depth buffering is off, so it is 0 here and becomes 1 with the override
    // below, whose last value is false.
    EXPECT_EQ(Read<std::uint32_t>(own, 124), 0u);
    EXPECT_TRUE(std::equal(own.begin() + 128, own.end(), pattern.begin() + 116));

    const TavroPicaViewportState viewport{50.0f, 60.0f, 0.5f, 0.25f, 3, 4, false};
    const TavroPicaVulkanDrawOverrides overrides{nullptr, nullptr, nullptr, &viewport, nullptr, nullptr};
    ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1, &overrides));
    // A reference is enough here, as no further submission follows that would change the buffer.
    const std::vector<std::uint8_t>& replaced = backend.fragment_uniforms;
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        // Skips the three inserted words, the only part a viewport override may change. A
        // difference elsewhere would mean that it disturbed the shader's own uniforms.
        if (i >= 116 && i < 128) continue;
        ASSERT_EQ(replaced[i], own[i]) << "byte " << i;
    }
    EXPECT_EQ(Read<float>(replaced, 116), 0.5f);
    EXPECT_EQ(Read<float>(replaced, 120), 0.25f);
    EXPECT_EQ(Read<std::uint32_t>(replaced, 124), 1u);
    const PicaDrawView& view = *backend.last_draw;
    EXPECT_EQ(view.viewport_corner, (std::array<float, 2>{3.0f, 4.0f}));
    // The override gives half sizes and the view holds full ones: 50 and 60 become 100 and 120.
    // Depth range and near plane are passed on as they are.
    EXPECT_EQ(view.viewport_extent, (std::array<float, 4>{100.0f, 120.0f, 0.5f, 0.25f}));
    EXPECT_TRUE(view.z_buffering_disabled);
}

TEST(DrawReplay, FragmentUniformGroupsLandWhereTheProgramBlockReadsThem) {
    TavroPicaVulkanDrawPlan plan = Plan(1);
    TavroPicaFragmentUniformState& uniforms = plan.fragment_shader.uniform_state;
    uniforms.fog_color = {0.5f, 0, 0, 0};
    uniforms.fog_table[0].value = 0.75f;
    uniforms.shadow_texture_bias = 0x5151;
    uniforms.tev_program.stages[0][0] = 0x7E7E;
    // Read from the right: bit 0 switches the test on, the next hexadecimal digit is function 3
    // and the byte above it is reference 0x40. The same word is uploaded to the shader and decoded
    // into the view, and both are checked below.
    uniforms.fragment_control[1] = 0x0000'4031u;
    uniforms.proctex_program.lut[223][3] = 0x9999;
    RecordingBackend backend;
    ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1));
    const std::vector<std::uint8_t>& bytes = backend.fragment_uniforms;
    // The offsets are those of the packed buffer. From here on they are 12 bytes larger than in
    // the state, because of the viewport words inserted in front of byte 128. A field added to the
    // state in front of one of these groups would move them.
    EXPECT_EQ(Read<float>(bytes, 128), 0.5f);               // fog_color
    EXPECT_EQ(Read<float>(bytes, 144), 0.75f);              // fog_lut[0].x
    EXPECT_EQ(Read<std::uint32_t>(bytes, 2096), 0x5151u);   // shadow_texture_bias
    EXPECT_EQ(Read<std::uint32_t>(bytes, 2112), 0x7E7Eu);   // tev_program
    EXPECT_EQ(Read<std::uint32_t>(bytes, 2484), 0x4031u);   // fragment_control.y, the alpha test
    EXPECT_EQ(Read<std::uint32_t>(bytes, 6108), 0x9999u);   // the last word
    EXPECT_TRUE(backend.last_draw->alpha_test_enabled);
    EXPECT_EQ(backend.last_draw->alpha_test_function, 3);
    EXPECT_EQ(backend.last_draw->alpha_test_reference, 0x40);
}

TEST(DrawReplay, OverridesReplaceTheirValuesAndOnlyVertexBindingsDropTheGeometryIdentity) {
    TavroPicaVulkanDrawPlan plan = RichPlan();
    TavroPicaFragmentUniformState fragment;
    // RichPlan has the alpha test on, so seeing it off in the view shows that the decoding uses
    // the replaced uniforms and not the plan's.
    fragment.fragment_control[1] = 0;  // alpha test off
    Fast::Renderer3ds::PicaNativeLightBinding light;
    light.slots[0].kind = 2;
    const std::array<float, 4> blend{1.0f, 0.0f, 0.0f, 0.5f};
    std::vector<TavroPicaVulkanVertexBinding> bindings(2);
    bindings[1].stride = 8;

    RecordingBackend backend;
    const TavroPicaVulkanDrawOverrides values{nullptr, &fragment, &light, nullptr, &blend, nullptr};
    ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1, &values));
    // Uniforms, lights and blend constant do not touch the vertices, so the geometry identity
    // stays usable.
    EXPECT_TRUE(backend.last_draw->geometry_identity_available);
    EXPECT_FALSE(backend.last_draw->alpha_test_enabled);
    EXPECT_EQ(backend.last_draw->light_binding.slots[0].kind, 2);
    EXPECT_EQ(backend.last_draw->blend_constant, blend);

    const TavroPicaVulkanDrawOverrides geometry{nullptr, nullptr, nullptr, nullptr, nullptr, &bindings};
    // The binding count and stride must come from the override: RichPlan has one binding and this
    // list has two.
    backend.on_draw = [](const PicaDrawView& view) {
        ASSERT_EQ(view.vertex_bindings.size(), 2u);
        EXPECT_EQ(view.vertex_bindings[1].stride, 8);
    };
    ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1, &geometry));
    // The identity describes the plan's own vertex data. With other bindings in place it would
    // name the wrong geometry, so the view must not offer it, although the plan still does.
    EXPECT_FALSE(backend.last_draw->geometry_identity_available);
}

TEST(DrawReplay, LimitsRefuseBeforeAnyBackendCallInBindingAttributeTextureOrder) {
    struct Case {
        std::size_t bindings, attributes, textures;
        const char* message;
    };
    // The first row breaks all three limits and must report the bindings, the second is within the
    // binding limit and reports the attributes, and the third leaves just the textures. The rows
    // thereby fix the order of the checks as well as the limits.
    const Case cases[] = {
        {17, 17, 4, "native PICA draw exceeds the 16 vertex binding limit"},
        {16, 17, 4, "native PICA draw exceeds the 16 vertex attribute limit"},
        {16, 16, 4, "native PICA draw exceeds the three texture unit limit"},
    };
    for (const Case& c : cases) {
        TavroPicaVulkanDrawPlan plan = Plan(1);
        plan.vertex_bindings.resize(c.bindings);
        plan.attributes.resize(c.attributes);
        plan.texture_bindings.resize(c.textures);
        RecordingBackend backend;
        backend.wanted.insert(1);
        std::string error;
        EXPECT_FALSE(SubmitTavroPicaVulkanDrawPlan(backend, plan, &error, 1));
        EXPECT_EQ(error, c.message);
        // The uniforms were packed before the refusal; no view was finished and nothing was submitted.
        TavroPicaVulkanDrawBridgeTiming timing;
        // Also shows that a null error pointer is allowed on a refusal.
        EXPECT_FALSE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1, nullptr, &timing));
        EXPECT_GT(timing.uniform_packing_seconds, 0.0);
        EXPECT_EQ(timing.view_construction_seconds, 0.0);
        EXPECT_EQ(timing.backend_submission_seconds, 0.0);
        error.clear();
        // Preparation applies the same limits with the same messages, so a draw cannot be prepared
        // and then be refused for its size on submission.
        EXPECT_FALSE(PrepareTavroPicaVulkanSequenceDraw(backend, plan, &error, 1));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(backend.log.empty());
    }

    TavroPicaVulkanDrawPlan plan = Plan(1);
    const std::vector<TavroPicaVulkanVertexBinding> bindings(17);
    // The limit applies to the bindings that would be used. The plan's own list is left as Plan()
    // made it, and the 17 from the override are what cause the refusal.
    const TavroPicaVulkanDrawOverrides overrides{nullptr, nullptr, nullptr, nullptr, nullptr, &bindings};
    RecordingBackend backend;
    std::string error;
    EXPECT_FALSE(SubmitTavroPicaVulkanDrawPlan(backend, plan, &error, 1, &overrides));
    EXPECT_EQ(error, "native PICA draw exceeds the 16 vertex binding limit");
    EXPECT_TRUE(backend.log.empty());
    // At the limits the draw goes through, unset attributes keeping their defaults.
    plan.vertex_bindings.resize(16);
    plan.attributes.resize(16);
    plan.texture_bindings.resize(3);
    // Exactly 16, 16 and 3 are accepted, so the checks refuse values above the limits and not the
    // limits themselves.
    EXPECT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1));
}

TEST(DrawReplay, PreparationSeesTheSameViewAsSubmission) {
    const TavroPicaVulkanDrawPlan plan = RichPlan();
    RecordingBackend backend;
    ASSERT_TRUE(PrepareTavroPicaVulkanSequenceDraw(backend, plan, nullptr, 2));
    // Both the buffer and the view are copied before the second call, which records its own in
    // their place.
    const std::vector<std::uint8_t> prepared_uniforms = backend.fragment_uniforms;
    const PicaDrawView prepared = *backend.last_draw;
    ASSERT_TRUE(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 2));
    EXPECT_EQ(backend.Trace(), (std::vector<std::string>{"prepare 77", "draw 77"}));
    EXPECT_EQ(prepared_uniforms, backend.fragment_uniforms);
    EXPECT_EQ(std::memcmp(&prepared.identity, &backend.last_draw->identity, sizeof prepared.identity), 0);
    EXPECT_EQ(prepared.alpha_test_reference, backend.last_draw->alpha_test_reference);
    EXPECT_EQ(prepared.target_namespace, 2u);
}

TEST(DrawReplay, TheCopiedLightBindingIsReleasedAlsoWhenTheBackendThrows) {
    TavroPicaVulkanDrawPlan plan = Plan(1);
    plan.light_binding.pointLights = std::make_shared<const PicaScenePointLights>();
    // A reference to the plan's pointer, not another owner, so it adds nothing to the count. The
    // plan alone accounts for 1.
    const auto& lights = plan.light_binding.pointLights;
    RecordingBackend backend;
    long during_call = 0;
    backend.on_draw = [&](const PicaDrawView&) {
        during_call = lights.use_count();
        throw std::runtime_error("device lost");
    };
    TavroPicaVulkanDrawBridgeTiming timing;
    EXPECT_THROW(SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1, nullptr, &timing), std::runtime_error);
    // The plan is one owner, and the light binding copied for the call is at least one more.
    EXPECT_GE(during_call, 2);
    // The recorded view may hold the lights too, so it has to go before the count can show whether
    // the bridge let go of its copy. Exactly 1 then means that unwinding released it.
    backend.last_draw.reset();
    EXPECT_EQ(lights.use_count(), 1);
    EXPECT_GE(timing.backend_submission_seconds, 0.0);
}

TEST(DrawReplay, BackendRefusalsPassTheirMessageThrough) {
    RecordingBackend backend;
    backend.refuse = {"draw", "prepare"};
    std::string error;
    EXPECT_FALSE(SubmitTavroPicaVulkanDrawPlan(backend, Plan(1), &error, 1));
    EXPECT_EQ(error, "draw refused");
    EXPECT_FALSE(PrepareTavroPicaVulkanSequenceDraw(backend, Plan(1), &error, 1));
    EXPECT_EQ(error, "prepare refused");
    // The refusal is reported by the return value even when there is nowhere to put the message.
    EXPECT_FALSE(SubmitTavroPicaVulkanDrawPlan(backend, Plan(1), nullptr, 1));
}

TEST(DrawReplay, AlphaTestDecodesEnableFunctionAndReference) {
    struct Case {
        std::uint32_t raw;
        bool enabled;
        std::uint8_t function, reference;
    };
    // Bit 0 is the enable, bits 4 to 6 the function and bits 8 to 15 the reference. 0x0070 gives
    // function 7 with the test off. In 0xFFFFFF8F bit 7 is set but bits 4 to 6 are clear, so the
    // function is 0, and the upper 16 bits do not count.
    for (const Case& c : {Case{0, false, 0, 0}, Case{0x0001, true, 0, 0}, Case{0x0070, false, 7, 0},
                          Case{0xFF00, false, 0, 0xFF}, Case{0xFFFF'FF8Fu, true, 0, 0xFF}}) {
        const TavroPicaAlphaTest test = DecodeTavroPicaAlphaTest(c.raw);
        EXPECT_EQ(test.enabled, c.enabled) << std::hex << c.raw;
        EXPECT_EQ(test.function, c.function) << std::hex << c.raw;
        EXPECT_EQ(test.reference, c.reference) << std::hex << c.raw;
    }
}

// The view flags of catalogued and other actors, in the order the probe below prints them.
std::string StaticShadowFlags() {
    // A digit is 1 when the actor has native geometry and the upper 32 bits of its identity are in
    // the catalog. The low half differs between the two matching rows. The others fail for missing
    // geometry, a number just below the first entry, an extra high bit, and the number sitting in
    // the low half. The expected text is 110000.
    std::string flags;
    for (const auto& [geometry, identity] : {std::pair{true, 0x0000'0039'0000'0001ull},  // first entry
                                             std::pair{true, 0x0000'01D6'FFFF'FFFFull},  // last entry
                                             std::pair{false, 0x0000'0039'0000'0001ull},
                                             std::pair{true, 0x0000'0038'0000'0000ull},
                                             std::pair{true, 0x0001'0039'0000'0000ull},
                                             std::pair{true, 0x0000'0000'0000'0039ull}}) {
        TavroPicaVulkanDrawPlan plan = Plan(1);
        plan.native_actor_geometry = geometry;
        plan.native_actor_identity = identity;
        RecordingBackend backend;
        SubmitTavroPicaVulkanDrawPlan(backend, plan, nullptr, 1);
        flags += backend.last_draw->static_shadow_actor ? '1' : '0';
    }
    return flags;
}

// Run only by the test below, in a fresh process that reads the switch for the first time.
TEST(StaticShadowCatalogProbe, DISABLED_PrintsTheViewFlags) {
    // The prefix lets the parent find the six digits among the other output of the test program.
    std::printf("flags=%s\n", StaticShadowFlags().c_str());
}

// The switch is read once per process, so each setting runs this program again from a child that set it.
std::string StaticShadowFlagsWith(const char* setting) {
    // readlink does not end its result with a zero byte. The array starts out zeroed and one byte
    // is held back from the call, so the path is terminated whatever its length.
    std::array<char, 4096> program{};
    const ssize_t length = readlink("/proc/self/exe", program.data(), program.size() - 1);
    // The text returned here is none of the expected flag strings, so a failure to find the
    // program also fails the test.
    if (length <= 0) return "no program path";
    // The environment is changed in a child, which leaves the setting of the test process alone.
    // The child then starts this program anew, since a forked copy could inherit a switch that was
    // already read.
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&program, setting]() -> std::string {
        if (setting != nullptr) {
            // A null setting removes the variable, so that the default can be tested apart from
            // any given value.
            setenv("CORVANE_STATIC_SHADOW_CATALOG", setting, 1);
        } else {
            unsetenv("CORVANE_STATIC_SHADOW_CATALOG");
        }
        // The quotes keep a path with spaces together in the shell. The disabled probe needs the
        // first option to run at all, and the filter restricts the run to it, so the calling test
        // does not start itself again.
        const std::string command = std::string("'") + program.data() +
                                    "' --gtest_also_run_disabled_tests"
                                    " --gtest_filter=StaticShadowCatalogProbe.DISABLED_PrintsTheViewFlags";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return "popen failed";
        std::string output;
        std::array<char, 256> chunk{};
        while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) output += chunk.data();
        pclose(pipe);
        const std::size_t at = output.find("flags=");
        // The marker is six characters long and so is the answer, hence both sixes; a new row in
        // StaticShadowFlags changes the second one. Without the marker the whole output is
        // returned, so that the failed comparison shows what went wrong.
        return at == std::string::npos ? output : output.substr(at + 6, 6);
    });
    EXPECT_TRUE(outcome.exited);
    return outcome.output;
}

TEST(DrawReplay, StaticShadowActorsFollowTheCatalogAndItsSwitch) {
    EXPECT_EQ(StaticShadowFlagsWith(nullptr), "110000");
    EXPECT_EQ(StaticShadowFlagsWith("1"), "110000");
    EXPECT_EQ(StaticShadowFlagsWith(""), "110000");
    EXPECT_EQ(StaticShadowFlagsWith("0"), "000000");
    // Begins with the digit zero and switches the catalog off just like a plain 0, so the setting
    // is not compared as a whole word.
    EXPECT_EQ(StaticShadowFlagsWith("0ff"), "000000");
}

TEST(DrawReplay, TheStaticShadowSwitchIsReadOnce) {
    // Runs in a child because the first query fixes the answer for the rest of the process and the
    // test then changes the environment.
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        const bool first = StaticShadowActorCatalogEnabled();
        // Sets the opposite of what was read. If the first answer was true, the variable becomes
        // 0, and a second reading would return false and be reported as re-read.
        setenv("CORVANE_STATIC_SHADOW_CATALOG", first ? "0" : "1", 1);
        return std::string(StaticShadowActorCatalogEnabled() == first ? "kept" : "re-read");
    });
    EXPECT_EQ(outcome.output, "kept");
}

}  // namespace
