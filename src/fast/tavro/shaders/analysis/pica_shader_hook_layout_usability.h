#pragma once

// Whether a hook layout can be spliced at all, before any builder looks at its offsets or flags.

#include "tavro_native/shader/pica_shader_hook_layout.h"

namespace Fast::Tavro {

// The layout of an analysed program with one colour output and a known depth state, whose main body
// lies inside the text it was made for. Unlike PicaShaderHookLayout::ValidFor it needs no source:
// callers that hold one compare its length themselves.
bool PicaShaderHookLayoutUsable(const Renderer3ds::PicaShaderHookLayout& layout);

}  // namespace Fast::Tavro
