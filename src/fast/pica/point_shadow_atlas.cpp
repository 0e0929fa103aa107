/*
 * Computes the tile layout of a cube-face shadow atlas, the matrix that renders each face, and
 * tests of which faces a box can touch. Slots and layouts are checked on entry to the matrix and
 * culling functions, so the arithmetic behind them can rely on positive sizes and a near plane
 * below the far plane. Matrix and culling share the same face axes and widening factor; changing
 * one without the other would cull casters that still fall inside a tile. The functions keep no
 * state.
 */
#include "fast/pica/point_shadow_atlas.h"

#include <algorithm>
#include <cmath>

namespace Fast::Renderer3ds {

namespace {

using Vec3 = std::array<float, 3>;

// The index is the face number. In each entry right x up equals forward, so an edited axis needs
// its partners changed to match.
constexpr PointShadowFace kFaces[kPointShadowFaceCount] = {
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};

// The largest face whose atlas of eight rows still fits 32 bits.
constexpr std::uint32_t kLargestFace = 0xFFFFFFFFu / kPointShadowMaxSlots - 4;

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Tile over face texels: how far the frustum is widened.
float Widening(const PointShadowLayout& layout) {
    // A face of 256 texels has a 260-texel tile, which gives 1.015625.
    return static_cast<float>(layout.tileSize) / static_cast<float>(layout.faceSize);
}

}  // namespace

bool PointShadowSlotValid(const PointShadowSlot& slot) {
    // NaN planes fail these comparisons too. Far above near also keeps the matrix from dividing by
    // zero.
    return slot.identity != 0 && slot.far > slot.near && slot.near > 0.0f;
}

PointShadowLayout BuildPointShadowLayout(std::uint32_t faceSize, std::uint32_t slotCount) {
    if (faceSize == 0 || slotCount < 1 || slotCount > kPointShadowMaxSlots) return {};
    // A face size this large wraps the atlas size; no such atlas can be made.
    if (faceSize > kLargestFace) return {};
    PointShadowLayout layout;
    layout.faceSize = faceSize;
    // For a face of 256 and 3 slots the tile is 260 and the atlas 6 x 260 = 1560 wide and 3 x 260
    // = 780 high.
    layout.tileSize = faceSize + 4;
    layout.slotCount = slotCount;
    layout.atlasWidth = kPointShadowFaceCount * layout.tileSize;
    layout.atlasHeight = slotCount * layout.tileSize;
    return layout;
}

bool PointShadowLayoutValid(const PointShadowLayout& l) {
    // The upper limit on the face keeps the products compared here from wrapping into a false
    // match.
    return l.faceSize > 0 && l.slotCount >= 1 && l.slotCount <= kPointShadowMaxSlots &&
           l.faceSize <= kLargestFace && l.tileSize == l.faceSize + 4 &&
           l.atlasWidth == kPointShadowFaceCount * l.tileSize && l.atlasHeight == l.slotCount * l.tileSize;
}

const PointShadowFace* PointShadowFaces() { return kFaces; }

std::array<float, 16> BuildPointShadowFaceMatrix(const PointShadowSlot& slot, std::uint32_t face,
                                                 const PointShadowLayout& layout) {
    std::array<float, 16> m{};
    if (face >= kPointShadowFaceCount || !PointShadowSlotValid(slot) || !PointShadowLayoutValid(layout)) return m;
    const PointShadowFace& f = kFaces[face];
    const Vec3& light = slot.position;
    const float s = Widening(layout);
    // After the divide by w, depth at distance d is a + b / d. With near 1 and far 64, a is 64/63
    // and b is -64/63: d = 1 gives 0 and d = 64 gives 1.
    const float a = slot.far / (slot.far - slot.near);
    const float b = -slot.far * slot.near / (slot.far - slot.near);
    // Row r of the matrix is (n, -n . L) for the row's axis n; element 4 * column + row.
    const auto row = [&](std::size_t r, const Vec3& n, float scale, float offset) {
        for (std::size_t c = 0; c < 3; ++c) m[4 * c + r] = n[c] * scale;
        m[12 + r] = -Dot(n, light) * scale + offset;
    };
    // Dividing by the widening shrinks the true 90-degree face inside the tile: with a 260-texel
    // tile its edge lands at 256/260 of the half width, 128 of 130 texels, leaving 2 for the
    // border.
    row(0, f.right, 1.0f / s, 0.0f);
    row(1, f.up, 1.0f / s, 0.0f);
    row(2, f.forward, a, b);
    // The last row yields w, the distance along the face axis that the divide needs.
    row(3, f.forward, 1.0f, 0.0f);
    return m;
}

namespace {

// Step 2 of the face test, the same for every face: the box within `far` of the light.
bool BoxWithinFar(const PointShadowSlot& slot, const ShadowBounds& bounds) {
    const Vec3& light = slot.position;
    float squared = 0.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        // Distance to the box along one axis, 0 when the light lies within its extent: light 0
        // against 3 to 5 gives max(-5, 3, 0) = 3.
        const float d = std::max({light[i] - bounds.max[i], bounds.min[i] - light[i], 0.0f});
        squared += d * d;
    }
    return std::sqrt(squared) <= slot.far;
}

// The four side planes of the widened face frustum and its near plane, with the box corner farthest
// along each normal.
bool BoxInsideFaceFrustum(const PointShadowSlot& slot, std::uint32_t face, float s, const ShadowBounds& bounds) {
    const Vec3& light = slot.position;
    const auto farthest = [&](const Vec3& normal) {
        Vec3 corner;
        for (std::size_t i = 0; i < 3; ++i) corner[i] = (normal[i] >= 0.0f ? bounds.max[i] : bounds.min[i]) - light[i];
        return corner;
    };
    const PointShadowFace& f = kFaces[face];
    for (const Vec3& side : {f.right, f.up}) {
        for (const float sign : {1.0f, -1.0f}) {
            Vec3 normal;
            // A point is inside this plane when its sideways offset is at most s times its forward
            // distance, the same edge the matrix maps to the tile border.
            for (std::size_t i = 0; i < 3; ++i) normal[i] = s * f.forward[i] + sign * side[i];
            // If even the farthest corner lies outside, so does the whole box. Passing every plane
            // does not prove contact, so the test errs towards drawing.
            if (!(Dot(farthest(normal), normal) >= 0.0f)) return false;
        }
    }
    // The far limit is not tested here; callers run BoxWithinFar first.
    return Dot(farthest(f.forward), f.forward) >= slot.near;
}

}  // namespace

bool PointShadowFaceIntersects(const PointShadowSlot& slot, std::uint32_t face, const PointShadowLayout& layout,
                               const ShadowBounds& bounds) {
    if (face >= kPointShadowFaceCount || !PointShadowSlotValid(slot) || !PointShadowLayoutValid(layout)) return false;
    if (!bounds.valid) return true;
    return BoxWithinFar(slot, bounds) && BoxInsideFaceFrustum(slot, face, Widening(layout), bounds);
}

bool PointShadowBoxReachesSlot(const PointShadowSlot& slot, const PointShadowLayout& layout,
                               const ShadowBounds& bounds) {
    if (!PointShadowSlotValid(slot) || !PointShadowLayoutValid(layout)) return false;
    if (!bounds.valid) return true;
    if (!BoxWithinFar(slot, bounds)) return false;
    const float s = Widening(layout);
    for (std::uint32_t f = 0; f < kPointShadowFaceCount; ++f) {
        if (BoxInsideFaceFrustum(slot, f, s, bounds)) return true;
    }
    return false;
}

}  // namespace Fast::Renderer3ds
