/*
 * Fills a draw view with distinct values, turns it into a manifest entry and compares that with an
 * entry written out by hand. The conversion covers what the draw itself knows: shader keys, vertex
 * layout, and the raster, blend, depth and stencil state. Source identities and statistics stay at
 * their defaults, so the entry is not valid until a later step adds the sources, which the first
 * test does by hand.
 */
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_draw_description.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "manifest_test_support.h"

namespace Fast::Tavro {
namespace {

TEST(DescribePicaGraphicsPipelineDraw, CopiesTheDrawsPipelineStateAndLeavesTheRestDefault) {
    // Just one of the two bindings has data behind it. The expected entry holds no vertex data for
    // either, since a pipeline depends on the layout and not on the contents.
    const std::array<std::uint8_t, 32> vertexData{};
    const Fast::Renderer3ds::PicaVertexBindingView bindings[] = {
        {2, 20, false, vertexData},
        {0, 8, true, {}},
    };
    const Fast::Renderer3ds::PicaVertexAttributeView attributes[] = {
        {5, 2, 2, 3, 12},
        {1, 0, 0, 1, 4},
    };
    Fast::Renderer3ds::PicaDrawView view;
    view.identity.schema_version = 9;
    // This id is not carried over: the entry's canonical_pipeline_ids are expected to be empty.
    view.identity.pipeline = 0x77;
    view.vertex_shader_key = 0x1234;
    view.fragment_shader_key = 0x5678;
    view.vertex_source_identity = {1, 2, 3};
    view.fragment_source_identity = {4, 5, 6};
    view.vertex_bindings = bindings;
    view.vertex_attributes = attributes;
    view.topology = 2;
    view.cull_mode = 1;
    view.flipped = true;
    view.color_write_mask = 0x9;
    view.fragment_operation_mode = 3;
    view.logic_operation = 12;
    view.blend_enabled = true;
    // Six different values, so that two swapped blend fields would be noticed.
    view.blend_color_equation = 1;
    view.blend_alpha_equation = 2;
    view.blend_source_color = 6;
    view.blend_destination_color = 7;
    view.blend_source_alpha = 8;
    view.blend_destination_alpha = 9;
    view.alpha_test_enabled = true;
    // The comparison function and reference have no counterpart in the expected entry. Of the
    // alpha test, only the enabled flag is described.
    view.alpha_test_function = 5;
    view.alpha_test_reference = 0x40;
    view.depth_test_enabled = true;
    view.depth_write_enabled = true;
    view.depth_compare = 4;
    view.stencil_enabled = true;
    view.stencil_compare = 6;
    view.stencil_reference = 0x11;
    view.stencil_compare_mask = 0x22;
    view.stencil_write_mask = 0x33;
    view.stencil_fail_operation = 1;
    view.stencil_depth_fail_operation = 2;
    view.stencil_pass_operation = 3;

    const PicaGraphicsPipelineManifestEntry entry = DescribePicaGraphicsPipelineDraw(view);

    PicaGraphicsPipelineManifestEntry expected;
    expected.descriptor_schema_version = 9;
    expected.vertex_shader_key = 0x1234;
    expected.fragment_shader_key = 0x5678;
    expected.topology = 2;
    expected.cull_mode = 1;
    expected.framebuffer_flipped = true;
    expected.vertex_bindings = {{2, 20, false}, {0, 8, true}};
    expected.vertex_attributes = {{5, 2, 2, 3, 12}, {1, 0, 0, 1, 4}};
    expected.color_write_mask = 0x9;
    expected.fragment_operation_mode = 3;
    expected.logic_operation = 12;
    // Positional order: enabled, colour equation, alpha equation, then source and destination
    // factors for colour, then for alpha.
    expected.blend = {true, 1, 2, 6, 7, 8, 9};
    expected.alpha_test_enabled = true;
    expected.depth_test_enabled = true;
    expected.depth_write_enabled = true;
    expected.depth_compare = 4;
    // Positional order: enabled, compare, reference, compare mask, write mask, then the operations
    // for stencil fail, depth fail and pass.
    expected.stencil = {true, 6, 0x11, 0x22, 0x33, 1, 2, 3};
    EXPECT_TRUE(entry.StructurallyEquivalent(expected));
    // Sources, features, targets and statistics are the pipeline path's to fill.
    EXPECT_EQ(entry.vertex_source, PicaAotShaderSourceIdentity{});
    EXPECT_EQ(entry.observation_count, 0u);
    EXPECT_TRUE(entry.canonical_pipeline_ids.empty());
    EXPECT_TRUE(entry.settings_revisions.empty());
    // Invalid at this point because the sources are missing. Adding just those two below makes the
    // entry valid, so nothing else was lacking.
    EXPECT_FALSE(entry.Valid());

    PicaGraphicsPipelineManifestEntry completed = entry;
    completed.vertex_source = view.vertex_source_identity;
    completed.fragment_source = view.fragment_source_identity;
    EXPECT_TRUE(completed.Valid());
}

TEST(DescribePicaGraphicsPipelineDraw, ADefaultDrawGivesTheEntryDefaults) {
    const PicaGraphicsPipelineManifestEntry entry = DescribePicaGraphicsPipelineDraw({});
    PicaGraphicsPipelineManifestEntry expected;
    // The version is copied from the view, so it is read from a default view here. The test then
    // holds even if the view and the entry have different defaults.
    expected.descriptor_schema_version = Fast::Renderer3ds::PicaDrawView{}.identity.schema_version;
    EXPECT_TRUE(entry.StructurallyEquivalent(expected));
    EXPECT_FALSE(entry.Valid());
}

}  // namespace
}  // namespace Fast::Tavro
