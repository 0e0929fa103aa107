#pragma once

// The vertex input of one draw as the geometry registry takes it, and the view the shadow and GI
// captures walk over its repacked geometry. Shared by every path that places a draw's geometry.

#include <cstdint>
#include <vector>

#include "fast/pica/pica_geometry_registry.h"
#include "fast/pica/pica_nri_vertex_layout.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shadows/pica_shadow_geometry_view.h"

namespace Fast {

// The draw's source streams, bindings and attributes with their NRI vertex input layout. The streams
// point into the view.
struct PicaDrawVertexInput {
    std::vector<Renderer3ds::PicaNriSourceVertexStream> streams;
    std::vector<Renderer3ds::PicaNriSourceVertexBinding> bindings;
    std::vector<Renderer3ds::PicaNriSourceVertexAttribute> attributes;
    Renderer3ds::PicaNriVertexInputLayout layout;

    bool LayoutUsable() const { return layout.error.empty() && !layout.bindings.empty() && !layout.attributes.empty(); }
};

PicaDrawVertexInput BuildPicaDrawVertexInput(const Renderer3ds::PicaDrawView& view);

// The registry request of the draw, packed streams requested; it points into `input` and the view.
Tavro::PicaGeometryRequest BuildPicaDrawGeometryRequest(const Renderer3ds::PicaDrawView& view,
                                                        const PicaDrawVertexInput& input, std::uint64_t frame);

// A caster's or GI instance's view of prepared geometry; `view` points into the other members and
// into the geometry, so the value must stay where it was built.
struct PicaDrawShadowGeometry {
    PicaDrawShadowGeometry(const Tavro::PicaPreparedGeometry& geometry, const PicaDrawVertexInput& input,
                           std::int32_t baseVertex);
    PicaDrawShadowGeometry(const PicaDrawShadowGeometry&) = delete;
    PicaDrawShadowGeometry& operator=(const PicaDrawShadowGeometry&) = delete;

    std::vector<Renderer3ds::PicaShadowVertexStream> streams;
    std::vector<Renderer3ds::PicaShadowVertexAttribute> attributes;
    std::vector<Renderer3ds::PicaShadowVertexBinding> bindings;
    Renderer3ds::PicaShadowGeometryView view;
};

}  // namespace Fast
