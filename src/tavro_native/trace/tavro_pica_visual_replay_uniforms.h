#pragma once

// The vertex-uniform, fragment-uniform and fragment-lighting layout records of the visual replay blob.

#include "tavro_native/pica/shader_state/pica_fragment_lighting_layout.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_uniform_state.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_native/trace/tavro_pica_visual_replay_primitives.h"

namespace TavroNativeGame {

namespace VisualReplay {

inline constexpr std::size_t kVertexUniformWords = 401;

// Words as held; fails only when the input runs out.
bool ReadVertexUniforms(Reader& reader, TavroPicaVertexUniformState& uniforms);
void WriteVertexUniforms(Writer& writer, const TavroPicaVertexUniformState& uniforms);

// One byte when absent; the result of the layout's validity rule when present.
bool ReadFragmentLightingLayout(Reader& reader, Fast::Renderer3ds::PicaFragmentLightingLayout& layout);
// Present exactly when the schema version is 1.
void WriteFragmentLightingLayout(Writer& writer, const Fast::Renderer3ds::PicaFragmentLightingLayout& layout);

}  // namespace VisualReplay

struct FragmentUniformCodec {
    // Groups a version lacks keep the default-constructed state's zeros.
    static bool ReadFragmentUniforms(VisualReplay::Reader& reader, TavroPicaFragmentUniformState& uniforms,
                                     bool level2, bool level5, bool level7, bool letter_a, bool letter_b,
                                     bool letter_c);
    // Every group, the newest form.
    static void WriteFragmentUniforms(VisualReplay::Writer& writer, const TavroPicaFragmentUniformState& uniforms);
};

}  // namespace TavroNativeGame
