#pragma once

// Scene frames with accepted draws and the cameras the scene-view tests publish.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/scene_view/pica_perspective_camera_state.h"

namespace scene_view_test {

using namespace Fast::Renderer3ds;
using Fast::Tavro::PicaSceneDrawRecordDesc;
using Fast::Tavro::PicaSceneFrame;

inline const std::string kVertex = "void main() { gl_Position = vec4(0.0); }\n";
inline const std::string kFragment = "void main() { pica_color = vec4(1.0); }\n";

// A draw the scene frame accepts, with one bound texture on unit 1; the spans point into the fixture.
struct DrawFixture {
    DrawFixture() {
        desc.draw_identity = 42;
        desc.composition_domain = 1;
        desc.composition_layer = 1;
        desc.raster.resolved = 1;
        desc.target.resolved = 1;
        desc.material.resolved = 1;
        desc.native_vertex = {1, kVertex};
        desc.native_fragment = {2, kFragment};
        desc.pipeline_vertex = {3, kVertex};
        desc.pipeline_fragment = {4, kFragment};
        desc.packed_bindings = bindings;
        desc.packed_attributes = attributes;
        desc.uniform_buffer = reinterpret_cast<VkBuffer_T*>(std::uintptr_t{0x10});
        desc.uniform_buffer_size = 1024;
        desc.vertex_uniforms = {0, 256};
        desc.fragment_uniforms = {256, 128};
        desc.vertex_buffer = reinterpret_cast<VkBuffer_T*>(std::uintptr_t{0x20});
        desc.vertex_buffer_size = 4096;
        desc.vertex_bindings = vertexBindings;
        desc.draw_count = 48;
        desc.textures = textures;
        desc.perspective = 1;
        desc.vertex_uniform_bytes = vertexUniforms;
        desc.fragment_uniform_bytes = fragmentUniforms;
    }

    static PicaSceneTextureBinding Texture(std::uint8_t unit, std::uint8_t bound) {
        PicaSceneTextureBinding texture;
        texture.image = reinterpret_cast<VkImage_T*>(std::uintptr_t{0x100} + unit);
        texture.width = 64;
        texture.height = 64;
        texture.mip_levels = 1;
        texture.unit = unit;
        texture.bound = bound;
        return texture;
    }

    std::vector<PicaNriPackedVertexBinding> bindings{{0, 32, false}};
    std::vector<PicaNriPackedVertexAttribute> attributes{{0, 0, 0, 0, 4, 0}, {1, 0, 16, 0, 3, 12}};
    std::vector<PicaSceneVertexBufferBinding> vertexBindings{{0, 0, 2048, 32}};
    std::vector<PicaSceneTextureBinding> textures{Texture(1, 1), Texture(0, 0)};
    std::vector<std::uint8_t> vertexUniforms = std::vector<std::uint8_t>(256, 0);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(128, 0);
    PicaSceneDrawRecordDesc desc;
};

// Records `draws` copies of the fixture draw, identities from 1.
inline bool RecordDraws(PicaSceneFrame& frame, std::size_t draws) {
    DrawFixture fixture;
    for (std::size_t i = 0; i < draws; ++i) {
        fixture.desc.draw_identity = i + 1;
        if (frame.Record(fixture.desc) != Fast::Tavro::PicaSceneRecordStatus::Recorded) return false;
    }
    return true;
}

// A camera the title published with its view known, revision 0.
inline PicaPerspectiveCameraState KnownCamera() {
    PicaPerspectiveCameraState camera;
    camera.source_block = 0x100200;
    camera.source_return = 0x100340;
    camera.left = -0.5f;
    camera.right = 0.5f;
    camera.bottom = -0.3f;
    camera.top = 0.3f;
    camera.near = 1.0f;
    camera.far = 1000.0f;
    camera.projection[0] = 2.0f;
    camera.eye = {0.0f, 10.0f, 20.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) camera.world_to_clip[i * 5] = 1.0f;
    camera.has_camera = true;
    return camera;
}

inline PicaPerspectiveCameraState Moved(PicaPerspectiveCameraState camera, float dx = 1.0f) {
    camera.eye[0] += dx;
    return camera;
}

inline PicaPerspectiveCameraState Unknown(PicaPerspectiveCameraState camera) {
    camera.has_camera = false;
    return camera;
}

inline PicaPerspectiveCameraState Revision(PicaPerspectiveCameraState camera, std::uint64_t revision) {
    camera.revision = revision;
    return camera;
}

inline PicaPerspectiveCameraState WithNaN(PicaPerspectiveCameraState camera) {
    camera.world_to_clip[7] = std::numeric_limits<float>::quiet_NaN();
    return camera;
}

// A frame sample that passes Available.
inline PicaFrameTemporalSample AvailableSample() {
    PicaFrameTemporalSample sample;
    sample.compositionMode = 0;
    sample.currentSequence = 3;
    sample.previousSequence = 2;
    sample.historyEpoch = 1;
    sample.simulationRateHz = 30;
    sample.presentationRateHz = 60;
    sample.subframes = 1;
    sample.alpha = 1.0f;
    sample.frameSeconds = 1.0f / 30.0f;
    return sample;
}

}  // namespace scene_view_test
