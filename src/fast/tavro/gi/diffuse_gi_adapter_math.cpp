// The adapter's host-side arithmetic: its parameters, the guide camera, the reprojection transform and
// the CPU twin of the kernel.

#include <cmath>
#include <cstring>

#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/gi/diffuse_gi_adapter.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_codec.h"

namespace Fast::Tavro {

namespace DG = Renderer::DiffuseGi;

namespace {

using Matrix = std::array<double, 16>;  // column-major: element 4 c + r

// Double precision keeps the rounding of an inverse and three chained products small against the
// 0.001 limits used below.
Matrix Widen(const std::array<float, 16>& m) {
    Matrix out{};
    for (std::size_t i = 0; i < 16; ++i) out[i] = m[i];
    return out;
}

// Returns a * b, which applies b first when it acts on a column vector.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a[4 * k + r] * b[4 * c + k];
            out[4 * c + r] = sum;
        }
    return out;
}

// Gauss-Jordan with partial pivoting; the earlier row wins a tie.
std::optional<Matrix> Invert(const Matrix& m) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[4 * c + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        const double value = a[pivot][col];
        // The limit stops little more than a zero pivot; a badly conditioned matrix gets through
        // here and is left to the rigidity checks of DiffuseGiCurrentToPrevious.
        if (!std::isfinite(value) || !(std::fabs(value) > 1e-30)) return std::nullopt;
        if (pivot != col)
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        for (int c = 0; c < 8; ++c) a[col][c] /= value;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double factor = a[r][col];
            if (factor == 0.0) continue;
            for (int c = 0; c < 8; ++c) a[r][c] -= factor * a[col][c];
        }
    }
    Matrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[4 * c + r] = a[r][c + 4];
    return out;
}

// False for NaN, so a broken matrix element fails the checks built on it.
bool Within(double value, double limit) { return std::fabs(value) <= limit; }

float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

bool Finite(float v) { return std::isfinite(v); }

std::uint32_t EncodeNormal(const std::array<float, 3>& n) { return DG::EncodeDiffuseGiNormal(n[0], n[1], n[2]); }

bool NonZero(const std::array<float, 3>& n) { return n[0] != 0.0f || n[1] != 0.0f || n[2] != 0.0f; }

}  // namespace

