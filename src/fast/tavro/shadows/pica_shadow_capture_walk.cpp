/*
 * Supplies the hashing, matrix and vertex-lookup steps a capture goes through for one draw. A
 * caller first checks that the layout and its registers can be read, then builds the
 * object-to-world matrix and hashes it into a placement value. Only when it needs the geometry
 * does it resolve the vertex streams and turn corners into vertex numbers. No state is kept
 * between calls, so the checks have to be made again for every draw.
 */
#include "fast/tavro/shadows/pica_shadow_capture_walk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fast/pica/pica_vertex_pose.h"

namespace Fast::Renderer3ds::ShadowCapture {

namespace {

namespace at = PicaVertexLayoutByte;

constexpr std::uint64_t kPrime = 0x100000001b3ull;
// Just under 2^53, so a scaled value up to this limit still has whole-number precision in a double
// and fits a 64-bit integer. At the 65536 scale an element reaches it at about 1.37e11.
constexpr double kQuantizeLimit = 9e15;

// Covers three consecutive 16-byte registers. The end is computed in 64 bits so that a large
// register number cannot wrap; first = 4 needs 16 * 4 + 48 = 112 bytes.
bool RowsReadable(std::span<const std::uint8_t> uniformBytes, std::uint32_t first) {
    const std::uint64_t end = 16 * std::uint64_t{first} + 48;
    if (uniformBytes.size() < end) return false;
    for (std::uint64_t offset = 16 * std::uint64_t{first}; offset < end; offset += 4) {
        float value;
        std::memcpy(&value, uniformBytes.data() + offset, sizeof(value));
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// Transposes three row registers into a column-major matrix: the fourth float of the first
// register lands in out[12], the x translation. The fourth row stays 0, 0, 0, 1. There is no
// bounds check here, so RowsReadable must have accepted the same register first.
std::array<float, 16> Rows(std::span<const std::uint8_t> uniformBytes, std::uint32_t first) {
    std::array<float, 16> out{};
    out[15] = 1.0f;
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column) {
            std::memcpy(&out[4 * column + row], uniformBytes.data() + 16 * (first + row) + 4 * column, sizeof(float));
        }
    }
    return out;
}

}  // namespace

std::uint64_t Hash(std::uint64_t seed, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        seed ^= (value >> (8 * i)) & 0xFFu;
        seed *= kPrime;
    }
    return seed;
}

std::uint64_t PlacementSignature(std::uint64_t key, const std::array<float, 16>& transform, bool checked) {
    std::uint64_t h = Hash(kOffsetBasis, key);
    for (std::size_t i = 0; i < 16; ++i) {
        // An element 0 of 1.0 becomes 65536 and an element 12 of 1.5 becomes 96, so differences
        // below the step usually round to the same hash input.
        double x = static_cast<double>(transform[i]) * (i <= 11 ? 65536.0 : 64.0);
        if (checked) {
            if (!std::isfinite(x) || std::fabs(x) > kQuantizeLimit) return 0;
        } else {
            // Keeps the rounding defined; the anchor path only meets finite values.
            x = std::isnan(x) ? 0.0 : std::clamp(x, -9e18, 9e18);
        }
        // The unsigned cast wraps modulo 2^64, which keeps negative values distinct: -1 is hashed
        // as eight 0xFF bytes.
        h = Hash(h, static_cast<std::uint64_t>(std::llround(x)));
    }
    // 0 is reserved for failure, so a hash that happens to be 0 is moved to 1.
    return h == 0 ? 1 : h;
}

bool TransformUsable(const PicaVertexShaderHookLayout& layout) { return layout.transform.Available(); }

bool Skinned(const PicaVertexShaderHookLayout& layout, std::uint32_t boolUniforms) {
    const std::uint8_t enable = layout.skeleton.bytes[at::kSkinningBoolean];
    // The range test has to come before the shift, because shifting a 32-bit value by 32 or more
    // is undefined.
    return layout.skeleton.Available() && enable < 16 && ((boolUniforms >> enable) & 1u) != 0;
}

