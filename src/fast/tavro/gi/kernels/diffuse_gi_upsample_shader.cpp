/*
 * Upsamples a work-resolution result to output resolution without mixing surfaces, in two forms
 * with the same steps: GLSL text for a compute kernel and a C++ function for one texel. A guide
 * buffer gives the texel's depth and normal, and a ray scaled by that depth gives its position.
 * Four neighbouring work pixels are blended bilinearly, dropping those that fail the surface
 * tests; if none is left, a 4x4 search takes the usable one nearest in space. A change to the
 * arithmetic or test order in one form must be repeated in the other for their results to agree.
 */
#include "fast/tavro/gi/kernels/diffuse_gi_upsample_shader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "fast/tavro/gi/kernels/diffuse_gi_normal_codec.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// In the parameters, work.xy is the work size, work.z the scale factor and work.w the pixel phase.
// surface.x and surface.y scale the plane tolerance by distance and by depth, surface.z is the
// lowest accepted normal cosine, and surface.w limits the stored colour. output_x.w is not part of
// the ray mapping: it carries the crease ratio. Bit 0 of output_extent.w turns on the
// shading-normal test, and a nonzero output_extent.z turns on the accessibility write.
constexpr const char* kUpsampleHead = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(std140, set = 0, binding = 0) uniform UpsampleParams {
    uvec4 output_extent;
    uvec4 work;
    vec4 output_x;
    vec4 output_y;
    vec4 work_x;
    vec4 work_y;
    vec4 surface;
} p;
layout(std430, set = 0, binding = 1) readonly buffer Colour { vec4 colour[]; };
layout(std430, set = 0, binding = 2) readonly buffer Geometry { vec4 geometry[]; };
layout(std430, set = 0, binding = 3) readonly buffer OutputGuide { uvec2 output_guide[]; };
layout(std430, set = 0, binding = 4) readonly buffer ShadingGeometry { vec4 shading_geometry[]; };
layout(std430, set = 0, binding = 5) readonly buffer OutputShading { uint output_shading[]; };
layout(set = 0, binding = 6, rgba16f) uniform writeonly image2D illumination;
layout(set = 0, binding = 7, r32f) uniform writeonly image2D accessibility;
)";

