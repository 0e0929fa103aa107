/*
 * Turns a draw's corners into an indexed triangle mesh with a placement and world bounds.
 * BuildInstance first tries the object-space route, whose mesh can be reused through the caller's
 * cache while only the matrix changes. When that route does not apply or fails, it poses each
 * vertex into world space and uses the identity matrix. Both routes share BuildMesh and differ
 * only in the reader that supplies positions.
 */
#include "fast/tavro/shadows/pica_gi_instance.h"

#include <new>
#include <unordered_map>

#include "fast/pica/pica_directional_shadow_directions.h"
#include "fast/pica/pica_vertex_pose.h"
#include "fast/tavro/shadows/pica_shadow_capture_walk.h"

namespace Fast::Renderer3ds {

namespace {

using namespace ShadowCapture;

// A non-indexed draw whose streams all hold one record would weld into a single point.
constexpr std::uint32_t kSharedRecordCornerLimit = 65536;

// Reads raw positions and notes whether each w was 1. Only x, y and z are kept, so a vertex with w
// 2 would lose its scale; the cleared flag makes BuildInstance discard such a mesh.
struct ObjectReader {
    const VertexGeometry::AttributeStream& position;
    bool homogeneous = true;

    bool operator()(std::uint32_t vertex, std::array<float, 3>& out) {
        std::array<float, 4> p{};
        if (!position.Read(vertex, p)) return false;
        if (p[3] != 1.0f) homogeneous = false;
        out = {p[0], p[1], p[2]};
        return true;
    }
};

// Poses each vertex while reading it, so the resulting mesh holds for this pose only and is not
// cached.
struct WorldReader {
    const PoseStreams& streams;
    VertexGeometry::Pose& pose;

