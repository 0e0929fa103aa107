// One guest draw as grass recognition meets it, in source and overlay mode,
// through the draw memo twice (the second call takes the remembered answer) and
// the memo's refresh.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/grass/grass_draw_memo.h"
#include "fast/tavro/grass/grass_geometry_registry.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/native_pica_grass_hooks.h"
#include "fast/tavro/settings/interactive_grass_settings.h"
#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_grass_recognition {

namespace {

using Reader = tavro_fuzz::ByteReader;

constexpr std::string_view kVertexText =
    "reg_tmp10.xy = uniforms.f[91].xxxx * pica_input2.xy;\n"
    "reg_tmp3.x = dot(uniforms.f[10].xyzw, reg_tmp10.xyzw);\n"
    "reg_tmp3.y = dot(uniforms.f[11].xyzw, reg_tmp10.xyzw);\n"
    "pica_output2.xy = (reg_tmp3.xyyy).xy;\n";
constexpr std::string_view kFragmentText = "texture(pica_texture0, vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y))\n";

}  // namespace

// Bytes: a flag byte (bit 0 overlay, bit 1 a camera, bit 2 indexed, bit 3
// 16-bit indices, bit 4 a texture, bit 5 flipped), the semantic locations
// (u16), topology, depth compare, blend enable and factors (3 bytes), alpha
// test (2 bytes), texture format, width and height (u16 each), wraps (2), two
// attributes (location, binding, format, components, offset u16), two binding
// strides (u16), vertex count (u32), base vertex (i32), the camera (16 floats),
// then lengths (u16) and bytes of the vertex uniforms, fragment uniforms, index
// bytes, texture bytes and the two vertex streams.
TAVRO_FUZZ_TARGET(grass_recognition) {
    using namespace Fast::Renderer3ds;
    Reader in(data, size);
    const auto flags = in.Take<std::uint8_t>();
    PicaDrawView view;
    view.submission_id = 1;
    view.target_namespace = 2;
    view.color_physical_address = 0x18000000;
    view.geometry_identity = 0x100;
    view.geometry_content_version = 3;
    view.geometry_identity_available = true;
    view.vertex_source = kVertexText;
    view.fragment_source = kFragmentText;
    view.cmb_vertex_semantic_locations = in.Take<std::uint16_t>();
    view.topology = in.Take<std::uint8_t>();
    view.depth_compare = in.Take<std::uint8_t>();
    view.depth_test_enabled = true;
    view.depth_write_enabled = true;
    view.color_write_mask = 0xF;
    view.blend_enabled = (in.Take<std::uint8_t>() & 1) != 0;
    view.blend_source_color = in.Take<std::uint8_t>();
    view.blend_destination_color = in.Take<std::uint8_t>();
    view.alpha_test_enabled = (in.Take<std::uint8_t>() & 1) != 0;
    view.alpha_test_function = in.Take<std::uint8_t>();
    view.indexed = (flags & 4) != 0;
    view.indices_are_16_bit = (flags & 8) != 0;
    view.flipped = (flags & 32) != 0;

    PicaTextureView texture;
    texture.format = in.Take<std::uint8_t>();
    texture.width = in.Take<std::uint16_t>() & 0x3FF;
    texture.height = in.Take<std::uint16_t>() & 0x3FF;
    texture.wrap_s = in.Take<std::uint8_t>();
    texture.wrap_t = in.Take<std::uint8_t>();
    std::array<PicaVertexAttributeView, 2> attributes{};
    for (PicaVertexAttributeView& attribute : attributes) {
        attribute.location = in.Take<std::uint8_t>();
        attribute.binding = in.Take<std::uint8_t>() & 1;
        attribute.format = in.Take<std::uint8_t>() & 3;
        attribute.component_count = in.Take<std::uint8_t>() & 7;
        attribute.byte_offset = in.Take<std::uint16_t>();
    }
    std::array<std::uint16_t, 2> strides{in.Take<std::uint16_t>(), in.Take<std::uint16_t>()};
    view.vertex_count = in.Take<std::uint32_t>() & 0xFFFF;
    view.base_vertex = in.Take<std::int32_t>();
    std::array<float, 16> camera{};
    for (float& v : camera) v = in.Take<float>();
    if ((flags & 2) != 0) view.light_binding.worldToView = camera;

    const auto chunk = [&in] { return in.Bytes(in.Take<std::uint16_t>()); };
    const std::vector<std::uint8_t> vertexUniforms = chunk();
    const std::vector<std::uint8_t> fragmentUniforms = chunk();
    const std::vector<std::uint8_t> indices = chunk();
    const std::vector<std::uint8_t> texels = chunk();
    const std::vector<std::uint8_t> stream0 = chunk();
    const std::vector<std::uint8_t> stream1 = chunk();
    view.vertex_uniform_bytes = vertexUniforms;
    view.fragment_uniform_bytes = fragmentUniforms;
    view.index_bytes = indices;
    texture.bytes = texels;
    texture.content_hash = 0x5151;
    texture.content_hash_available = true;
    if ((flags & 16) != 0) view.textures = std::span(&texture, 1);
    view.vertex_attributes = attributes;
    const std::array<PicaVertexBindingView, 2> bindings{PicaVertexBindingView{0, strides[0], false, stream0},
                                                        PicaVertexBindingView{1, strides[1], false, stream1}};
    view.vertex_bindings = bindings;

    Fast::Tavro::InteractiveGrassSettings settings;
    Fast::Tavro::GrassPlacementRule rule;
    rule.RuleId = 1;
    rule.Target.Rgba8Hash = 0x5151;
    rule.Target.Width = texture.width;
    rule.Target.Height = texture.height;
    settings.Sources.push_back(rule);
    Fast::Tavro::GrassGeometryRegistry registry(4);
    Fast::Tavro::GrassDrawMemo memo;
    std::unordered_map<std::uint64_t, std::uint32_t> occurrences;
    const bool overlay = (flags & 1) != 0;
    for (int call = 0; call < 2; ++call) {
        Fast::PublishNativePicaGrassSurface(view, 1, occurrences, settings, true, true, true, registry, memo, 1, 0,
                                            overlay);
    }
    for (auto& entry : memo.entries) {
        if (!entry.second.mesh) continue;
        Fast::Tavro::GrassSceneMesh copy = *entry.second.mesh;
        Fast::Tavro::RefreshGrassMemoDraw(copy, view, memo.CameraInverse(view));
        if (copy.overlayAlpha && copy.overlayAlpha->filler) {
            Fast::Tavro::GrassOverlayAlpha filled = *copy.overlayAlpha;
            filled.filler(filled);
        }
    }
    Fast::Tavro::GrassSceneBridge::Instance().Clear();
}

}  // namespace tavro_fuzz_grass_recognition
