/*
 * Finds the edges where two smoothly joined triangles meet with different texture coordinates, and
 * writes float words that tell, for each triangle, what lies across such seams. Resolve decodes
 * the texture mapping and the pose, has Build derive the topology when the geometry or its layout
 * changes, and has Evaluate pose the vertices and write the words when the uniforms in use change.
 * Impl carries the topology, the words and the hash of their inputs from call to call, for one
 * geometry at a time. The result is returned by reference into that state, so a later Resolve can
 * change it.
 */
#include "fast/pica/pica_pbr_seam_cache.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "fast/pica/pica_vertex_pose.h"
#include "fast/pica/vertex_geometry.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace Fast::Renderer3ds {

namespace {

namespace at = PicaVertexLayoutByte;

using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;

// Marks a corner set whose fan is not written yet, and bounds the 32-bit codes, which must stay
// below it.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Edge e of a triangle runs from corner (e + 1) mod 3 to corner (e + 2) mod 3.
struct Edge {
    std::uint32_t triangle = 0;
    std::uint32_t edge = 0;
    // Weld numbers in the triangle's own winding direction, which Build needs to tell whether two
    // triangles run along an edge in opposite directions.
    std::uint32_t startWeld = 0;
    std::uint32_t endWeld = 0;
};

// Edge e lies opposite corner e: edge 0 runs from corner 1 to corner 2, and edge 2 from corner 0
// to corner 1.
std::uint32_t StartCorner(std::uint32_t edge) { return (edge + 1) % 3; }
std::uint32_t EndCorner(std::uint32_t edge) { return (edge + 2) % 3; }

// Works in double, where the product of two floats is exact and cannot overflow.
double Dot(const Float3& a, const Float3& b) {
    return double{a[0]} * b[0] + double{a[1]} * b[1] + double{a[2]} * b[2];
}

Float3 Xyz(const Float4& v) { return {v[0], v[1], v[2]}; }

// Whether two directions agree within the 0.9999 cosine; false when either is (nearly) zero.
bool SameDirection(const Float3& n, const Float3& m) {
    const double nn = Dot(n, n);
    const double mm = Dot(m, m);
    // The limits apply to squared lengths, so a vector shorter than about 1e-10 has no direction.
    // The cosine allows about 0.8 degrees. A NaN makes a comparison false and so counts as a
    // different direction.
    return nn > 1e-20 && mm > 1e-20 && Dot(n, m) > 0.9999 * std::sqrt(nn) * std::sqrt(mm);
}

// Position, bone indices and bone weights as compared for welding: exact float equality, so negative
// zero is folded into zero before the bits are compared.
struct WeldKey {
    // Four values each for position, bone indices and bone weights, in that order.
    std::array<std::uint32_t, 12> bits{};
    friend bool operator==(const WeldKey&, const WeldKey&) = default;
};

struct WeldKeyHash {
    // The hash just picks the bucket; the map still compares all twelve words, so a collision
    // cannot weld different vertices.
    std::size_t operator()(const WeldKey& key) const {
        return static_cast<std::size_t>(TavroNativeGame::TavroPicaContentHashWords(key.bits));
    }
};

// Union-find over corner codes, with path compression.
class CornerSets {
public:
    explicit CornerSets(std::size_t codes) : parent_(codes) {
        for (std::size_t i = 0; i < codes; ++i) parent_[i] = static_cast<std::uint32_t>(i);
    }
    // The first loop finds the root, the second points every code on the way straight at it.
    // Parents change during a lookup, which is why this is not const.
    std::uint32_t Find(std::uint32_t code) {
        std::uint32_t root = code;
        while (parent_[root] != root) root = parent_[root];
        while (parent_[code] != root) code = std::exchange(parent_[code], root);
        return root;
    }
    void Merge(std::uint32_t a, std::uint32_t b) {
        const std::uint32_t x = Find(a);
        const std::uint32_t y = Find(b);
        // The smaller root wins, so the root of a set is its smallest code, whatever the order of
        // the merges.
        if (x != y) parent_[std::max(x, y)] = std::min(x, y);
    }

private:
    std::vector<std::uint32_t> parent_;
};

// Stores an integer in a float word bit for bit. A numeric conversion would round values above
// 2^24, so a reader has to reinterpret the bits.
float Bits(std::uint32_t value) { return std::bit_cast<float>(value); }

}  // namespace