bool TransformRegistersReadable(const PicaVertexShaderHookLayout& layout, std::span<const std::uint8_t> uniformBytes) {
    return RowsReadable(uniformBytes, layout.transform.bytes[at::kViewBase]) &&
           RowsReadable(uniformBytes, layout.transform.bytes[at::kModelBase]);
}

std::array<float, 16> ObjectToWorld(const PicaVertexShaderHookLayout& layout, std::span<const std::uint8_t> uniformBytes,
                                    const std::array<float, 16>& viewToWorld) {
    const std::array<float, 16> view = Rows(uniformBytes, layout.transform.bytes[at::kViewBase]);
    const std::array<float, 16> model = Rows(uniformBytes, layout.transform.bytes[at::kModelBase]);
    return VertexGeometry::Multiply(VertexGeometry::Multiply(viewToWorld, view), model);
}

bool PoseStreams::AllPerInstance() const {
    return position.perInstance && (!skinned || boneIndices.perInstance) && (!weighted || boneWeights.perInstance);
}

// Stops at the first stream that fails, so the outputs may be partly filled and must not be used
// after false.
bool PoseStreams::Read(std::uint32_t vertex, std::array<float, 4>& p, std::array<float, 4>& indices,
                       std::array<float, 4>& weights) const {
    if (!position.Read(vertex, p)) return false;
    if (skinned && !boneIndices.Read(vertex, indices)) return false;
    if (weighted && !boneWeights.Read(vertex, weights)) return false;
    return true;
}

PoseStreams ResolvePoseStreams(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& layout,
                               bool skinned, bool weighted) {
    PoseStreams out;
    out.skinned = skinned;
    // Weights count only together with skinning; a rigid draw never resolves the weight stream.
    out.weighted = skinned && weighted;
    out.position = VertexGeometry::ResolveAttribute(view, layout.transform.bytes[at::kPositionInput]);
    if (out.skinned) out.boneIndices = VertexGeometry::ResolveAttribute(view, layout.skeleton.bytes[at::kBoneIndexInput]);
    if (out.weighted) out.boneWeights = VertexGeometry::ResolveAttribute(view, layout.skeleton.bytes[at::kBoneWeightInput]);
    return out;
}

bool CornerVertex(const PicaShadowGeometryView& view, std::uint32_t k, std::uint32_t& vertex) {
    std::int64_t index = k;
    if (view.indexed) {
        const std::uint64_t size = view.bytes.size();
        // The offset test comes first so that the subtraction cannot wrap. With 16 bytes and
        // offset 10, 6 bytes remain: corner 2 needs 6 and passes, corner 3 needs 8 and fails.
        if (view.indexOffset > size || 2 * std::uint64_t{k} + 2 > size - view.indexOffset) return false;
        const std::uint8_t* at = view.bytes.data() + view.indexOffset + 2 * std::uint64_t{k};
        index = static_cast<std::int64_t>(at[0] | (std::uint32_t{at[1]} << 8));
    }
    // Corner 0xFFFFFFFF of a non-indexed draw with base 1 gives 2^32 and is rejected instead of
    // wrapping to vertex 0.
    const std::int64_t number = index + view.baseVertex;
    if (number < 0 || number > 0xFFFFFFFFll) return false;
    vertex = static_cast<std::uint32_t>(number);
    return true;
}

std::uint64_t BackedCorners(const PicaShadowGeometryView& view, const VertexGeometry::AttributeStream& position) {
    std::uint64_t backed = view.count;
    if (view.indexed) {
        const std::uint64_t size = view.bytes.size();
        backed = view.indexOffset > size ? 0 : (size - view.indexOffset) / 2;
    } else if (!position.perInstance && position.stride != 0) {
        // The last record needs only its 16 bytes, not a whole stride: 100 bytes at stride 20 back
        // (100 - 16) / 20 + 1 = 5 records.
        backed = position.size < 16 ? 0 : (position.size - 16) / position.stride + 1;
    }
    return std::min<std::uint64_t>(backed, view.count);
}

}  // namespace Fast::Renderer3ds::ShadowCapture
