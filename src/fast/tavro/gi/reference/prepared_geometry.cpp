/*
 * Turns the raw depth, class and normal buffers into per-texel geometry for the viewport, in
 * double or single precision from one template. Preparer first classifies and decodes every texel,
 * then derives geometric normals, and last fits the supplied shading normals to them. The order
 * matters, because a normal reads the classes and depths of neighbouring texels and a shading
 * normal needs the finished geometric one. The results are widened to double for either precision.
 * Positions lie in a view space with the camera at the origin, looking along -z.
 */
#include "fast/tavro/gi/reference/prepared_geometry.h"

#include <cmath>
#include <limits>

namespace Fast::Renderer::DiffuseGi {

namespace {

template <typename Real>
struct V3 {
    Real x = 0, y = 0, z = 0;
};

template <typename Real>
V3<Real> Sub(V3<Real> a, V3<Real> b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
template <typename Real>
V3<Real> Mul(V3<Real> a, Real s) { return {a.x * s, a.y * s, a.z * s}; }
template <typename Real>
Real Dot3(V3<Real> a, V3<Real> b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <typename Real>
V3<Real> Cross3(V3<Real> a, V3<Real> b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <typename Real>
V3<Real> Normalise(V3<Real> v) {
    const Real length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero or NaN length gives the zero vector, which stands for "no normal" throughout.
    if (!(length > Real(0))) return {};
    return {v.x / length, v.y / length, v.z / length};
}
template <typename Real>
bool Finite(V3<Real> v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
template <typename Real>
Vec3 Widen(V3<Real> v) { return {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)}; }

// This overload and the float one below let Classify call Decode by the working precision.
double Decode(double stored, const DepthCamera& camera) { return DecodeViewDepth(stored, camera); }

// The single-precision decode, step for step as the kernels do it.
float Decode(float d, const DepthCamera& camera) {
    const float n = static_cast<float>(camera.near);
    const bool infiniteFar = std::isinf(camera.far);
    const float f = infiniteFar ? 0.0f : static_cast<float>(camera.far);
    switch (camera.encoding) {
    case DepthEncoding::Perspective:
        return n * f / (f - d * (f - n));
    case DepthEncoding::ReversedPerspective:
        // A stored 0 is the far plane, here at infinity; the division yields infinity, which
        // Classify rejects.
        if (infiniteFar) return n / d;
        // With near 1 and far 100, a stored 1 gives 1, 0 gives 100 and 0.5 gives 100 / 50.5, about
        // 1.98.
        return n * f / (n + d * (f - n));
    case DepthEncoding::Linear:
        return n + d * (f - n);
    case DepthEncoding::ReversedLinear:
        return f - d * (f - n);
    default:
        // NaN fails the depth window in Classify, so an unknown encoding leaves no usable texels.
        return std::numeric_limits<float>::quiet_NaN();
    }
}

// Holds the working state of one preparation in the chosen precision. It keeps a reference to the
// input, which must outlive it.
template <typename Real>
class Preparer {
public:
    explicit Preparer(const GatherInput& input) : input_(input), w_(input.viewportWidth), h_(input.viewportHeight) {
        for (int i = 0; i < 6; ++i) map_[i] = static_cast<Real>(input.camera.uvToRay[i]);
        near_ = static_cast<Real>(input.camera.near);
        far_ = static_cast<Real>(input.camera.far);
        infiniteFar_ = std::isinf(input.camera.far);
    }

    PreparedGeometry Run() {
        PreparedGeometry out;
        out.extent = {w_, h_};
        const std::size_t count = static_cast<std::size_t>(w_) * h_;
        // Class 0 and depth 0 are the starting state; Classify returns early for a rejected texel
        // and relies on it.
        classes_.assign(count, 0);
        depth_.assign(count, Real(0));
        for (std::uint32_t y = 0; y < h_; ++y) {
            for (std::uint32_t x = 0; x < w_; ++x) Classify(x, y);
        }
        out.classes = classes_;
        out.depth.resize(count);
        for (std::size_t i = 0; i < count; ++i) out.depth[i] = static_cast<double>(depth_[i]);

        std::vector<V3<Real>> normals(count);
        for (std::uint32_t y = 0; y < h_; ++y) {
            for (std::uint32_t x = 0; x < w_; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w_ + x;
                if (classes_[i] == 1 || classes_[i] == 2) normals[i] = GeometricNormal(x, y);
            }
        }
        out.normals.resize(count);
        for (std::size_t i = 0; i < count; ++i) out.normals[i] = Widen(normals[i]);

        const std::size_t bufferTexels = static_cast<std::size_t>(input_.bufferWidth) * input_.bufferHeight;
        // Shading normals are used only when three members exist for every buffer texel; otherwise
        // the output list stays empty. Dividing the size by 3 avoids multiplying the texel count.
        if (input_.shadingNormals.size() / 3 >= bufferTexels && bufferTexels > 0) {
            out.shadingNormals.resize(count);
            for (std::uint32_t y = 0; y < h_; ++y) {
                for (std::uint32_t x = 0; x < w_; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * w_ + x;
                    const V3<Real> g = normals[i];
                    // Texels without a geometric normal keep a zero shading normal.
                    if (!(Dot3(g, g) > Real(0))) continue;
                    const std::size_t b = BufferIndex(x, y) * 3;
                    V3<Real> s = Normalise(V3<Real>{static_cast<Real>(input_.shadingNormals[b]),
                                                    static_cast<Real>(input_.shadingNormals[b + 1]),
                                                    static_cast<Real>(input_.shadingNormals[b + 2])});
                    if (!Finite(s)) s = {};
                    // Flipped to the geometric normal's side; a perpendicular one is left as it
                    // is.
                    if (Dot3(s, g) < Real(0)) s = Mul(s, Real(-1));
                    out.shadingNormals[i] = Widen(s);
                }
            }
        }
        return out;
    }

private:
    std::size_t BufferIndex(std::uint32_t x, std::uint32_t y) const {
        // Viewport texels are offset into the larger buffer. With a buffer width of 1920 and the
        // viewport at (16, 8), texel (4, 2) maps to 10 * 1920 + 20 = 19220.
        return (static_cast<std::size_t>(input_.viewportY) + y) * input_.bufferWidth + input_.viewportX + x;
    }

    void Classify(std::uint32_t x, std::uint32_t y) {
        const std::size_t i = static_cast<std::size_t>(y) * w_ + x;
        const std::size_t b = BufferIndex(x, y);
        const std::uint8_t c = b < input_.classes.size() ? input_.classes[b] : 0;
        // Sky is settled before any depth is read, so its depth stays 0.
        if (c == 3) {
            classes_[i] = 3;
            return;
        }
        if ((c != 1 && c != 2) || b >= input_.depth.size()) return;
        const Real d = Decode(static_cast<Real>(input_.depth[b]), input_.camera);
        // The window is widened by about one part in 100000 at both ends, so that a surface on the
        // near or far plane is not lost to rounding. With near 0.1, depths from 0.099999 pass.
        const bool nearOk = d >= near_ * static_cast<Real>(0.99999);
        const bool farOk = infiniteFar_ || d <= far_ * static_cast<Real>(1.00001);
        if (!std::isfinite(d) || !nearOk || !farOk) return;
        classes_[i] = c;
        depth_[i] = d;
    }

    // Depth of a neighbour, false when it lies outside the viewport or is not class 1 or 2.
    // Coordinates are signed because callers step to -1 and -2 at the borders.
    bool GeometryAt(int x, int y, Real& z) const {
        z = Real(0);
        if (x < 0 || y < 0 || x >= static_cast<int>(w_) || y >= static_cast<int>(h_)) return false;
        const std::size_t i = static_cast<std::size_t>(y) * w_ + static_cast<std::size_t>(x);
        if (classes_[i] != 1 && classes_[i] != 2) return false;
        z = depth_[i];
        return true;
    }

    // Since z is -1, scaling the ray by a view depth gives the view position at that depth.
    V3<Real> RayAt(Real px, Real py) const {
        const Real u = px / static_cast<Real>(w_);
        const Real v = py / static_cast<Real>(h_);
        return {map_[0] * u + map_[1] * v + map_[2], map_[3] * u + map_[4] * v + map_[5], Real(-1)};
    }

    // Uses the supplied face normal if the input asks for it. Otherwise it takes the horizontal
    // and vertical neighbour from whichever of the four quadrants looks most like one flat surface
    // and crosses the two edges. This keeps an edge of the normal from spanning a depth step where
    // a better side exists. Returns zero when no quadrant has both neighbours.
    V3<Real> GeometricNormal(std::uint32_t ux, std::uint32_t uy) const {
        const int x = static_cast<int>(ux), y = static_cast<int>(uy);
        const Real z0 = depth_[static_cast<std::size_t>(uy) * w_ + ux];
        const V3<Real> p0 = Mul(RayAt(x + Real(0.5), y + Real(0.5)), z0);
        if (input_.normalSource == GeometricNormalSource::FaceNormals) {
            const std::size_t b = BufferIndex(ux, uy) * 3;
            if (b + 2 >= input_.faceNormals.size()) return {};
            V3<Real> n = Normalise(V3<Real>{static_cast<Real>(input_.faceNormals[b]),
                                            static_cast<Real>(input_.faceNormals[b + 1]),
                                            static_cast<Real>(input_.faceNormals[b + 2])});
            // An infinite member normalises to NaN: no normal.
            if (!Finite(n)) return {};
            // p0 runs from the camera to the surface, so a positive dot product means the normal
            // points away and must be flipped.
            if (Dot3(n, p0) > Real(0)) n = Mul(n, Real(-1));
            return n;
        }
        // Reciprocal depth is used because it varies linearly across the screen on a plane, so the
        // differences below vanish on flat surfaces at any slope. The tie margin scales with it to
        // stay relative.
        const Real w0 = Real(1) / z0;
        const Real tie = static_cast<Real>(4.0e-6) * w0;
        bool found = false;
        int bestRank = 0, bestVerified = 0, bestSx = 0, bestSy = 0;
        Real bestError = 0, bestZx = 0, bestZy = 0;
        for (int q = 0; q < 4; ++q) {
            // The quadrants are visited as (+, +), (-, +), (+, -), (-, -).
            const int sx = (q & 1) == 0 ? 1 : -1;
            const int sy = q < 2 ? 1 : -1;
            Real zx, zy;
            if (!GeometryAt(x + sx, y, zx) || !GeometryAt(x, y + sy, zy)) continue;
            const Real wx = Real(1) / zx, wy = Real(1) / zy;
            // Rank 1 is the fallback without a diagonal texel: the plane cannot be tested, so the
            // error is just the size of the two steps.
            int rank = 1;
            Real error = std::abs(wx - w0) + std::abs(wy - w0);
            Real zd;
            if (GeometryAt(x + sx, y + sy, zd)) {
                rank = 0;
                // Distance of the diagonal from the plane through the other three. With w0 = 0.50,
                // wx = 0.52 and wy = 0.49 a plane predicts 0.51; a diagonal of 0.40 gives an error
                // of 0.11.
                error = std::abs(Real(1) / zd - wx - wy + w0);
            }
            int verified = 0;
            Real z2;
            if (GeometryAt(x + 2 * sx, y, z2)) {
                // The second difference is zero when the centre, the neighbour and the texel
                // beyond it lie on one line, so a step between them raises the error.
                error += std::abs(w0 - Real(2) * wx + Real(1) / z2);
                ++verified;
            }
            if (GeometryAt(x, y + 2 * sy, z2)) {
                error += std::abs(w0 - Real(2) * wy + Real(1) / z2);
                ++verified;
            }
            // A tested diagonal beats any quadrant without one, then the smaller error wins.
            // Within the tie margin more verified directions win, since each check can only add to
            // the error. A full tie keeps the earlier quadrant, which makes the visiting order
            // part of the result.
            const bool better = !found || rank < bestRank ||
                                (rank == bestRank && (error < bestError - tie ||
                                                      (error <= bestError + tie && verified > bestVerified)));
            if (better) {
                found = true;
                bestRank = rank;
                bestError = error;
                bestVerified = verified;
                bestSx = sx;
                bestSy = sy;
                bestZx = zx;
                bestZy = zy;
            }
        }
        if (!found) return {};
        const V3<Real> px = Mul(RayAt(x + bestSx + Real(0.5), y + Real(0.5)), bestZx);
        const V3<Real> py = Mul(RayAt(x + Real(0.5), y + bestSy + Real(0.5)), bestZy);
        // The sign turns edges taken to the left or upwards around, so tx and ty run towards
        // increasing x and y in every quadrant and the cross product keeps one orientation.
        const V3<Real> tx = Mul(Sub(px, p0), static_cast<Real>(bestSx));
        const V3<Real> ty = Mul(Sub(py, p0), static_cast<Real>(bestSy));
        V3<Real> n = Normalise(Cross3(tx, ty));
        if (Dot3(n, p0) > Real(0)) n = Mul(n, Real(-1));
        return n;
    }

    const GatherInput& input_;
    std::uint32_t w_, h_;
    Real map_[6]{};
    Real near_ = 0, far_ = 0;
    bool infiniteFar_ = false;
    // Kept in the working precision, so neighbour reads in the normal step use the depths as
    // decoded, not the widened copies.
    std::vector<std::uint8_t> classes_;
    std::vector<Real> depth_;
};

}  // namespace

// Same mapping as the preparation's RayAt, in double whichever precision prepared the geometry.
Vec3 PreparedGeometry::Ray(const DepthCamera& camera, double px, double py) const {
    const double u = px / extent[0];
    const double v = py / extent[1];
    const auto& m = camera.uvToRay;
    return {m[0] * u + m[1] * v + m[2], m[3] * u + m[4] * v + m[5], -1.0};
}

// The half texel moves to the centre; (x, y) must lie inside the extent because the depth is
// indexed unchecked. A texel with depth 0 gives the origin.
Vec3 PreparedGeometry::Position(const DepthCamera& camera, std::uint32_t x, std::uint32_t y) const {
    return Scale(Ray(camera, x + 0.5, y + 0.5), depth[static_cast<std::size_t>(y) * extent[0] + x]);
}

PreparedGeometry PrepareGeometry(const GatherInput& input) { return Preparer<double>(input).Run(); }

PreparedGeometry PrepareGeometryF32(const GatherInput& input) { return Preparer<float>(input).Run(); }

}  // namespace Fast::Renderer::DiffuseGi