struct PicaPbrSeamCache::Impl {
    // One distinct input vertex of the geometry.
    struct Vertex {
        Float4 position{};
        Float4 normal{};
        Float4 texcoord{};
        Float4 boneIndices{};
        Float4 boneWeights{};
        std::uint32_t weld = 0;  // equal for equal position, bone indices and bone weights
    };

    struct Triangle {
        std::array<std::uint32_t, 3> corners{};     // vertex slots
        // The added 1 keeps 0 free for "no seam": edge 2 of triangle 4 is stored as 4 * 3 + 2 + 1
        // = 15.
        std::array<std::uint32_t, 3> neighbours{};  // per edge: 0, or neighbour triangle * 3 + its edge + 1
        // Index into fans of the first corner code for that corner; without meaning where the
        // count is 0.
        std::array<std::uint32_t, 3> fanStarts{};
        std::array<std::uint32_t, 3> fanCounts{};  // 0 when the corner touches no seam
        Float3 normal{};                           // unnormalised; zero for a degenerate triangle
    };

    // Normal and texture coordinate are left out, because vertices that differ just in those must
    // still weld for a seam between them to be found.
    static WeldKey MakeWeldKey(const Vertex& vertex) {
        WeldKey key;
        std::size_t i = 0;
        for (const Float4* part : {&vertex.position, &vertex.boneIndices, &vertex.boneWeights}) {
            // Adding positive zero turns -0.0 into +0.0 and leaves other numbers unchanged.
            for (const float value : *part) key.bits[i++] = std::bit_cast<std::uint32_t>(value + 0.0f);
        }
        return key;
    }

    bool Build(const PicaShadowGeometryView& geometry, const PicaVertexShaderHookLayout& hookLayout,
               const PicaAffineUv& affineUv, const VertexGeometry::Pose& pose, bool strip);
    const PicaPbrSeamResolution& Fail(const char* text);
    void ComputeUniformMask(const PicaVertexShaderHookLayout& hookLayout, bool skinnedPose);
    std::uint64_t InputsHash(const PicaAffineUv& affineUv, std::span<const std::uint8_t> uniforms) const;
    // Poses the vertices and writes the words; false (with the failure set) when a vertex cannot be posed.
    bool Evaluate(const PicaAffineUv& affineUv, VertexGeometry::Pose& pose);

    // Key of the geometry that the topology was built from; 0 while there is no build to reuse.
    std::uint64_t key = 0;
    // Hash of the inputs behind the current words; empty when the words must be evaluated again.
    std::optional<std::uint64_t> inputsHash;
    std::int32_t baseVertex = 0;
    bool strip = false;
    bool skinned = false;
    bool weighted = false;
    std::uint8_t texcoordRegister = kPicaVertexLayoutUnset;
    PicaVertexShaderHookLayout layout;
    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles;
    std::vector<std::uint32_t> fans;  // corner codes
    std::bitset<96> uniformMask;
    std::vector<Float3> posed;
    std::vector<std::array<float, 2>> uvs;
    // The mapping with which the current texture coordinates were written; it counts only while
    // matrixValid is set.
    std::array<float, 6> matrix{};
    bool matrixValid = false;
    PicaPbrSeamResolution resolution;
};

// Drops the words and the input hash, so the next usable call evaluates again. The key, the
// topology and seamEdges stay, so a failed pose alone does not force a new build.
const PicaPbrSeamResolution& PicaPbrSeamCache::Impl::Fail(const char* text) {
    resolution.words.clear();
    resolution.triangleCount = 0;
    resolution.status = text;
    inputsHash.reset();
    return resolution;
}

