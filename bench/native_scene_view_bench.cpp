// What every extension hook pays to republish the frame's scene: an unchanged NativeSceneView::Publish,
// and the publication adapter's Publish over a 2,000-draw stream.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/native_scene_view.h"
#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/backends/vulkan_pica/pica_scene_publication_adapter.h"

namespace {

using namespace Fast::Tavro;
using namespace Fast::Renderer3ds;

constexpr std::size_t kDraws = 2000;
constexpr std::uint64_t kFrame = 900;

const std::string kVertex = "void main() { gl_Position = vec4(0.0); }\n";
const std::string kFragment = "void main() { pica_color = vec4(1.0); }\n";

// The same fixed camera goes into every publication, so the camera never makes one publication
// differ from another.
PicaPerspectiveCameraState Camera() {
    PicaPerspectiveCameraState camera;
    camera.left = -0.5f;
    camera.right = 0.5f;
    camera.bottom = -0.3f;
    camera.top = 0.3f;
    camera.near = 1.0f;
    camera.far = 1000.0f;
    camera.eye = {0.0f, 10.0f, 20.0f};
    // Indices 0, 5, 10 and 15 are the diagonal of the 4x4 matrix.
    for (int i = 0; i < 4; ++i) camera.world_to_clip[i * 5] = 1.0f;
    camera.has_camera = true;
    return camera;
}

// A scene frame recording kFrame with kDraws accepted draws, one vertex binding each.
bool FillFrame(PicaSceneFrame& frame) {
    std::vector<PicaNriPackedVertexBinding> bindings{{0, 32, false}};
    std::vector<PicaNriPackedVertexAttribute> attributes{{0, 0, 0, 0, 4, 0}};
    // The range is 2048 bytes at a stride of 32, which is 64 vertices; the 48 that each draw uses
    // take 1536 bytes and fit.
    std::vector<PicaSceneVertexBufferBinding> vertexBindings{{0, 0, 2048, 32}};
    std::vector<std::uint8_t> vertexUniforms(256, 0);
    std::vector<std::uint8_t> fragmentUniforms(128, 0);
    PicaSceneDrawRecordDesc desc;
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
    // No Vulkan device exists in this benchmark, so the two buffer handles are only distinct
    // non-null values and must not reach a Vulkan call.
    desc.uniform_buffer = reinterpret_cast<VkBuffer_T*>(std::uintptr_t{0x10});
    desc.uniform_buffer_size = 1024;
    // The vertex block takes bytes 0 to 255 and the fragment block bytes 256 to 383 of the
    // 1024-byte buffer. The sizes match the two byte vectors above.
    desc.vertex_uniforms = {0, 256};
    desc.fragment_uniforms = {256, 128};
    desc.vertex_buffer = reinterpret_cast<VkBuffer_T*>(std::uintptr_t{0x20});
    desc.vertex_buffer_size = 4096;
    desc.vertex_bindings = vertexBindings;
    desc.draw_count = 48;
    desc.vertex_uniform_bytes = vertexUniforms;
    desc.fragment_uniform_bytes = fragmentUniforms;
    frame.BeginFrame(1, kFrame);
    for (std::size_t i = 0; i < kDraws; ++i) {
        // One description serves every draw; only the identity changes, running from 1 to 2000.
        desc.draw_identity = i + 1;
        if (frame.Record(desc) != PicaSceneRecordStatus::Recorded) return false;
    }
    return true;
}

void BM_NativeSceneViewUnchangedPublish(benchmark::State& state) {
    PicaSceneFrame frame;
    if (!FillFrame(frame)) return state.SkipWithError("the scene frame refused a draw");
    NativeSceneView view;
    const std::optional<PicaPerspectiveCameraState> camera = Camera();
    // This first publication happens outside the timing and builds the scene. The loop then passes
    // the same frame number, frame and camera, so it measures only the unchanged case.
    view.Publish(kFrame, frame, camera);
    for (auto _ : state) {
        benchmark::DoNotOptimize(view.Publish(kFrame, frame, camera));
    }
    // The generation must still be 1 after the loop; a higher value would mean that the timed
    // calls rebuilt the scene and the result is not the unchanged cost.
    if (view.Generation() != 1) state.SkipWithError("a republication changed the scene");
}
BENCHMARK(BM_NativeSceneViewUnchangedPublish);

void BM_PicaScenePublicationAdapterPublish(benchmark::State& state) {
    PicaSceneFrame frame;
    if (!FillFrame(frame)) return state.SkipWithError("the scene frame refused a draw");
    NativeSceneView view;
    // The adapter reads the view, so the view has to hold this frame before the loop starts.
    view.Publish(kFrame, frame, Camera());
    PicaScenePublicationAdapter adapter;
    for (auto _ : state) {
        // Nothing is published through the adapter beforehand, so its first publication is part of
        // the timing.
        benchmark::DoNotOptimize(adapter.Publish(kFrame, frame, view));
    }
    if (adapter.View().PublishedCount() != 3) state.SkipWithError("the adapter did not publish all three");
    state.counters["draws"] = static_cast<double>(kDraws);
}
BENCHMARK(BM_PicaScenePublicationAdapterPublish);

}  // namespace