// The texel's shading normal is decoded only when a neighbour first fails the plane test; decoded
// and s are inout, so later calls to usable reuse it. Texels inside the extent that have no valid
// surface or no usable neighbour still write j = 0 and a = 1, so the images keep no stale values
// there.
constexpr const char* kUpsampleBody = R"(
bool finite1(float v) { return !isnan(v) && !isinf(v); }
bool finite4(vec4 v) { return finite1(v.x) && finite1(v.y) && finite1(v.z) && finite1(v.w); }
float stored(float v, float limit) { return finite1(v) ? clamp(v, -limit, limit) : 0.0; }
float vdot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float vlength(vec3 v) { return sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

vec3 map_ray(vec4 rx, vec4 ry, float px, float py, float w, float h) {
    float u = px / w;
    float v = py / h;
    return vec3(rx.x * u + rx.y * v + rx.z, ry.x * u + ry.y * v + ry.z, -1.0);
}

bool receiver(vec4 g) { return g.w > 0.0 && finite4(g) && vdot(g.xyz, g.xyz) > 0.0; }

bool compatible(vec3 pa, vec3 na, float zp, vec3 qb, vec3 nb) {
    vec3 d = qb - pa;
    return abs(vdot(na, d)) <= p.surface.x * vlength(d) + p.surface.y * zp && vdot(na, nb) >= p.surface.z;
}

bool smooth_crease(vec3 pa, vec3 na, vec3 sa, float zp, vec3 qb, vec3 nb, vec3 sb) {
    if (!(vdot(sa, sa) > 0.0) || !(vdot(sb, sb) > 0.0)) {
        return false;
    }
    float cs = vdot(sa, sb);
    float cf = vdot(na, nb);
    if (!(cs >= p.surface.z) || !(1.0 - cs < p.output_x.w * (1.0 - cf))) {
        return false;
    }
    vec3 d = qb - pa;
    float sf = sqrt(max(1.0 - cf * cf, 0.0));
    float tolerance = (p.surface.x + sf) * vlength(d) + p.surface.y * zp;
    return abs(vdot(na, d)) <= tolerance && abs(vdot(nb, d)) <= tolerance;
}

// Work pixel (qx, qy) lies on the texel's surface and holds a finite estimate.
bool usable(int qx, int qy, vec3 pos, vec3 n, float z, uint texel, inout bool decoded, inout vec3 s,
            out vec3 pq, out vec4 c) {
    pq = vec3(0.0);
    c = vec4(0.0);
    if (qx < 0 || qy < 0 || uint(qx) >= p.work.x || uint(qy) >= p.work.y) {
        return false;
    }
    uint i = uint(qy) * p.work.x + uint(qx);
    vec4 g = geometry[i];
    if (!receiver(g)) {
        return false;
    }
    pq = map_ray(p.work_x, p.work_y, float(qx) + 0.5, float(qy) + 0.5, float(p.work.x), float(p.work.y)) * g.w;
    if (!compatible(pos, n, z, pq, g.xyz)) {
        if ((p.output_extent.w & 1u) == 0u) {
            return false;
        }
        if (!decoded) {
            s = dgi_decode_normal(output_shading[texel]);
            decoded = true;
        }
        if (!smooth_crease(pos, n, s, z, pq, g.xyz, shading_geometry[i].xyz)) {
            return false;
        }
    }
    c = colour[i];
    return finite4(c);
}

void main() {
    uvec2 t = gl_GlobalInvocationID.xy;
    if (t.x >= p.output_extent.x || t.y >= p.output_extent.y) {
        return;
    }
    vec4 j = vec4(0.0);
    float a = 1.0;
    uint texel = t.y * p.output_extent.x + t.x;
    uvec2 guide = output_guide[texel];
    float z = uintBitsToFloat(guide.x);
    vec3 n = dgi_decode_normal(guide.y);
    if (z > 0.0 && finite1(z) && vdot(n, n) > 0.0) {
        vec3 pos = map_ray(p.output_x, p.output_y, float(t.x) + 0.5, float(t.y) + 0.5, float(p.output_extent.x),
                           float(p.output_extent.y)) * z;
        float factor = float(p.work.z);
        float wx = (float(t.x) - float(p.work.w)) / factor + 0.5;
        float wy = (float(t.y) - float(p.work.w)) / factor + 0.5;
        float bx = floor(wx - 0.5);
        float by = floor(wy - 0.5);
        int x0 = int(bx);
        int y0 = int(by);
        float fx = wx - 0.5 - bx;
        float fy = wy - 0.5 - by;
        float weights[4] = float[4]((1.0 - fx) * (1.0 - fy), fx * (1.0 - fy), (1.0 - fx) * fy, fx * fy);
        bool decoded = false;
        vec3 s = vec3(0.0);
        vec4 sum = vec4(0.0);
        float total = 0.0;
        for (int k = 0; k < 4; ++k) {
            if (!(weights[k] > 0.0)) {
                continue;
            }
            vec3 pq;
            vec4 c;
            if (usable(x0 + (k & 1), y0 + (k >> 1), pos, n, z, texel, decoded, s, pq, c)) {
                sum += weights[k] * c;
                total += weights[k];
            }
        }
        if (!(total > 0.0)) {
            float best = 0.0;
            bool found = false;
            for (int yy = y0 - 1; yy <= y0 + 2; ++yy) {
                for (int xx = x0 - 1; xx <= x0 + 2; ++xx) {
                    vec3 pq;
                    vec4 c;
                    if (usable(xx, yy, pos, n, z, texel, decoded, s, pq, c)) {
                        float distance = vlength(pq - pos);
                        if (!found || distance < best) {
                            best = distance;
                            sum = c;
                            total = 1.0;
                            found = true;
                        }
                    }
                }
            }
        }
        if (total > 0.0) {
            vec4 cj = sum / total;
            float limit = p.surface.w;
            j = vec4(stored(cj.x, limit), stored(cj.y, limit), stored(cj.z, limit), 1.0);
            a = finite1(cj.w) ? clamp(cj.w, 0.0, 1.0) : 1.0;
        }
    }
    imageStore(illumination, ivec2(t), j);
    if (p.output_extent.z != 0u) {
        imageStore(accessibility, ivec2(t), vec4(a, 0.0, 0.0, 0.0));
    }
}
)";

using F3 = std::array<float, 3>;