// Derives everything that does not depend on uniform values. A mesh without seams is a success
// with its own status; false means that the inputs cannot be used, and the members may then be
// half filled.
bool PicaPbrSeamCache::Impl::Build(const PicaShadowGeometryView& geometry, const PicaVertexShaderHookLayout& hookLayout,
                                   const PicaAffineUv& affineUv, const VertexGeometry::Pose& pose, bool isStrip) {
    vertices.clear();
    // Must be emptied before the resize below, which then creates fresh triangles; otherwise
    // neighbours, fans and normals of the previous geometry would survive.
    triangles.clear();
    fans.clear();
    posed.clear();
    uvs.clear();
    resolution.words.clear();
    resolution.triangleCount = 0;
    resolution.seamEdges = 0;
    // Makes the next Evaluate write every word and not just the positions.
    matrixValid = false;

    const PicaVertexTransformLayout& transform = hookLayout.transform;
    const std::uint64_t count = geometry.count;
    // Fewer than three corners form no triangle, and refusing them also keeps count - 2 from
    // wrapping.
    if (!transform.Available() || count < 3) return false;
    // Every index is read, and every distinct vertex needs bytes of its own in a per-vertex stream, so
    // both bound what is allocated below by the geometry's own bytes.
    const std::uint64_t byteCount = geometry.bytes.size();
    if (geometry.indexed) {
        // The offset is tested first so that the subtraction cannot wrap, and the byte count is
        // halved because doubling the index count could overflow.
        if (geometry.indexOffset > byteCount || (byteCount - geometry.indexOffset) / 2 < count) return false;
    } else if (count > byteCount) {
        return false;
    }
    // Five corners make three strip triangles, while seven corners make two list triangles and the
    // last corner is ignored.
    const std::uint64_t triangleCount = isStrip ? count - 2 : count / 3;
    // Neighbour codes and corner codes are 32-bit.
    if (3 * triangleCount + 3 > kNone) return false;

    using VertexGeometry::AttributeStream;
    const AttributeStream position = VertexGeometry::ResolveAttribute(geometry, transform.bytes[at::kPositionInput]);
    const AttributeStream normal = VertexGeometry::ResolveAttribute(geometry, transform.bytes[at::kNormalInput]);
    const AttributeStream texcoord = VertexGeometry::ResolveAttribute(geometry, affineUv.texcoordRegister);
    AttributeStream boneIndices;
    AttributeStream boneWeights;
    if (pose.skinned) {
        boneIndices = VertexGeometry::ResolveAttribute(geometry, hookLayout.skeleton.bytes[at::kBoneIndexInput]);
        if (boneIndices.stride == 0) return false;
    }
    if (pose.weighted) {
        boneWeights = VertexGeometry::ResolveAttribute(geometry, hookLayout.skeleton.bytes[at::kBoneWeightInput]);
        if (boneWeights.stride == 0) return false;
    }
    // A stride of 0 marks an attribute without a usable stream; these three are needed for every
    // geometry.
    if (position.stride == 0 || normal.stride == 0 || texcoord.stride == 0) return false;

    std::unordered_map<std::uint32_t, std::uint32_t> slots;
    std::unordered_map<WeldKey, std::uint32_t, WeldKeyHash> welds;
    std::vector<std::uint32_t> cornerSlots;
    cornerSlots.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::int64_t number = static_cast<std::int64_t>(i);
        if (geometry.indexed) {
            const std::uint8_t* index = geometry.bytes.data() + geometry.indexOffset + 2 * i;
            // Put together from two bytes, low byte first, so the index data need not be aligned.
            number = index[0] | (index[1] << 8);
        }
        // The base vertex is signed, so the sum is kept in 64 bits and checked before it is
        // narrowed.
        number += geometry.baseVertex;
        if (number < 0 || number > std::int64_t{kNone}) return false;
        const auto vertexNumber = static_cast<std::uint32_t>(number);
        // A new vertex number gets the next free slot, which is right only because every
        // successful insertion is followed by exactly one push_back below. Repeated numbers reuse
        // their slot.
        const auto [found, inserted] = slots.try_emplace(vertexNumber, static_cast<std::uint32_t>(vertices.size()));
        if (inserted) {
            if (vertices.size() >= byteCount) return false;
            Vertex vertex;
            if (!position.Read(vertexNumber, vertex.position) || !normal.Read(vertexNumber, vertex.normal) ||
                !texcoord.Read(vertexNumber, vertex.texcoord)) {
                return false;
            }
            if (pose.skinned && !boneIndices.Read(vertexNumber, vertex.boneIndices)) return false;
            if (pose.weighted && !boneWeights.Read(vertexNumber, vertex.boneWeights)) return false;
            // Weld numbers count up from 0 in order of first appearance; the size is taken before
            // the insertion, and a known key keeps its number.
            vertex.weld = welds.try_emplace(MakeWeldKey(vertex), static_cast<std::uint32_t>(welds.size())).first->second;
            vertices.push_back(vertex);
        }
        cornerSlots.push_back(found->second);
    }

    triangles.resize(triangleCount);
    for (std::uint64_t t = 0; t < triangleCount; ++t) {
        Triangle& triangle = triangles[t];
        if (isStrip) {
            triangle.corners = {cornerSlots[t], cornerSlots[t + 1], cornerSlots[t + 2]};
            // Every second strip triangle has reversed winding. Corners 0, 1, 2, 3 become (0, 1,
            // 2) and (2, 1, 3), which run along their shared edge in opposite directions, as the
            // seam test below demands.
            if (t % 2 == 1) std::swap(triangle.corners[0], triangle.corners[1]);
        } else {
            triangle.corners = {cornerSlots[3 * t], cornerSlots[3 * t + 1], cornerSlots[3 * t + 2]};
        }
        const Float4& a = vertices[triangle.corners[0]].position;
        const Float4& b = vertices[triangle.corners[1]].position;
        const Float4& c = vertices[triangle.corners[2]].position;
        // Uses the positions before posing, so the topology stays valid when the pose changes.
        const double u[3] = {double{b[0]} - a[0], double{b[1]} - a[1], double{b[2]} - a[2]};
        const double v[3] = {double{c[0]} - a[0], double{c[1]} - a[1], double{c[2]} - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // A triangle with almost no area keeps its zero normal, which excludes it from the edge
        // search.
        if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] > 1e-20) {
            triangle.normal = {VertexGeometry::RoundToFloat(n[0]), VertexGeometry::RoundToFloat(n[1]),
                               VertexGeometry::RoundToFloat(n[2])};
        }
    }

    // Edges grouped by their unordered weld pair; within a pair in triangle and edge order.
    struct KeyedEdge {
        std::uint64_t pair;
        Edge edge;
    };
    std::vector<KeyedEdge> edges;
    edges.reserve(3 * triangles.size());
    for (std::uint32_t t = 0; t < triangles.size(); ++t) {
        const Triangle& triangle = triangles[t];
        // Skipped for edges but kept in the list, so that the codes triangle * 3 + corner still
        // match their triangles.
        if (triangle.normal == Float3{}) continue;
        for (std::uint32_t e = 0; e < 3; ++e) {
            const std::uint32_t start = vertices[triangle.corners[StartCorner(e)]].weld;
            const std::uint32_t end = vertices[triangle.corners[EndCorner(e)]].weld;
            // Both ends are the same surface point, so the edge has no length.
            if (start == end) continue;
            // The smaller weld goes into the upper half, so an edge from 7 to 3 and one from 3 to
            // 7 get the same value.
            const std::uint64_t pair = std::uint64_t{std::min(start, end)} << 32 | std::max(start, end);
            edges.push_back({pair, {t, e, start, end}});
        }
    }
    std::ranges::sort(edges, [](const KeyedEdge& x, const KeyedEdge& y) {
        // std::sort is not stable, so ties are settled by triangle and edge to make the order, and
        // with it the result, repeatable.
        return x.pair != y.pair ? x.pair < y.pair : x.edge.triangle * 3 + x.edge.edge < y.edge.triangle * 3 + y.edge.edge;
    });

    CornerSets sets(3 * triangles.size());
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j].pair == edges[i].pair) ++j;
        // An edge used once is a border, and with three or more users there is no single
        // neighbour, so both cases are passed over.
        const bool twoEdges = j - i == 2;
        const std::size_t first = i;
        i = j;
        if (!twoEdges) continue;
        const Edge& a = edges[first].edge;
        const Edge& b = edges[first + 1].edge;
        // Neighbours with matching winding run along the shared edge in opposite directions, so
        // the start of one must be the end of the other.
        if (a.triangle == b.triangle || a.startWeld != b.endWeld || a.endWeld != b.startWeld) continue;
        Triangle& ta = triangles[a.triangle];
        Triangle& tb = triangles[b.triangle];
        const double ff = Dot(ta.normal, ta.normal);
        const double gg = Dot(tb.normal, tb.normal);
        // Normals that point almost exactly opposite ways mean that the two triangles lie back to
        // back.
        if (Dot(ta.normal, tb.normal) <= -0.9999 * std::sqrt(ff) * std::sqrt(gg)) continue;  // folded

        // The two surface points of the edge, each as this corner and the one across.
        const std::uint32_t points[2][2] = {{a.triangle * 3 + StartCorner(a.edge), b.triangle * 3 + EndCorner(b.edge)},
                                            {a.triangle * 3 + EndCorner(a.edge), b.triangle * 3 + StartCorner(b.edge)}};
        // Undoes triangle * 3 + corner: code 14 is corner 2 of triangle 4.
        const auto vertexOf = [&](std::uint32_t code) -> const Vertex& {
            return vertices[triangles[code / 3].corners[code % 3]];
        };
        // The normals must agree at both ends; one differing end is enough to make the edge hard.
        const bool smooth = std::ranges::all_of(points, [&](const std::uint32_t(&point)[2]) {
            return SameDirection(Xyz(vertexOf(point[0]).normal), Xyz(vertexOf(point[1]).normal));
        });
        if (!smooth) continue;  // a hard edge
        bool continuous = true;
        for (const auto& point : points) {
            // Done for edges without a seam as well, so that a set gathers the corners all round a
            // surface point and not just the two beside the seam.
            sets.Merge(point[0], point[1]);
            const Float4& x = vertexOf(point[0]).texcoord;
            const Float4& y = vertexOf(point[1]).texcoord;
            // Compares the coordinates as stored, before the affine mapping, so a change of the
            // matrix needs no new search.
            continuous = continuous && x[0] == y[0] && x[1] == y[1];
        }
        // This test has to follow the merges above, because continuous edges must join their
        // corners too.
        if (continuous) continue;
        // Both sides record each other, while the pair counts as one seam edge.
        ta.neighbours[a.edge] = b.triangle * 3 + b.edge + 1;
        tb.neighbours[b.edge] = a.triangle * 3 + a.edge + 1;
        ++resolution.seamEdges;
    }
    if (resolution.seamEdges == 0) {
        resolution.status = kPicaPbrNoSeams;
        return true;
    }

    // Members of every set in ascending code order, by counting sort over the roots.
    const auto codes = static_cast<std::uint32_t>(3 * triangles.size());
    std::vector<std::uint32_t> roots(codes);
    // Sizes are counted one place after their root, so the running sum below turns them into start
    // positions. For the sets {0, 4}, {1} and {2, 3, 5} the starts become 0, 2, 3, 6, 6, 6, 6, and
    // the size of a set is the difference between its start and the next entry.
    std::vector<std::uint32_t> setStarts(codes + 1, 0);
    for (std::uint32_t code = 0; code < codes; ++code) {
        roots[code] = sets.Find(code);
        ++setStarts[roots[code] + 1];
    }
    for (std::uint32_t r = 0; r < codes; ++r) setStarts[r + 1] += setStarts[r];
    std::vector<std::uint32_t> members(codes);
    {
        std::vector<std::uint32_t> next(setStarts.begin(), setStarts.end() - 1);
        // Walking the codes upwards is what puts the members of each set in ascending order.
        for (std::uint32_t code = 0; code < codes; ++code) members[next[roots[code]]++] = code;
    }
    std::vector<std::uint32_t> written(codes, kNone);
    for (std::uint32_t t = 0; t < triangles.size(); ++t) {
        Triangle& triangle = triangles[t];
        for (std::uint32_t e = 0; e < 3; ++e) {
            if (triangle.neighbours[e] == 0) continue;
            for (const std::uint32_t corner : {StartCorner(e), EndCorner(e)}) {
                const std::uint32_t root = roots[t * 3 + corner];
                const std::uint32_t begin = setStarts[root];
                const std::uint32_t size = setStarts[root + 1] - begin;
                // Each set is copied into fans once at most; its other corners at seams point to
                // the same run.
                if (written[root] == kNone) {
                    written[root] = static_cast<std::uint32_t>(fans.size());
                    fans.insert(fans.end(), members.begin() + begin, members.begin() + begin + size);
                }
                triangle.fanStarts[corner] = written[root];
                triangle.fanCounts[corner] = size;
            }
        }
    }
    resolution.status = kPicaPbrSeamsReady;
    return true;
}

