// A guest draw's vertex bytes, index list, stream records and uniforms walked by the shadow caster
// and GI instance captures: any input must give a well-formed caster (category 0..4, the unavailable
// caster all zero, a finite box otherwise) and a mesh whose triangles index its vertices, without
// reading outside the bytes or sizing anything by the corner count alone.
//
// Input: control bytes (flags, influences, three attribute offsets, rate), count u32, base vertex i32,
// index offset u32, stream start u32, stream size u32, stride u32, boolean uniforms u32, uniform byte
// count u16, the uniform bytes, then the draw's bytes.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fast/tavro/shadows/pica_gi_instance.h"
#include "fast/tavro/shadows/pica_shadow_caster_builder.h"
#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "pica_vertex_fixture.h"

namespace tavro_fuzz_shadow_capture {

namespace {

using namespace Fast::Renderer3ds;

using Reader = tavro_fuzz::ByteReader;

void CheckCaster(const VirtualShadowCaster& caster) {
    if (caster.category > 4) std::abort();
    if (caster.category == 0) {
        if (!(caster == VirtualShadowCaster{})) std::abort();
        return;
    }
    if (!caster.bounds.valid) std::abort();
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(caster.bounds.min[a]) || !std::isfinite(caster.bounds.max[a])) std::abort();
        if (caster.bounds.min[a] > caster.bounds.max[a]) std::abort();
    }
    if ((caster.category == 1) != (caster.identity != 0)) std::abort();
}

}  // namespace

TAVRO_FUZZ_TARGET(shadow_capture) {
    Reader in(data, size);
    const std::uint8_t flags = in.Byte();
    const std::uint8_t influences = static_cast<std::uint8_t>(1 + in.Byte() % 4);
    const std::uint8_t positionOffset = in.Byte();
    const std::uint8_t indexOffset = in.Byte();
    const std::uint8_t weightOffset = in.Byte();
    const std::uint8_t rate = in.Byte();
    PicaShadowGeometryView view;
    view.count = in.Word();
    view.baseVertex = static_cast<std::int32_t>(in.Word());
    view.indexOffset = in.Word();
    const std::uint64_t streamStart = in.Word();
    const std::uint64_t streamSize = in.Word();
    const std::uint32_t stride = in.Word();
    const std::uint32_t booleans = in.Word();
    const std::uint32_t uniformCount = in.Byte() | std::uint32_t{in.Byte()} << 8;
    const std::span<const std::uint8_t> uniforms = in.Span(std::min<std::uint32_t>(uniformCount, 96 * 16));
    view.bytes = in.Rest();
    view.indexed = (flags & 1) != 0;
    view.baseAddress = 0x1000;

    const PicaShadowVertexStream streams[] = {{0, 0x1000 + streamStart, streamSize, stride}};
    const PicaShadowVertexAttribute attributes[] = {{pica_vertex_fixture::kPositionInput, 0, positionOffset},
                                                    {pica_vertex_fixture::kBoneIndexInput, 0, indexOffset},
                                                    {pica_vertex_fixture::kBoneWeightInput, 0, weightOffset}};
    const PicaShadowVertexBinding bindings[] = {{0, rate}};
    view.streams = streams;
    view.attributes = attributes;
    view.bindings = bindings;
    const PicaVertexShaderHookLayout layout = pica_vertex_fixture::Layout(influences);
    const std::array<float, 16> viewToWorld{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    PicaShadowCasterCache cache;
    PicaShadowCasterAnchor anchor;
    const std::uint64_t identity = (flags & 2) != 0 ? 0 : 0x77;
    const VirtualShadowCaster first = BuildPicaShadowCaster(view, layout, booleans, uniforms, viewToWorld, identity, cache, &anchor);
    CheckCaster(first);
    // Walked again at the same place: the anchor answers with what it stored.
    const VirtualShadowCaster second = BuildPicaShadowCaster(view, layout, booleans, uniforms, viewToWorld, identity, cache, &anchor);
    CheckCaster(second);
    if (first.category == 1 && !(second == first)) std::abort();
    CheckCaster(BuildPicaShadowCaster(view, layout, booleans, uniforms, viewToWorld, identity, cache, nullptr));

    PicaGiGeometryCache giCache;
    const PicaSceneTopology topology = (flags & 4) != 0 ? PicaSceneTopology::TriangleStrip : PicaSceneTopology::TriangleList;
    const PicaGiInstance instance =
        BuildPicaGiInstance(view, topology, layout, booleans, uniforms, viewToWorld, (flags & 8) != 0 ? 0 : 5, giCache);
    if (instance.mesh) {
        const PicaGiTriangleMesh& mesh = *instance.mesh;
        if (mesh.indices.size() % 3 != 0 || mesh.vertices.size() > view.count) std::abort();
        for (const std::uint32_t index : mesh.indices) {
            if (index >= mesh.vertices.size()) std::abort();
        }
        if (mesh.bounds.valid != !mesh.vertices.empty()) std::abort();
    }
}

}  // namespace tavro_fuzz_shadow_capture
