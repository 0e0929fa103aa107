#pragma once

// A canonical program pair and a draw request the cache accepts, for the pipeline cache tests.

#include <string>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_request.h"

namespace pipeline_cache_test {

inline const std::string kVertexText = "layout(location=0) in vec4 a;\nvoid main() {\n    gl_Position = a;\n}\n";
inline const std::string kFragmentText =
    "layout(location=0) out vec4 pica_color;\nvoid main() {\n    pica_color = vec4(1.0);\n}\n";

// A scene draw that could take every effect: opaque world, perspective, depth tested and written,
// surface-lighting uniforms built, hooks that locate the lighting and the surface registers.
inline Fast::Tavro::PicaShaderPipelineRequest SceneRequest(const std::string& vertex = kVertexText,
                                                           const std::string& fragment = kFragmentText) {
    Fast::Tavro::PicaShaderPipelineRequest request;
    request.vertex_source = vertex;
    request.vertex_shader_identity = 0x1111;
    request.fragment_source = fragment;
    request.fragment_shader_identity = 0x2222;
    request.framebuffer_width = 400;
    request.framebuffer_height = 240;
    request.depth_test = 1;
    request.depth_write = 1;
    request.color_write_mask = 0xF;
    request.perspective = 1;
    request.composition_domain = 1;
    request.composition_layer = 1;
    request.surface_lighting_built = 1;
    request.temporal_vertex.hook_layout.surface.bytes.fill(0);
    request.fragment_hooks.lighting_offset = 10;
    request.fragment_hooks.lighting_end_offset = 20;
    request.fragment_hooks.flags = 0x300;
    return request;
}

// The layout the analysis finds for `fragment`, as a generator would supply it typed.
inline Fast::Renderer3ds::PicaShaderHookLayout TypedHooks(const std::string& fragment) {
    return Fast::Tavro::AnalyzePicaFragmentShaderHooks(fragment);
}

}  // namespace pipeline_cache_test
