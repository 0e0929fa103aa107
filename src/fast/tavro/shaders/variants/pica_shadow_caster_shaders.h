#pragma once

// Shadow caster programs made from a draw's own generated programs: the vertex program with its final
// position replaced by a projection into a virtual shadow page or a point-light cube face, and the
// fragment program cut after its alpha test. Pure; failures are statuses, never exceptions.

#include <cstdint>
#include <string_view>

#include "fast/tavro/shaders/variants/pica_shadow_shader_text.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Tavro {

// Status 1 empty source; 2 the layout does not describe the source; 3 the program has no view-space
// position. Built: key = `key` xor 0x56534d5041474532. The page transform is the block
// TavroDirectionalShadowTransform (set 0, binding 30) and the push constant TavroVirtualShadowPage.
PicaShadowShaderText BuildPicaDirectionalShadowCasterShader(std::string_view vertexSource, std::uint64_t key,
                                                            const Renderer3ds::PicaVertexShaderHookLayout& layout);

// The same splice with the push constant TavroPointShadowFace; key = `key` xor 0x50545348444f5731.
PicaShadowShaderText BuildPicaPointShadowCasterShader(std::string_view vertexSource, std::uint64_t key,
                                                      const Renderer3ds::PicaVertexShaderHookLayout& layout);

// The fragment program up to the end of its alpha test, writing no colour, in render-interface form.
// Status 1 empty source; 2 the layout does not describe a canonical program; 4 no alpha-test end;
// 5 the render-interface form failed; 6 the colour output is not the single canonical one before the
// alpha-test end. Built: key = `key` xor 0x56534d414c504832.
PicaShadowShaderText BuildPicaShadowCasterAlphaFragmentShader(std::string_view fragmentSource, std::uint64_t key,
                                                              const Renderer3ds::PicaShaderHookLayout& layout);

}  // namespace Fast::Tavro
