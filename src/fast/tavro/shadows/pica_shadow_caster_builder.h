#pragma once

// A draw's directional shadow caster from its repacked vertices, and the alpha-tested material hash
// folded into an alpha-tested caster's stamp.

#include <array>
#include <cstdint>
#include <span>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shadows/pica_shadow_caster_records.h"
#include "fast/tavro/shadows/pica_shadow_geometry_view.h"
#include "fast/tavro/shadows/virtual_shadow_caster.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

// The draw's world box through the transform or skinning its vertex program applies, with a category
// (0 unavailable, 1 rigid, 2 uncacheable, 3 skinned, 4 nonhomogeneous), a placement identity and a
// content stamp. `uniformBytes` are the float registers after the 80-byte header; `drawIdentity` 0
// means none; the cache and the anchor (null: none) belong to the caller. A rigid identified draw
// that stayed within its anchor's tolerance, or matches the cache when there is no anchor, reads no
// vertex. A failure gives the unavailable caster and leaves the cache and the anchor as they were.
VirtualShadowCaster BuildPicaShadowCaster(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& layout,
                                          std::uint32_t boolUniforms, std::span<const std::uint8_t> uniformBytes,
                                          const std::array<float, 16>& viewToWorld, std::uint64_t drawIdentity,
                                          PicaShadowCasterCache& cache, PicaShadowCasterAnchor* anchor);

}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

// Element u of `textureRecordIdentities` is the replacement identity of the texture unit u was given
// (0 for the title's own texture). Covers what can change an alpha-tested silhouette: the combiner and
// alpha-test uniforms, LOD bias, the procedural texture when enabled, and each texture's content,
// replacement and sampling state; reads only the bytes the uniform span holds.
std::uint64_t HashAlphaCasterMaterial(const Renderer3ds::PicaDrawView& view,
                                      const std::array<std::uint64_t, 3>& textureRecordIdentities);

}  // namespace Fast::Tavro