// Octahedral decoding, with x in the low 16 bits and y in the high 16. Code 0 is reserved for "no
// normal" and gives the zero vector, which callers test with NonZero.
std::array<float, 3> DecodePicaGeometryNormal(std::uint32_t code) {
    if (code == 0u) return {0.0f, 0.0f, 0.0f};
    const float px = static_cast<float>(code & 0xFFFFu) / 65535.0f * 2.0f - 1.0f;
    const float py = static_cast<float>(code >> 16) / 65535.0f * 2.0f - 1.0f;
    float x = px, y = py, z = 1.0f - std::fabs(px) - std::fabs(py);
    // A negative z means the point lies in the folded lower half, and x and y are moved back
    // towards the axes. Code 0xFFFFFFFF has px = py = 1, so z = -1 and fold = 1, which gives (0,
    // 0, -1).
    const float fold = std::fmax(-z, 0.0f);
    x += x >= 0.0f ? -fold : fold;
    y += y >= 0.0f ? -fold : fold;
    const float length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

// Inverts the projection for a UV pair. The guide's axes are swapped against the view's: ray x
// depends on v and ray y on u, which is why the u factor of the first row and the v factor of the
// second are zero.
DG::DepthCamera DiffuseGiGuideCamera(const Renderer3ds::PicaPerspectiveCameraState& camera,
                                     PicaSurfaceCoordinates coordinates, bool wBufferDepth,
                                     std::array<float, 2> jitterUv) {
    const Matrix p = Widen(camera.projection);
    const double j0 = jitterUv[0], j1 = jitterUv[1];
    const bool flipped = (coordinates.value & 1u) != 0;
    // Clip x is sx + sy * (v - jitter). At v - jitter = 0.25 that is -0.5 unflipped and 0.5
    // flipped.
    const double sx = flipped ? 1.0 : -1.0;
    const double sy = flipped ? -2.0 : 2.0;
    DG::DepthCamera out;
    out.encoding = wBufferDepth ? DG::DepthEncoding::Linear : DG::DepthEncoding::Perspective;
    out.near = camera.near;
    out.far = camera.far;
    // Two rows of factors for u, v and 1. The jitter is subtracted from the UV, so it ends up in
    // the constant terms alone.
    out.uvToRay = {0.0, sy / p[0], (sx + p[8] - sy * j1) / p[0], 2.0 / p[5], 0.0, (p[9] - 1.0 - 2.0 * j0) / p[5]};
    return out;
}

// Chains current view to clip, to world, to previous clip, to previous view. The same projection
// is used at both ends, so it cancels only if both frames had it; otherwise the product is in
// general not rigid and is turned down.
std::optional<DG::RigidTransform> DiffuseGiCurrentToPrevious(const std::array<float, 16>& projection,
                                                             const TemporalViewState& temporal) {
    const Matrix p = Widen(projection);
    const std::optional<Matrix> inverse = Invert(p);
    if (!inverse) return std::nullopt;
    const Matrix m = Multiply(Multiply(Multiply(*inverse, Widen(temporal.previous_world_to_clip)),
                                       Widen(temporal.inverse_current_world_to_clip)),
                              p);
    auto at = [&m](int r, int c) { return m[4 * c + r]; };
    // The bottom row has to be 0, 0, 0, 1. The all-zero inverse of a singular view fails here,
    // since its last element is off by 1.
    if (!Within(at(3, 0), 0.001) || !Within(at(3, 1), 0.001) || !Within(at(3, 2), 0.001) ||
        !Within(at(3, 3) - 1.0, 0.001))
        return std::nullopt;
    // The rows must be unit length and mutually perpendicular. A scale of 1% already fails: 1.01
    // squared is off by 0.0201. Starting j at i skips the mirrored pairs.
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
            double dot = 0.0;
            for (int k = 0; k < 3; ++k) dot += at(i, k) * at(j, k);
            if (!Within(i == j ? dot - 1.0 : dot, 0.001)) return std::nullopt;
        }
    // Translation may have any size, so it is only required to be finite.
    for (int r = 0; r < 4; ++r)
        if (!std::isfinite(at(r, 3))) return std::nullopt;
    DG::RigidTransform out;
    // The rotation is stored by rows although m is column-major; swapping r and c would turn it
    // into the inverse rotation.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.rotation[3 * r + c] = at(r, c);
    out.translation = {at(0, 3), at(1, 3), at(2, 3)};
    return out;
}

DiffuseGiAdapterParams MakeDiffuseGiAdapterParams(const DG::PassExtent& extent, const DG::DepthCamera& camera,
                                                  bool shading) {
    // Scales 0 and 1 both mean full resolution: the kernel then gets factor 1 and no request to
    // write guides.
    const bool scaled = extent.workScale >= 2;
    const auto [guideWidth, guideHeight] = DG::PassOutputExtent(extent);
    const auto [motionX, motionY] = DG::WorkMotionScale(extent);
    DiffuseGiAdapterParams p;
    p.extent = {guideWidth, guideHeight, extent.bufferWidth, extent.bufferHeight};
    // Work scale 2 with linear depth and shading gives factor 2, encoding 3 and flags 1 | 2 = 3.
    // DiffuseGiAdapterTexelF32 tests for the same encoding value.
    p.scale = {scaled ? extent.workScale : 1u, extent.workPhase,
               camera.encoding == DG::DepthEncoding::Linear ? 3u : 1u,
               (scaled ? kDiffuseGiAdapterWriteGuides : 0u) | (shading ? kDiffuseGiAdapterShading : 0u)};
    p.depth = {static_cast<float>(camera.near), static_cast<float>(camera.far), 0.0f, 0.0f};
    p.motion = {static_cast<float>(motionX), static_cast<float>(motionY), 0.0f, 0.0f};
    return p;
}

