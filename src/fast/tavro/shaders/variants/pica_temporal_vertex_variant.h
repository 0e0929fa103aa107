#pragma once

// Temporal vertex variants: the generated vertex program evaluated once more with the previous
// frame's uniforms, both clip positions jittered and handed to the fragment stage at locations 7 and
// 8; optionally with the vertex surface shader. Pure; any thread.

#include <cstdint>
#include <string_view>

#include "fast/tavro/shaders/variants/pica_shader_text_variant.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"

namespace Fast::Tavro {

inline constexpr std::uint64_t kPicaTemporalVertexKeySalt = 0x54454D504A495454ull;
inline constexpr std::uint64_t kPicaSurfaceVertexKeySalt = 0x5355524641434532ull;

// The draw path's form: the regions and previous texts come from the program view only.
PicaShaderTextVariant BuildPicaVertexInstrumentation(std::string_view source, std::uint64_t key,
                                                     const Renderer3ds::PicaTemporalVertexProgramView& view,
                                                     bool temporal, bool surface);

// The standalone temporal form: without a usable view the regions are found by scanning the text.
PicaShaderTextVariant BuildPicaTemporalVertexVariant(std::string_view source, std::uint64_t key,
                                                     const Renderer3ds::PicaTemporalVertexProgramView* view);

// Both forms above; `scan_fallback` allows locating the regions in the text when the view is unusable.
PicaShaderTextVariant BuildTemporalVertexVariantImpl(std::string_view source, std::uint64_t key,
                                                     const Renderer3ds::PicaTemporalVertexProgramView* view,
                                                     bool scan_fallback, bool temporal, bool surface);

}  // namespace Fast::Tavro