float Dot(const F3& a, const F3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const F3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
F3 Sub(const F3& a, const F3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The ray has z = -1, so multiplying it by a depth gives a point at exactly that depth along -z.
// With rx = (2, 0, -1), px = 0.5 and w = 4, u is 0.125 and the ray's x is -0.75; at depth 4 the
// point's x is -3.
F3 UpsampleMapRay(const ShaderVec4& rx, const ShaderVec4& ry, float px, float py, float w, float h) {
    const float u = px / w;
    const float v = py / h;
    return {rx.x * u + rx.y * v + rx.z, ry.x * u + ry.y * v + ry.z, -1.0f};
}

// Per-texel state for the surface tests. It owns none of its data: the parameters and buffers must
// outlive it, and pos, n and z must be set before Usable is called, as must s when shading is
// true.
struct Texel {
    const UpsampleShaderParams& p;
    std::span<const float> colour;
    std::span<const float> geometry;
    std::span<const float> shadingGeometry;
    bool shading = false;
    F3 pos{};
    F3 n{};
    float z = 0.0f;
    F3 s{};

    // Accepts a point close to the texel's tangent plane whose normal is close to the texel's. The
    // allowance grows with separation and depth: with surface.x = 0.1, surface.y = 0.01, a
    // separation of 2 and z = 10, it is 0.2 + 0.1 = 0.3.
    bool Compatible(const F3& pq, const F3& nq) const {
        const F3 d = Sub(pq, pos);
        return std::fabs(Dot(n, d)) <= p.surface.x * Length(d) + p.surface.y * z && Dot(n, nq) >= p.surface.z;
    }

    // Second chance for facets of one smooth surface, where the shading normals agree much better
    // than the geometric ones. With cf = 0.8, cs = 0.98 and output_x.w = 0.25, 0.02 is below 0.25
    // * 0.2 = 0.05, so the ratio test passes.
    bool SmoothCrease(const F3& pq, const F3& nq, const F3& sq) const {
        // A zero shading normal means no evidence of smoothness. The negated comparisons here and
        // below also reject NaN.
        if (!(Dot(s, s) > 0.0f) || !(Dot(sq, sq) > 0.0f)) return false;
        const float cs = Dot(s, sq);
        const float cf = Dot(n, nq);
        if (!(cs >= p.surface.z) || !(1.0f - cs < p.output_x.w * (1.0f - cf))) return false;
        const F3 d = Sub(pq, pos);
        // The sine of the angle between the facets widens the tolerance, since a neighbour across
        // a bend leaves the plane in proportion to distance. For cf = 0.8 it adds 0.6 per unit of
        // separation. Testing against both planes keeps the result independent of which side is
        // the texel.
        const float sf = std::sqrt(std::max(1.0f - cf * cf, 0.0f));
        const float tolerance = (p.surface.x + sf) * Length(d) + p.surface.y * z;
        return std::fabs(Dot(n, d)) <= tolerance && std::fabs(Dot(nq, d)) <= tolerance;
    }

    // pq and c mean something only when this returns true: pq is written before the surface tests,
    // and c may point at a non-finite pixel on failure. c points into the colour span and is not a
    // copy.
    bool Usable(int qx, int qy, F3& pq, const float*& c) const {
        // The sign tests must precede the casts, which would turn -1 into a huge unsigned value.
        // Callers rely on this, as their footprints reach past the image edges.
        if (qx < 0 || qy < 0 || static_cast<std::uint32_t>(qx) >= p.work.x ||
            static_cast<std::uint32_t>(qy) >= p.work.y) {
            return false;
        }
        const std::size_t i = static_cast<std::size_t>(qy) * p.work.x + static_cast<std::size_t>(qx);
        if (4 * i + 4 > geometry.size() || 4 * i + 4 > colour.size()) return false;
        const float* g = geometry.data() + 4 * i;
        if (!Detail::IsReceiverF32(g)) return false;
        const F3 ray = UpsampleMapRay(p.work_x, p.work_y, static_cast<float>(qx) + 0.5f, static_cast<float>(qy) + 0.5f,
                                     static_cast<float>(p.work.x), static_cast<float>(p.work.y));
        pq = {ray[0] * g[3], ray[1] * g[3], ray[2] * g[3]};
        const F3 nq{g[0], g[1], g[2]};
        // The shading normals matter only after the plane test fails; without them that failure is
        // final.
        if (!Compatible(pq, nq)) {
            if (!shading || 4 * i + 4 > shadingGeometry.size()) return false;
            const float* sg = shadingGeometry.data() + 4 * i;
            if (!SmoothCrease(pq, nq, {sg[0], sg[1], sg[2]})) return false;
        }
        c = colour.data() + 4 * i;
        // One NaN or infinity would spoil the whole weighted sum, so a pixel with any bad channel
        // is dropped entirely.
        return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && std::isfinite(c[3]);
    }
};

}  // namespace

std::string BuildDiffuseGiUpsampleShader() {
    std::string text;
    text.reserve(16384);
    // The order is fixed: the head starts with #version, and the codec must define
    // dgi_decode_normal before the body calls it.
    text.append(kUpsampleHead);
    text.append(DiffuseGiNormalCodecGlsl());
    text.append(kUpsampleBody);
    return text;
}

OutputTexel UpsampleTexelF32(const UpsampleShaderParams& params, std::uint32_t x, std::uint32_t y,
                             std::span<const float> colour, std::span<const float> geometry,
                             std::span<const std::uint32_t> guide, std::span<const float> shadingGeometry,
                             std::span<const std::uint32_t> shadingGuide) {
    OutputTexel result;
    const std::size_t texel = static_cast<std::size_t>(y) * params.output_extent.x + x;
    // The guide holds two words per texel, depth bits then packed normal. A zero factor is refused
    // because it divides below.
    if (2 * texel + 2 > guide.size() || params.work.z == 0) return result;
    Texel t{params, colour, geometry, shadingGeometry};
    t.z = std::bit_cast<float>(guide[2 * texel]);
    const std::array<float, 3> n = DecodeDiffuseGiNormal(guide[2 * texel + 1]);
    t.n = n;
    if (!(t.z > 0.0f) || !std::isfinite(t.z) || !(Dot(t.n, t.n) > 0.0f)) return result;
    // Shading normals need the flag and both buffers; otherwise only the plane test applies.
    t.shading = (params.output_extent.w & 1u) != 0 && !shadingGeometry.empty() && texel < shadingGuide.size();
    if (t.shading) t.s = DecodeDiffuseGiNormal(shadingGuide[texel]);
    const F3 ray = UpsampleMapRay(params.output_x, params.output_y, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                                 static_cast<float>(params.output_extent.x), static_cast<float>(params.output_extent.y));
    t.pos = {ray[0] * t.z, ray[1] * t.z, ray[2] * t.z};

    const float factor = static_cast<float>(params.work.z);
    const float phase = static_cast<float>(params.work.w);
    // Work pixel q lines up with output pixel q * factor + phase. With factor 2 and phase 0, x = 3
    // gives wx = 2, x0 = 1 and fx = 0.5, halfway between pixels 1 and 2; x = 4 gives x0 = 2 and fx
    // = 0, exactly on pixel 2.
    const float wx = (static_cast<float>(x) - phase) / factor + 0.5f;
    const float wy = (static_cast<float>(y) - phase) / factor + 0.5f;
    const float bx = std::floor(wx - 0.5f);
    const float by = std::floor(wy - 0.5f);
    const int x0 = static_cast<int>(bx);
    const int y0 = static_cast<int>(by);
    const float fx = wx - 0.5f - bx;
    const float fy = wy - 0.5f - by;
    // The order matches the loop below: bit 0 of k steps in x and bit 1 in y. With fx = 0.25 and
    // fy = 0.5 the weights are 0.375, 0.125, 0.375, 0.125.
    const std::array<float, 4> weights{(1.0f - fx) * (1.0f - fy), fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy};

    std::array<float, 4> sum{0.0f, 0.0f, 0.0f, 0.0f};
    float total = 0.0f;
    for (int k = 0; k < 4; ++k) {
        if (!(weights[k] > 0.0f)) continue;
        F3 pq{};
        const float* c = nullptr;
        if (t.Usable(x0 + (k & 1), y0 + (k >> 1), pq, c)) {
            for (int m = 0; m < 4; ++m) sum[m] += weights[k] * c[m];
            // Only accepted weights count, so the later division renormalises them. If just 0.375
            // and 0.125 survive, total is 0.5 and the pixels count as 0.75 and 0.25.
            total += weights[k];
        }
    }
    // Runs only when no bilinear neighbour was accepted. The 4x4 block surrounds the same
    // footprint, and distance is measured between positions, not pixels, to favour the closest
    // surface point.
    if (!(total > 0.0f)) {
        float best = 0.0f;
        bool found = false;
        for (int yy = y0 - 1; yy <= y0 + 2; ++yy) {
            for (int xx = x0 - 1; xx <= x0 + 2; ++xx) {
                F3 pq{};
                const float* c = nullptr;
                if (!t.Usable(xx, yy, pq, c)) continue;
                const float distance = Length(Sub(pq, t.pos));
                // The strict comparison keeps the first candidate in row order on a tie.
                if (!found || distance < best) {
                    best = distance;
                    sum = {c[0], c[1], c[2], c[3]};
                    // A single pixel is taken unblended, so a total of 1 makes the division below
                    // leave it unchanged.
                    total = 1.0f;
                    found = true;
                }
            }
        }
    }
    if (total > 0.0f) {
        const float limit = params.surface.w;
        const float cj[4] = {sum[0] / total, sum[1] / total, sum[2] / total, sum[3] / total};
        result.j = {Detail::StoredF32(cj[0], limit), Detail::StoredF32(cj[1], limit), Detail::StoredF32(cj[2], limit),
                    1.0f};
        // The fourth channel is kept within 0 to 1 and falls back to 1, the same value the kernel
        // stores when nothing is usable.
        result.a = std::isfinite(cj[3]) ? std::clamp(cj[3], 0.0f, 1.0f) : 1.0f;
    }
    return result;
}

}  // namespace Fast::Renderer::DiffuseGi
