#pragma once

// What every record made from a draw's view takes from the view alike: the fragment output state
// (the shader request and the scene record's material name these fields the same), and the view's
// part of a scene record, which the presentation draw and the sequence-draw preparation complete
// each with their own stages' results.

#include <vulkan/vulkan.h>

#include <cstdint>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_scene.h"
#include "fast/backends/vulkan_pica/pica_scene_draw_record_desc.h"
#include "fast/records/pica_draw_view.h"

namespace Fast {

// Fragment operation mode, depth test, write and compare, colour write mask and blend state.
template <typename OutputState>
void CopyNativePicaViewOutputState(const Renderer3ds::PicaDrawView& view, OutputState& state) {
    state.fragment_operation_mode = view.fragment_operation_mode;
    state.depth_test = view.depth_test_enabled ? 1 : 0;
    state.depth_write = view.depth_write_enabled ? 1 : 0;
    state.depth_compare = view.depth_compare;
    state.color_write_mask = view.color_write_mask;
    state.blend = NativePicaViewBlendState(view);
}

// The parts of a draw's record that its view alone gives: identity, composition, lights, the guest
// raster and target state, canonical identity, the view's own program texts, geometry identity,
// material, base vertex and the vertex uniform bytes. The composition domain is the view's; the
// target's sample count and images, the display rectangles, the pipeline programs, uniforms, vertex
// buffers, draw count and textures are left to the caller.
Tavro::PicaSceneDrawRecordDesc BuildNativePicaSceneViewRecord(const Renderer3ds::PicaDrawView& view);

// A view unit's guest words in its record entry: format, sampler, levels, filters, precomputed hash.
void ApplyNativePicaSceneTextureView(const Renderer3ds::PicaTextureView& texture,
                                     Renderer3ds::PicaSceneTextureBinding& binding);

// A record's lookup-table entry: one level of an integer image, bound.
Renderer3ds::PicaSceneTextureBinding NativePicaSceneLookupTableBinding(VkImage image, std::uint32_t width,
                                                                       std::uint32_t height);

}  // namespace Fast