    bool operator()(std::uint32_t vertex, std::array<float, 3>& out) {
        std::array<float, 4> p{};
        std::array<float, 4> indices{};
        std::array<float, 4> weights{};
        return streams.Read(vertex, p, indices, weights) && pose.Position(p, indices, weights, out);
    }
};

void Extend(ShadowBounds& bounds, const std::array<float, 3>& p) {
    // The first point sets both corners; starting from the default box could wrongly include the
    // origin.
    if (!bounds.valid) {
        bounds = {p, p, true};
        return;
    }
    for (int a = 0; a < 3; ++a) {
        bounds.min[a] = std::min(bounds.min[a], p[a]);
        bounds.max[a] = std::max(bounds.max[a], p[a]);
    }
}

// Welds the corners by vertex number and cuts them into triangles; null when a corner or a vertex
// cannot be read.
template <typename Reader>
std::shared_ptr<const PicaGiTriangleMesh> BuildMesh(const PicaShadowGeometryView& view, PicaSceneTopology topology,
                                                    const VertexGeometry::AttributeStream& position, Reader& reader) {
    // Only sizes the containers; the loop still visits view.count corners.
    const std::uint64_t reserved = BackedCorners(view, position);
    std::unordered_map<std::uint32_t, std::uint32_t> weld;
    weld.max_load_factor(1.0f);
    weld.reserve(reserved);
    std::vector<std::uint32_t> corners;
    corners.reserve(reserved);
    auto mesh = std::make_shared<PicaGiTriangleMesh>();
    for (std::uint32_t k = 0; k < view.count; ++k) {
        std::uint32_t vertex = 0;
        if (!CornerVertex(view, k, vertex)) return nullptr;
        // The next free index is computed before the insertion and used only if the vertex is new.
        // Vertex numbers 7, 9, 7 give the indices 0, 1, 0, and vertex 7 is read once. Welding goes
        // by number, so equal positions under different numbers stay separate.
        const auto [entry, inserted] = weld.try_emplace(vertex, static_cast<std::uint32_t>(mesh->vertices.size()));
        if (inserted) {
            std::array<float, 3> p{};
            if (!reader(vertex, p)) return nullptr;
            mesh->vertices.push_back(p);
            Extend(mesh->bounds, p);
        }
        corners.push_back(entry->second);
    }
    // A triangle with a repeated index has no area; strips often use such triangles to join
    // pieces.
    const auto distinct = [](std::uint32_t a, std::uint32_t b, std::uint32_t c) { return a != b && b != c && a != c; };
    const std::size_t n = corners.size();
    if (n >= 3) {
        // A strip makes a triangle of each three neighbouring corners, any other topology of each
        // separate group of three. Seven corners give up to five triangles as a strip and two as a
        // list, where the last corner is dropped.
        const std::size_t step = topology == PicaSceneTopology::TriangleStrip ? 1 : 3;
        for (std::size_t i = 2; i < n; i += step) {
            const std::uint32_t a = corners[i - 2], b = corners[i - 1], c = corners[i];
            if (distinct(a, b, c)) mesh->indices.insert(mesh->indices.end(), {a, b, c});
        }
    }
    return mesh;
}

PicaGiInstance BuildInstance(const PicaShadowGeometryView& view, PicaSceneTopology topology,
                             const PicaVertexShaderHookLayout& layout, std::uint32_t boolUniforms,
                             std::span<const std::uint8_t> uniformBytes, const std::array<float, 16>& viewToWorld,
                             std::uint64_t geometryKey, PicaGiGeometryCache& cache) {
    if (!TransformUsable(layout) || view.count < 3) return {};
    VertexGeometry::Pose pose(layout, boolUniforms, uniformBytes, viewToWorld);
    if (!pose.ok) return {};
    const PoseStreams streams = ResolvePoseStreams(view, layout, pose.skinned, pose.weighted);
    // Stops before BuildMesh would walk a huge corner count for a mesh without area; a count of
    // exactly 65536 still goes through.
    if (!view.indexed && streams.AllPerInstance() && view.count > kSharedRecordCornerLimit) return {};

    // Key 0 means that the draw has no key. Skinned draws stay out because their vertices do not
    // share one object-to-world matrix.
    if (geometryKey != 0 && !pose.skinned) {
        const std::array<float, 16> transform = ObjectToWorld(layout, uniformBytes, viewToWorld);
        std::shared_ptr<const PicaGiTriangleMesh> mesh;
        // A hit compares nothing but the key, neither view nor topology, so the key must change
        // whenever the geometry or the way it is cut into triangles does.
        if (cache.key == geometryKey && cache.mesh) {
            mesh = cache.mesh;
        } else {
            ObjectReader reader{streams.position};
            mesh = BuildMesh(view, topology, streams.position, reader);
            // The cache is written only once a whole mesh exists, so a failed read or an exception
            // in BuildMesh keeps the earlier entry. Instances that share a replaced mesh keep it
            // alive themselves.
            if (mesh && reader.homogeneous) {
                cache.key = geometryKey;
                cache.mesh = mesh;
            } else {
                // Dropping the mesh sends the draw on to the world-space route below, which reads
                // its vertices again.
                mesh = nullptr;
            }
        }
        if (mesh) {
            PicaGiInstance out;
            out.objectToWorld = transform;
            // Built from key and transform together, so it covers both which mesh is placed and
            // where.
            out.placementSignature = PlacementSignature(geometryKey, transform);
            if (mesh->bounds.valid) out.worldBounds = TransformShadowBounds(mesh->bounds, transform);
            out.mesh = std::move(mesh);
            return out;
        }
    }

    WorldReader reader{streams, pose};
    std::shared_ptr<const PicaGiTriangleMesh> mesh = BuildMesh(view, topology, streams.position, reader);
    if (!mesh) return {};
    PicaGiInstance out;
    // The vertices are already in world space, so the mesh bounds serve unchanged as world bounds.
    out.objectToWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    out.worldBounds = mesh->bounds;
    out.mesh = std::move(mesh);
    return out;
}

}  // namespace

PicaGiInstance BuildPicaGiInstance(const PicaShadowGeometryView& view, PicaSceneTopology topology,
                                   const PicaVertexShaderHookLayout& layout, std::uint32_t boolUniforms,
                                   std::span<const std::uint8_t> uniformBytes, const std::array<float, 16>& viewToWorld,
                                   std::uint64_t geometryKey, PicaGiGeometryCache& cache) {
    // A mesh too large for memory must not escape into the draw submission as an exception.
    try {
        return BuildInstance(view, topology, layout, boolUniforms, uniformBytes, viewToWorld, geometryKey, cache);
    } catch (const std::bad_alloc&) {
        // The partly built mesh is freed as the exception unwinds.
        return {};
    }
}

}  // namespace Fast::Renderer3ds