// Marks the uniform registers whose contents affect the posed positions. InputsHash reads these
// alone, so a register missing here could change without the words being updated.
void PicaPbrSeamCache::Impl::ComputeUniformMask(const PicaVertexShaderHookLayout& hookLayout, bool skinnedPose) {
    uniformMask.reset();
    for (const std::size_t base : {at::kViewBase, at::kModelBase}) {
        // The view and model matrices take three registers each, one for each row.
        for (std::size_t row = 0; row < 3; ++row) uniformMask.set(hookLayout.transform.bytes[base] + row);
    }
    if (!skinnedPose) return;
    // The pose is ok, so every location is a register below 96 and the bone base at most 93.
    for (const std::size_t location : at::kPoseLocations) uniformMask.set(hookLayout.surface.bytes[location]);
    // The number of bones in use is not known here, so every register from the bone base to 95 is
    // included.
    for (std::size_t reg = hookLayout.skeleton.bytes[at::kBoneBase]; reg < uniformMask.size(); ++reg) {
        uniformMask.set(reg);
    }
}

std::uint64_t PicaPbrSeamCache::Impl::InputsHash(const PicaAffineUv& affineUv,
                                                 std::span<const std::uint8_t> uniforms) const {
    std::array<std::uint8_t, sizeof(affineUv.matrix)> matrixBytes;
    std::memcpy(matrixBytes.data(), affineUv.matrix.data(), matrixBytes.size());
    // The matrix starts the hash, and each marked register is chained in with the previous result
    // as its seed.
    std::uint64_t hash = TavroNativeGame::TavroPicaContentHash(matrixBytes);
    for (std::size_t reg = 0; reg < uniformMask.size(); ++reg) {
        // A register is 16 bytes, so register 5 covers bytes 80 to 95. Registers beyond the end of
        // the given uniforms are left out.
        if (uniformMask[reg] && 16 * reg + 16 <= uniforms.size()) {
            hash = TavroNativeGame::TavroPicaContentHash(uniforms.subspan(16 * reg, 16), hash);
        }
    }
    return hash;
}

