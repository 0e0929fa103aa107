// The extended-diagnostics document of a planned draw: where each value comes from (draw, decoded
// state, packet registers or plan), the texture payload summaries and the JSON it dumps to.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/session/native_extended_draw_document.h"

namespace {

using TavroA32Window::BuildNativeDrawDocument;
using TavroNativeGame::TavroPicaDrawSubmission;
using TavroNativeGame::TavroPicaVulkanDrawPlan;

// A draw and its plan filled so that a value taken from the wrong place shows up. Where both sides
// have a similar field the values differ, such as base vertex 5 in the draw state and -5 in the
// plan.
struct DrawFixture {
    TavroPicaDrawSubmission draw;
    TavroPicaVulkanDrawPlan plan;

    DrawFixture() {
        draw.submission_id = 77;
        draw.packet.command_list_address = 0x20001000;
        draw.packet.command_list_offset_words = 12;
        draw.first_vertex_index = 3;
        draw.last_vertex_index = 40;
        auto& state = draw.draw_state;
        state.vertex_count = 36;
        state.base_vertex = 5;
        state.indexed = true;
        state.attribute_count = 3;
        state.attributes[0].fixed = false;
        state.attributes[1].fixed = true;
        state.attributes[2].fixed = true;
        // Maps an attribute index to a shader input register: attribute 1 feeds register 7 and
        // attribute 2 feeds register 4. The values differ from the indices, so reporting the index
        // instead would be noticed.
        state.vertex_shader_input_permutation[1] = 7;
        state.vertex_shader_input_permutation[2] = 4;
        state.attributes[3].fixed = true;  // beyond the count: not listed
        draw.packet.default_attributes[1] = {1.0f, 0.5f, 0.0f, 1.0f};
        draw.packet.default_attributes[2] = {std::numeric_limits<float>::quiet_NaN(), 2.0f, 3.0f, 4.0f};
        // Units 0 and 2 are enabled and unit 1 is not, so a texture's position in the document's
        // list differs from its slot number.
        state.textures[0].enabled = true;
        state.textures[0].width = 64;
        state.textures[0].physical_address = 0x18400000;
        state.textures[2].enabled = true;
        state.textures[2].format = 6;
        state.width = 240;
        state.height = 400;
        state.corner_x = -2;
        // Each register holds its own number in the low bits, so a value in the document tells
        // which register it was read from: 0xAB0000FD can only come from 0xFD.
        for (std::uint32_t r = 0xC0; r <= 0xFD; ++r) draw.packet.registers[r] = 0xAB000000u | r;
        draw.packet.registers[0x4F] = 7;
        draw.packet.registers[0x229] = 0x100;
        // Seven consecutive registers, 0x50 to 0x56, with the position in the low bits, so both
        // the order and the end of the output maps can be checked.
        for (std::uint32_t i = 0; i < 7; ++i) draw.packet.registers[0x50 + i] = 0x1F1F0000u + i;

        plan.base_vertex = -5;
        plan.vertex_shader.key = 0x1234;
        plan.vertex_shader.source = "own vertex text";
        plan.fragment_shader.state_key = 0x5678;
        plan.fragment_shader.source = "";
        // The document is expected to report this shared text as the fragment source, while the
        // vertex source comes from the text held in the plan's vertex shader.
        plan.fragment_source = std::make_shared<const std::string>("shared fragment text");
        // Index 95 is the last of the 96 float uniforms, so a list that is cut short or shifted
        // fails the check.
        plan.vertex_shader.uniforms.float_uniforms[95] = {9.0f, 8.0f, 7.0f, 6.0f};
        plan.draw_state.blend_enabled = true;
        plan.draw_state.depth_compare = 4;
        plan.vertex_bindings.resize(2);
        plan.vertex_bindings[0].binding = 0;
        plan.vertex_bindings[0].stride = 12;
        // Longer than the 256-byte prefix the document keeps; binding 1 has no bytes at all and
        // covers the other end.
        plan.vertex_bindings[0].bytes.assign(1000, 0x5A);
        plan.vertex_bindings[1].binding = 1;
        plan.vertex_bindings[1].stride = 64;
        plan.vertex_bindings[1].input_rate = 1;
        plan.texture_bindings.resize(1);
        plan.texture_bindings[0].slot = 0;
        plan.texture_bindings[0].bytes = {'a'};
    }
};

TEST(NativeExtendedDrawDocument, ValuesComeFromTheDrawItsRegistersAndItsPlan) {
    const DrawFixture f;
    // The frame number is followed by three flags in positional order. They alternate between true
    // and false, so swapping two neighbours changes the result.
    const nlohmann::json d = BuildNativeDrawDocument(f.draw, f.plan, {41, true, false, true});
    EXPECT_EQ(d["frame"], 41);
    EXPECT_EQ(d["submission_id"], 77);
    EXPECT_EQ(d["command_list_address"], 0x20001000u);
    EXPECT_EQ(d["command_list_offset_words"], 12);
    EXPECT_EQ(d["topscreen_frontend_backdrop_suppressed"], true);
    EXPECT_EQ(d["native_frontend_background_texture"], false);
    EXPECT_EQ(d["native_frontend_target_initialization"], true);
    EXPECT_EQ(d["vertex_count"], 36);
    EXPECT_EQ(d["vertex_offset"], 5);
    EXPECT_EQ(d["minimum_vertex_index"], 3);
    EXPECT_EQ(d["maximum_vertex_index"], 40);
    EXPECT_EQ(d["indexed"], true);
    EXPECT_EQ(d["vulkan_base_vertex"], -5);
    EXPECT_EQ(d["vulkan_vertex_bindings"], 2);
    EXPECT_EQ(d["vertex_shader_key"], 0x1234);
    EXPECT_EQ(d["fragment_shader_key"], 0x5678);
    EXPECT_EQ(d["vertex_shader_source"], "own vertex text");
    EXPECT_EQ(d["fragment_shader_source"], "shared fragment text");
    // The document is const, and nlohmann's const operator[] neither inserts nor checks an array
    // index. The size must be asserted before an element is read.
    ASSERT_EQ(d["vertex_uniform_floats"].size(), 96u);
    EXPECT_EQ(d["vertex_uniform_floats"][95], nlohmann::json::array({9.0, 8.0, 7.0, 6.0}));
    EXPECT_EQ(d["shader_output_total"], 7);
    EXPECT_EQ(d["geometry_shader_mode"], 0x100);
    ASSERT_EQ(d["shader_output_maps"].size(), 7u);
    EXPECT_EQ(d["shader_output_maps"][6], 0x1F1F0006u);
    EXPECT_EQ(d["framebuffer"]["width"], 240);
    EXPECT_EQ(d["viewport"]["corner_x"], -2);
    EXPECT_EQ(d["output_merger"]["blend_enabled"], true);
    EXPECT_EQ(d["output_merger"]["depth_compare"], 4);
    EXPECT_EQ(d["combiner_buffer_color"], 0xAB0000FDu);

    ASSERT_EQ(d["tev_stages"].size(), 6u);
    // The bases step by 8 up to 0xD8 and then jump to 0xF0. Computing 0xC0 + 8 * i would give 0xE0
    // for stage 4, so the addresses need a table.
    const unsigned bases[] = {0xC0, 0xC8, 0xD0, 0xD8, 0xF0, 0xF8};
    for (std::size_t i = 0; i < 6; ++i) {
        const nlohmann::json& stage = d["tev_stages"][i];
        EXPECT_EQ(stage["base_register"], bases[i]);
        EXPECT_EQ(stage["sources"], 0xAB000000u | bases[i]);
        // The scales word lies four registers after the base, which for the last stage is 0xFC and
        // still inside the range the fixture fills.
        EXPECT_EQ(stage["scales"], 0xAB000000u | (bases[i] + 4));
    }
}

TEST(NativeExtendedDrawDocument, TexturesBindingsAndDefaultAttributes) {
    const DrawFixture f;
    const nlohmann::json d = BuildNativeDrawDocument(f.draw, f.plan, {});
    ASSERT_EQ(d["textures"].size(), 2u) << "units 0 and 2 are enabled";
    EXPECT_EQ(d["textures"][0]["slot"], 0);
    EXPECT_EQ(d["textures"][0]["width"], 64);
    EXPECT_EQ(d["textures"][0]["native_byte_count"], 1);
    EXPECT_EQ(d["textures"][0]["native_byte_hash"], 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(d["textures"][0]["native_nonzero_bytes"], 1);
    EXPECT_EQ(d["textures"][1]["slot"], 2);
    // Unit 2 is enabled in the draw but has no texture binding in the plan. It is still listed,
    // with its draw state and an empty payload summary.
    EXPECT_EQ(d["textures"][1]["format"], 6);
    EXPECT_EQ(d["textures"][1]["native_byte_count"], 0);
    // This is the FNV-1a 64-bit offset basis, the hash of no bytes at all.
    EXPECT_EQ(d["textures"][1]["native_byte_hash"], 14695981039346656037ull);
    EXPECT_EQ(d["textures"][1]["native_nonzero_bytes"], 0);

    ASSERT_EQ(d["vertex_bindings"].size(), 2u);
    // The byte count reports the full 1000 bytes even though the prefix stops at 256, so a reader
    // can tell that the prefix was cut.
    EXPECT_EQ(d["vertex_bindings"][0]["byte_count"], 1000);
    EXPECT_EQ(d["vertex_bindings"][0]["prefix_bytes"].size(), 256u);
    EXPECT_EQ(d["vertex_bindings"][1]["per_instance"], true);
    EXPECT_EQ(d["vertex_bindings"][1]["byte_stride"], 64);
    EXPECT_TRUE(d["vertex_bindings"][1]["prefix_bytes"].empty());

    ASSERT_EQ(d["default_attributes"].size(), 2u) << "attribute 0 is loaded, attribute 3 is past the count";
    EXPECT_EQ(d["default_attributes"][0]["attribute"], 1);
    EXPECT_EQ(d["default_attributes"][0]["input_register"], 7);
    EXPECT_EQ(d["default_attributes"][0]["value"], nlohmann::json::array({1.0, 0.5, 0.0, 1.0}));
    // The value of this attribute is not compared here: it contains NaN, which is unequal to
    // itself, so an array comparison would fail. Its elements are checked after the round trip
    // below.
    EXPECT_EQ(d["default_attributes"][1]["input_register"], 4);

    // NaN has no JSON form: the dump writes null, which every JSON reader accepts.
    const nlohmann::json reread = nlohmann::json::parse(d.dump());
    EXPECT_TRUE(reread["default_attributes"][1]["value"][0].is_null());
    EXPECT_EQ(reread["default_attributes"][1]["value"][1], 2.0);
}

}  // namespace