DiffuseGiAdapterTexel DiffuseGiAdapterTexelF32(const DiffuseGiAdapterParams& params, float d,
                                               const std::array<std::uint32_t, 4>& geometry,
                                               const std::array<float, 4>& surface, const std::array<float, 2>& motion,
                                               const std::array<float, 4>& normalGuide) {
    DiffuseGiAdapterTexel out;
    // Depth of 1 or more, and NaN through the negated test, is class 3. Nearer pixels are class 1
    // if the surface guide's fourth channel is above zero, else 0.
    out.classId = !(d < 1.0f) ? 3u : (surface[3] > 0.0f ? 1u : 0u);
    // The third geometry channel decides whether there is a normal at all; the code is ignored
    // when it is zero.
    const std::array<float, 3> n =
        geometry[2] != 0u ? DecodePicaGeometryNormal(geometry[1]) : std::array<float, 3>{0.0f, 0.0f, 0.0f};
    const bool hasN = NonZero(n);
    const float nearPlane = params.depth[0], farPlane = params.depth[1];
    // With near 1, far 100 and d = 0.5, linear depth gives z = 50.5 and perspective depth 100 /
    // 50.5, about 1.98.
    const float z = params.scale[2] == 3u ? nearPlane + d * (farPlane - nearPlane)
                                          : nearPlane * farPlane / (farPlane - d * (farPlane - nearPlane));
    const bool receiver = out.classId == 1u && z > 0.0f && Finite(z) && hasN;
    const bool guides = (params.scale[3] & kDiffuseGiAdapterWriteGuides) != 0u;
    const bool shading = (params.scale[3] & kDiffuseGiAdapterShading) != 0u;
    if (guides && receiver) {
        std::uint32_t bits = 0;
        // The float's bits are stored unchanged, so the guide keeps the full precision of z.
        std::memcpy(&bits, &z, sizeof bits);
        out.guide = {bits, EncodeNormal(n)};
    }
    std::array<float, 3> sn{0.0f, 0.0f, 0.0f};
    if (shading) {
        const float rx = normalGuide[0] * 2.0f - 1.0f, ry = normalGuide[1] * 2.0f - 1.0f,
                    rz = normalGuide[2] * 2.0f - 1.0f;
        const float length2 = rx * rx + ry * ry + rz * rz;
        // Asks for a length above 0.25, because a mid-grey texel decodes to almost zero and has no
        // usable direction. A rejected normal leaves sn zero, which shows as 0 in the fourth
        // shading channel.
        if (normalGuide[3] > 0.0f && length2 > 0.0625f && Finite(length2)) {
            const float length = std::sqrt(length2);
            sn = {rx / length, ry / length, rz / length};
            // Turned to the geometry normal's side. Without a geometry normal the dot product is 0
            // and the sign stays.
            if (sn[0] * n[0] + sn[1] * n[1] + sn[2] * n[2] < 0.0f) sn = {-sn[0], -sn[1], -sn[2]};
        }
        if (guides && receiver) out.shadingGuide = EncodeNormal(sn);
        out.shading = {sn[0], sn[1], sn[2], NonZero(sn) ? 1.0f : 0.0f};
    }
    out.depth = d;
    for (int c = 0; c < 3; ++c) {
        // Takes the low byte of a 16-bit channel; adding 0.5 before the floor undoes sampling
        // error. Stored 4736 is 18 * 256 + 128, so the byte is 128 and the value 128 / 255, about
        // 0.502.
        const float byte = std::fmod(std::floor(surface[c] * 65535.0f + 0.5f), 256.0f) / 255.0f;
        out.radiance[c] = SrgbToLinear(byte);
    }
    out.normal = {n[0], n[1], n[2], hasN ? 1.0f : 0.0f};
    out.motion = {motion[0] * params.motion[0], motion[1] * params.motion[1]};
    return out;
}

}  // namespace Fast::Tavro