bool PicaPbrSeamCache::Impl::Evaluate(const PicaAffineUv& affineUv, VertexGeometry::Pose& pose) {
    // With an unchanged matrix and words still present, just the corner words need writing. Fail
    // empties the words, so a full rewrite follows every failure.
    const bool rewrite = !(matrixValid && matrix == affineUv.matrix && !resolution.words.empty());
    posed.resize(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& vertex = vertices[i];
        if (!pose.Position(vertex.position, vertex.boneIndices, vertex.boneWeights, posed[i])) {
            // Fail clears the words, so no mixture of old and new positions can be returned.
            Fail(kPicaPbrSeamPoseFailed);
            return false;
        }
    }
    const std::array<float, 6>& m = affineUv.matrix;
    if (rewrite) {
        uvs.resize(vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const float u = vertices[i].texcoord[0];
            const float v = vertices[i].texcoord[1];
            // The matrix is two rows of three: {2, 0, 0.5, 0, 1, 0} maps (0.25, 0.5) to (1, 0.5).
            uvs[i] = {m[0] * u + m[1] * v + m[2], m[3] * u + m[4] * v + m[5]};
            // A coordinate that overflows would reach the shader; refuse it like an unposable vertex.
            if (!std::isfinite(uvs[i][0]) || !std::isfinite(uvs[i][1])) {
                Fail(kPicaPbrSeamPoseFailed);
                return false;
            }
        }
    }

    std::vector<Float4>& words = resolution.words;
    // Seven words for each triangle, followed by the fan codes packed four to a word. Three
    // triangles and nine codes take 21 + 3 = 24 words.
    const std::size_t triangleWords = 7 * triangles.size();
    if (rewrite) words.assign(triangleWords + (fans.size() + 3) / 4, Float4{});
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const Triangle& triangle = triangles[t];
        Float4* record = words.data() + 7 * t;
        for (std::size_t c = 0; c < 3; ++c) {
            const Float3& p = posed[triangle.corners[c]];
            // The position shares its word with the fan count. The count is stored as a number,
            // unlike the neighbours and fan starts, which are stored as bits.
            record[2 + c] = {p[0], p[1], p[2], static_cast<float>(triangle.fanCounts[c])};
        }
        // Everything below depends on the matrix and the topology but not on the pose, so it can
        // stay as it is.
        if (!rewrite) continue;
        const auto& uv0 = uvs[triangle.corners[0]];
        const auto& uv1 = uvs[triangle.corners[1]];
        const auto& uv2 = uvs[triangle.corners[2]];
        record[0] = {uv0[0], uv0[1], uv1[0], uv1[1]};
        record[1] = {uv2[0], uv2[1], 0.0f, 0.0f};
        record[5] = {Bits(triangle.neighbours[0]), Bits(triangle.neighbours[1]), Bits(triangle.neighbours[2]), 0.0f};
        record[6] = {Bits(triangle.fanStarts[0]), Bits(triangle.fanStarts[1]), Bits(triangle.fanStarts[2]), 0.0f};
    }
    if (rewrite) {
        // Fan code 5 goes into the second word after the triangles, as its second component.
        for (std::size_t i = 0; i < fans.size(); ++i) words[triangleWords + i / 4][i % 4] = Bits(fans[i]);
        // Remembered after the words are complete, so a failure above cannot mark old coordinates
        // as current.
        matrix = m;
        matrixValid = true;
    }
    resolution.triangleCount = static_cast<std::uint32_t>(triangles.size());
    resolution.status = kPicaPbrSeamsReady;
    // Goes up with every successful evaluation and is not reset by Build, so a holder of the
    // result can notice changed words.
    ++resolution.revision;
    return true;
}

