#pragma once

// Fills a vertex hook layout's sub-layouts and their flag bits from the program's shapes. A shape
// that is not found leaves its sub-layout absent; recognition never fails the shader.

#include "tavro_native/shader/vertex/pica_vertex_output_semantics.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

void RecognisePicaVertexHookLayout(const TavroNativeGame::TavroPicaDrawPacket& packet, const SemanticSourceTable& slots,
                                   PicaVertexShaderHookLayout& layout);

}  // namespace Fast::Renderer3ds