// Defined here because destroying or moving the owned Impl needs its complete type.
PicaPbrSeamCache::PicaPbrSeamCache() = default;
PicaPbrSeamCache::~PicaPbrSeamCache() = default;
PicaPbrSeamCache::PicaPbrSeamCache(PicaPbrSeamCache&&) noexcept = default;
PicaPbrSeamCache& PicaPbrSeamCache::operator=(PicaPbrSeamCache&&) noexcept = default;

// The key stands for the contents of the geometry, whose bytes are not compared, so the caller has
// to pass another key when they change. A key of 0 rebuilds on each call that gets past the
// mapping and pose checks.
const PicaPbrSeamResolution& PicaPbrSeamCache::Resolve(const PicaShadowGeometryView& geometry,
                                                       const PicaVertexShaderHookLayout& hookLayout,
                                                       std::uint32_t boolUniforms, std::span<const std::uint8_t> uniforms,
                                                       std::uint32_t texcoordIndex, bool strip, std::uint64_t key) {
    // Creates the state on first use, and again after this object has been moved from.
    if (!impl_) impl_ = std::make_unique<Impl>();
    Impl& state = *impl_;

    const PicaVertexTextureCoordinateLayout* coordinates = nullptr;
    // The index is tested before it is used on the array; without usable coordinates the pointer
    // stays null.
    if (texcoordIndex <= 2 && hookLayout.texture_coordinates[texcoordIndex].Available()) {
        coordinates = &hookLayout.texture_coordinates[texcoordIndex];
    }
    const PicaAffineUv affineUv = DecodePicaAffineUv(coordinates, boolUniforms, uniforms);
    // This failure and the next leave the stored build alone, so a later call with the same key
    // can carry on with it.
    if (affineUv.status != 0) return state.Fail(kPicaPbrSeamsNeedAffineUv);
    VertexGeometry::Pose pose(hookLayout, boolUniforms, uniforms, kIdentity);
    if (!pose.ok) return state.Fail(kPicaPbrSeamsNeedPose);

    // Compares everything besides the geometry bytes that Build depends on. Skinning and weighting
    // come from the decoded pose, which is why the pose is made before this test.
    const bool rebuild = key == 0 || key != state.key || !(hookLayout == state.layout) ||
                         affineUv.texcoordRegister != state.texcoordRegister || strip != state.strip ||
                         geometry.baseVertex != state.baseVertex || pose.skinned != state.skinned ||
                         pose.weighted != state.weighted;
    if (rebuild) {
        // Cleared before Build empties the old topology, so a failed build cannot be taken for a
        // valid one on the next call.
        state.key = 0;
        state.inputsHash.reset();
        if (!state.Build(geometry, hookLayout, affineUv, pose, strip)) return state.Fail(kPicaPbrSeamInputsIncomplete);
        state.key = key;
        state.layout = hookLayout;
        state.texcoordRegister = affineUv.texcoordRegister;
        state.strip = strip;
        state.baseVertex = geometry.baseVertex;
        state.skinned = pose.skinned;
        state.weighted = pose.weighted;
        // Follows from the layout and from skinning, both compared above, so it needs updating
        // just after a build.
        state.ComputeUniformMask(hookLayout, pose.skinned);
    }
    if (state.resolution.seamEdges == 0) {
        // A failure since the build may have replaced the build's own status.
        state.resolution.status = kPicaPbrNoSeams;
        return state.resolution;
    }
    const std::uint64_t hash = state.InputsHash(affineUv, uniforms);
    // An empty optional equals no hash, so the first call after a build or a failure goes on to
    // evaluate.
    if (state.inputsHash == hash) return state.resolution;
    // Stored on success alone, so inputs that failed are tried again and not answered from the
    // cache.
    if (state.Evaluate(affineUv, pose)) state.inputsHash = hash;
    return state.resolution;
}

}  // namespace Fast::Renderer3ds
