/*
 * Builds three kernels that turn the raw per-pixel result into a steadier, smoother one. Pack
 * stores each receiver's normal and depth, the temporal kernel blends the current sample with
 * reprojected history, and the filter smooths colour and accessibility, guided by their variance.
 * The later two share the receiver and same-surface tests of kHeadT, which pack's zero texels
 * fail, so pack has to run before them. The shading variants add tests that let samples cross
 * smooth creases; the plain temporal and filter texts have those blocks cut out.
 */
#include "fast/tavro/gi/kernels/diffuse_gi_temporal_shaders.h"

#include "fast/tavro/gi/kernels/diffuse_gi_glsl_pieces.h"
#include "fast/tavro/gi/kernels/diffuse_gi_normal_codec.h"
#include "fast/tavro/gi/kernels/diffuse_gi_shading_define.h"

#include <string_view>

namespace Fast::Renderer::DiffuseGi {

namespace {

// A receiver needs a geometry class, a normal marked by a non-zero w, and a non-zero aux[i].y.
// Anything else is stored as zero, and its zero depth makes is_receiver fail later. The outputs
// are indexed by viewport pixel, y * width + x, while the normals are read through buffer_index,
// so the two indices must not be swapped. w changes meaning on the way: a marker in normal_values,
// the depth in geometry. Shading normals are written when p.modes.w has the bit of value 16;
// otherwise that buffer is left untouched.
constexpr const char* kPackMain = R"(
layout(std430, set = 0, binding = 6) readonly buffer Aux { vec4 aux[]; };
layout(std430, set = 0, binding = 7) writeonly buffer Geometry { vec4 geometry[]; };
#ifdef DGI_SHADING
layout(std430, set = 0, binding = 14) writeonly buffer ShadingGeometry { vec4 shading_geometry[]; };
#endif

void main() {
    int x = int(gl_GlobalInvocationID.x);
    int y = int(gl_GlobalInvocationID.y);
    if (!inside(x, y)) {
        return;
    }
    uint i = uint(y) * uint(viewport_width()) + uint(x);
    uint b = buffer_index(x, y);
    float z;
    uint c = texel_class(x, y, z);
    vec4 n = normal_values[b];
    bool receiver = (c == 1u || c == 2u) && n.w != 0.0 && aux[i].y != 0.0;
    geometry[i] = receiver ? vec4(n.xyz, z) : vec4(0.0);
#ifdef DGI_SHADING
    if ((p.modes.w & 16u) != 0u) {
        shading_geometry[i] = receiver ? shading_values[b] : vec4(0.0);
    }
#endif
}
)";

// map_ray returns a ray with z = -1, so multiplying it by a depth gives the view position at that
// depth. compatible measures how far b lies off a's plane, not how far the depths differ, so
// surfaces seen at a grazing angle still match: with sine = 0.1, depth = 0.01, zp = 10 and a
// distance of 2, b may be 0.1 * 2 + 0.01 * 10 = 0.3 off. It uses a's plane alone, so swapping the
// samples can change the answer. The text opens with #version and has to be the first piece.
constexpr const char* kHeadT = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#define INF uintBitsToFloat(0x7F800000u)

bool finite1(float v) { return !isnan(v) && !isinf(v); }
bool finite4(vec4 v) { return finite1(v.x) && finite1(v.y) && finite1(v.z) && finite1(v.w); }
float luma(vec3 c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }
float vdot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float vlength(vec3 v) { return sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

bool is_receiver(vec4 g) { return g.w > 0.0 && finite4(g) && vdot(g.xyz, g.xyz) > 0.0; }

vec3 map_ray(vec4 rx, vec4 ry, float px, float py, float w, float h) {
    float u = px / w;
    float v = py / h;
    return vec3(rx.x * u + rx.y * v + rx.z, ry.x * u + ry.y * v + ry.z, -1.0);
}

// b lies on a's tangent plane (within a tolerance growing with distance and depth) and faces its way.
bool compatible(vec3 pa, vec3 na, float zp, vec3 qb, vec3 nb, float sine, float depth, float cosn) {
    vec3 d = qb - pa;
    return abs(vdot(na, d)) <= sine * vlength(d) + depth * zp && vdot(na, nb) >= cosn;
}
)";

// Lets two faces share samples although their face normals differ too much for compatible. The
// shading normals must turn less than the faces do: with faces at a right angle (cf = 0) and ratio
// = 0.25, cs = 0.8 passes as 0.2 < 0.25 if cosn allows it, and cs = 0.7 fails. A zero shading
// normal fails. For parallel faces the right side is 0, so that case is left to compatible, which
// the kernels try first. smooth_crease widens the tolerance by the sine of the angle between the
// faces, because each sample lies off the other's plane.
constexpr const char* kPieceS = R"(
bool smooth_normals(vec3 na, vec3 sa, vec3 nb, vec3 sb, float cosn, float ratio) {
    if (!(vdot(sa, sa) > 0.0) || !(vdot(sb, sb) > 0.0)) {
        return false;
    }
    float cs = vdot(sa, sb);
    float cf = vdot(na, nb);
    return cs >= cosn && 1.0 - cs < ratio * (1.0 - cf);
}

// The two face planes meet between the samples and the shading normals call the edge smooth.
bool smooth_crease(vec3 pa, vec3 na, vec3 sa, float zp, vec3 qb, vec3 nb, vec3 sb, float sine, float depth,
                   float cosn, float ratio) {
    if (!smooth_normals(na, sa, nb, sb, cosn, ratio)) {
        return false;
    }
    float cf = vdot(na, nb);
    vec3 d = qb - pa;
    float sf = sqrt(max(1.0 - cf * cf, 0.0));
    float tolerance = (sine + sf) * vlength(d) + depth * zp;
    return abs(vdot(na, d)) <= tolerance && abs(vdot(nb, d)) <= tolerance;
}
)";

constexpr const char* kTemporalMain = R"(
layout(std140, set = 0, binding = 0) uniform TemporalParams {
    uvec4 extent;
    uvec4 modes;
    vec4 view_x;
    vec4 view_y;
    vec4 prev_x;
    vec4 prev_y;
    vec4 rot0;
    vec4 rot1;
    vec4 rot2;
    vec4 motion;
    vec4 accumulate;
    vec4 change;
    vec4 geometry;
    vec4 moving;
} p;

struct History {
    vec4 a;
    vec4 b;
    vec4 c;
    vec4 d;
};

layout(std430, set = 0, binding = 1) readonly buffer Raw { vec4 raw[]; };
layout(std430, set = 0, binding = 2) readonly buffer Geometry { vec4 geometry[]; };
layout(std430, set = 0, binding = 3) readonly buffer Motion { vec2 motion_values[]; };
layout(std430, set = 0, binding = 4) readonly buffer PreviousPosition { vec4 previous_position[]; };
layout(std430, set = 0, binding = 5) readonly buffer Ids { uint ids[]; };
layout(std430, set = 0, binding = 6) readonly buffer HistoryIn { History history_in[]; };
layout(std430, set = 0, binding = 7) writeonly buffer HistoryOut { History history_out[]; };
layout(std430, set = 0, binding = 8) writeonly buffer ColourOut { vec4 colour_out[]; };
layout(std430, set = 0, binding = 9) writeonly buffer VarianceOut { vec2 variance_out[]; };
layout(std430, set = 0, binding = 10) writeonly buffer Diag { vec4 diag[]; };
layout(std430, set = 0, binding = 11) writeonly buffer Diag2 { vec4 diag2[]; };
#ifdef DGI_SHADING
layout(std430, set = 0, binding = 12) readonly buffer ShadingGeometry { vec4 shading_geometry[]; };
#endif

float window_weight(int d, uint tile) {
    int ad = abs(d);
    if (tile >= 2u) {
        int half_tile = int(tile / 2u);
        return ad < half_tile ? 1.0 : (ad == half_tile ? 0.5 : 0.0);
    }
    return ad <= 1 ? 1.0 : 0.0;
}

void write_neutral(uint i) {
    history_out[i] = History(vec4(0.0), vec4(1.0, 1.0, 0.0, 0.0), vec4(1.0, 1.0, 0.0, 0.0), vec4(0.0));
}

vec3 rotate(vec3 v) { return vec3(vdot(p.rot0.xyz, v), vdot(p.rot1.xyz, v), vdot(p.rot2.xyz, v)); }

void main() {
    uint x = gl_GlobalInvocationID.x;
    uint y = gl_GlobalInvocationID.y;
    uint width = p.extent.x;
    uint height = p.extent.y;
    if (x >= width || y >= height) {
        return;
    }
    float fw = float(width);
    float fh = float(height);
    uint i = y * width + x;
    colour_out[i] = vec4(0.0, 0.0, 0.0, 1.0);
    variance_out[i] = vec2(0.0);
    diag[i] = vec4(1.0, 1.0, 0.0, 0.0);
    diag2[i] = vec4(0.0);
    vec4 g = geometry[i];
    if (!is_receiver(g)) {
        write_neutral(i);
        return;
    }
    uint flags = 1u;
    float z = g.w;
    vec3 n = g.xyz;
    vec3 pos = map_ray(p.view_x, p.view_y, float(x) + 0.5, float(y) + 0.5, fw, fh) * z;
    float sine = p.geometry.x;
    float depth = p.geometry.y;
    float cosn = p.geometry.z;
#ifdef DGI_SHADING
    bool m8 = (p.extent.z & 2u) != 0u;
    vec3 sn = m8 ? shading_geometry[i].xyz : vec3(0.0);
    float ratio = p.geometry.w;
#endif

    // Current sample over the rotation tile's window.
    int radius = int(p.extent.w);
    uint tile = p.modes.x;
    float sw = 0.0;
    float sw2 = 0.0;
    vec3 srgb = vec3(0.0);
    float sa = 0.0;
    float sl = 0.0;
    float sl2 = 0.0;
    float sa2 = 0.0;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            float w = window_weight(dx, tile) * window_weight(dy, tile);
            if (!(w > 0.0)) {
                continue;
            }
            int qx = int(x) + dx;
            int qy = int(y) + dy;
            if (qx < 0 || qy < 0 || qx >= int(width) || qy >= int(height)) {
                continue;
            }
            uint j = uint(qy) * width + uint(qx);
            vec4 gq = geometry[j];
            if (!is_receiver(gq)) {
                continue;
            }
            if (dx != 0 || dy != 0) {
                vec3 pq = map_ray(p.view_x, p.view_y, float(qx) + 0.5, float(qy) + 0.5, fw, fh) * gq.w;
                bool same = compatible(pos, n, z, pq, gq.xyz, sine, depth, cosn);
#ifdef DGI_SHADING
                if (!same && m8) {
                    same = smooth_crease(pos, n, sn, z, pq, gq.xyz, shading_geometry[j].xyz, sine, depth, cosn, ratio);
                }
#endif
                if (!same) {
                    continue;
                }
            }
            vec4 rq = raw[j];
            if (!finite4(rq)) {
                continue;
            }
            float l = luma(rq.rgb);
            sw += w;
            sw2 += w * w;
            srgb += w * rq.rgb;
            sa += w * rq.w;
            sl += w * l;
            sl2 += w * l * l;
            sa2 += w * rq.w * rq.w;
        }
    }
    vec4 own = raw[i];
    bool valid = finite4(own) && sw > 0.0;
    vec3 cur = vec3(0.0);
    float cur_a = 1.0;
    float vl = 0.0;
    float va_spatial = 0.0;
    if (valid) {
        flags |= 16u;
        float mean_l = sl / sw;
        float mean_a = sa / sw;
        vl = max(sl2 / sw - mean_l * mean_l, 0.0);
        va_spatial = max(sa2 / sw - mean_a * mean_a, 0.0);
        if (p.modes.y != 0u) {
            cur = srgb / sw;
            cur_a = mean_a;
            float k = sw2 / (sw * sw);
            vl *= k;
            va_spatial *= k;
        } else {
            cur = own.rgb;
            cur_a = own.w;
        }
    }

    // Reprojected history.
    bool accepted = false;
    vec3 hj = vec3(0.0);
    float hm2 = 0.0;
    float ha = 0.0;
    float ha2 = 0.0;
    float hn = 0.0;
    float hna = 0.0;
    float hv = 1.0;
    float hva = 1.0;
    float confidence = 1.0;
    uint id = p.modes.w != 0u ? ids[i] : 0u;
    if ((p.extent.z & 1u) == 0u) {
        vec2 m = motion_values[i];
        bool expected = finite1(m.x) && finite1(m.y);
        vec3 pp;
        if (p.modes.z == 0u) {
            pp = previous_position[i].xyz;
            expected = expected && finite1(pp.x) && finite1(pp.y) && finite1(pp.z);
        } else {
            pp = rotate(pos) + vec3(p.rot0.w, p.rot1.w, p.rot2.w);
        }
        vec3 np = rotate(n);
#ifdef DGI_SHADING
        vec3 sp = rotate(sn);
        bool history_shading = m8 && p.modes.w == 0u;
#endif
        float qx = float(x) + 0.5 + m.x * p.motion.x + p.motion.z;
        float qy = float(y) + 0.5 + m.y * p.motion.y + p.motion.w;
        if (expected && pp.z < 0.0 && finite1(qx) && finite1(qy)) {
            float zexp = -pp.z;
            bool moving = false;
            if (p.modes.z != 0u) {
                float tx = pp.x / zexp - p.prev_x.z;
                float ty = pp.y / zexp - p.prev_y.z;
                float det = p.prev_x.x * p.prev_y.y - p.prev_x.y * p.prev_y.x;
                float su = (p.prev_y.y * tx - p.prev_x.y * ty) / det * fw;
                float sv = (-p.prev_y.x * tx + p.prev_x.x * ty) / det * fh;
                float ex = su - qx;
                float ey = sv - qy;
                moving = ex * ex + ey * ey > p.moving.x * p.moving.x;
            }
            float tap_confidence = moving ? p.moving.z : 1.0;
            float bx = qx - 0.5;
            float by = qy - 0.5;
            float x0 = floor(bx);
            float y0 = floor(by);
            float fx = bx - x0;
            float fy = by - y0;
            float wsum = 0.0;
            vec4 suma = vec4(0.0);
            vec4 sumb = vec4(0.0);
            vec2 sumc = vec2(0.0);
            for (int row = 0; row < 2; ++row) {
                for (int col = 0; col < 2; ++col) {
                    float w = (col == 0 ? 1.0 - fx : fx) * (row == 0 ? 1.0 - fy : fy);
                    if (!(w > 0.0)) {
                        continue;
                    }
                    float tfx = x0 + float(col);
                    float tfy = y0 + float(row);
                    if (tfx < 0.0 || tfy < 0.0 || tfx >= fw || tfy >= fh) {
                        continue;
                    }
                    uint t = uint(tfy) * width + uint(tfx);
                    History h = history_in[t];
                    float zh = h.d.w;
                    if (!(zh > 0.0) || !finite1(zh)) {
                        continue;
                    }
                    // The tag lane only carries bits: never arithmetic on it.
                    uint tag = floatBitsToUint(h.c.w);
                    if (p.modes.w != 0u && id != 0u && tag != 0u && id != tag) {
                        continue;
                    }
                    vec3 nh = h.d.xyz;
                    vec3 xh = map_ray(p.prev_x, p.prev_y, tfx + 0.5, tfy + 0.5, fw, fh) * zh;
                    bool pass;
                    if (moving) {
                        pass = abs(zh - zexp) <= p.moving.y * zexp && vdot(nh, np) >= cosn;
                    } else {
                        pass = compatible(pp, nh, zexp, xh, np, sine, depth, cosn);
                    }
#ifdef DGI_SHADING
                    if (!pass && history_shading) {
                        vec3 sh = dgi_decode_normal(tag);
                        if (moving) {
                            pass = abs(zh - zexp) <= p.moving.y * zexp && smooth_normals(np, sp, nh, sh, cosn, ratio);
                        } else {
                            pass = smooth_crease(pp, np, sp, zexp, xh, nh, sh, sine, depth, cosn, ratio);
                        }
                    }
#endif
                    if (!pass || !finite4(h.a) || !finite4(h.b) || !finite1(h.c.x) || !finite1(h.c.y)) {
                        continue;
                    }
                    wsum += w;
                    suma += w * h.a;
                    sumb += w * h.b;
                    sumc += w * h.c.xy;
                }
            }
            if (wsum > 0.0) {
                accepted = true;
                flags |= 4u;
                if (moving) {
                    flags |= 8u;
                }
                confidence = tap_confidence;
                float exposure = p.accumulate.z;
                float cap = confidence * p.accumulate.w;
                hj = suma.rgb / wsum * exposure;
                hm2 = suma.w / wsum * exposure * exposure;
                ha = sumb.x / wsum;
                ha2 = sumb.y / wsum;
                hn = min(sumb.z / wsum, cap);
                hna = min(sumb.w / wsum, cap);
                hv = sumc.x / wsum;
                hva = sumc.y / wsum;
            }
        }
    }

    // Blend weights.
    float alpha_min = p.accumulate.x;
    float variance_frames = p.accumulate.y;
    float alpha = 1.0;
    float alpha_a = 1.0;
    float z_j = 0.0;
    float z_a = 0.0;
    float cl = luma(cur);
    if (accepted && valid) {
        float base = max(alpha_min, 1.0 / (hn + 1.0));
        float hl = luma(hj);
        float s2 = hn >= variance_frames ? max(hm2 - hl * hl, 0.0) : vl;
        float change_floor = p.change.z * max(cl, hl);
        float den2 = s2 * (1.0 + hv) + change_floor * change_floor;
        float diff = abs(cl - hl);
        z_j = den2 > 0.0 ? diff / sqrt(den2) : (diff > 0.0 ? INF : 0.0);
        float rise = clamp((z_j - p.change.x) / (p.change.y - p.change.x), 0.0, 1.0);
        alpha = max(base, rise);
        if (rise > base) {
            flags |= 32u;
        }
        float base_a = max(alpha_min, 1.0 / (hna + 1.0));
        float s2a = hna >= variance_frames ? max(ha2 - ha * ha, 0.0) : va_spatial;
        float floor_a = p.change.w * max(cur_a, ha);
        float den2a = s2a * (1.0 + hva) + floor_a * floor_a;
        float diff_a = abs(cur_a - ha);
        z_a = den2a > 0.0 ? diff_a / sqrt(den2a) : (diff_a > 0.0 ? INF : 0.0);
        float rise_a = clamp((z_a - p.change.x) / (p.change.y - p.change.x), 0.0, 1.0);
        alpha_a = max(base_a, rise_a);
    }

    vec3 j_new;
    float m2_new;
    float v_new;
    float n_new;
    float a_new;
    float a2_new;
    float va_new;
    float na_new;
    if (valid) {
        j_new = hj + alpha * (cur - hj);
        m2_new = hm2 + alpha * (cl * cl - hm2);
        v_new = (1.0 - alpha) * (1.0 - alpha) * hv + alpha * alpha;
        n_new = 1.0 / alpha;
        a_new = ha + alpha_a * (cur_a - ha);
        a2_new = ha2 + alpha_a * (cur_a * cur_a - ha2);
        va_new = (1.0 - alpha_a) * (1.0 - alpha_a) * hva + alpha_a * alpha_a;
        na_new = 1.0 / alpha_a;
    } else if (accepted) {
        alpha = 0.0;
        alpha_a = 0.0;
        j_new = hj;
        m2_new = hm2;
        v_new = hv;
        n_new = hn;
        a_new = ha;
        a2_new = ha2;
        va_new = hva;
        na_new = hna;
    } else {
        write_neutral(i);
        diag2[i] = vec4(0.0, 0.0, 0.0, float(flags));
        return;
    }
    float s2_out = n_new >= variance_frames ? max(m2_new - luma(j_new) * luma(j_new), 0.0) : vl;
    float s2a_out = na_new >= variance_frames ? max(a2_new - a_new * a_new, 0.0) : va_spatial;

    float tag_out = 0.0;
    if (p.modes.w != 0u) {
        tag_out = uintBitsToFloat(id);
    }
#ifdef DGI_SHADING
    else if (m8) {
        tag_out = uintBitsToFloat(dgi_encode_normal(sn));
    }
#endif
    flags |= 2u;
    history_out[i] = History(vec4(j_new, m2_new), vec4(a_new, a2_new, n_new, na_new),
                             vec4(v_new, va_new, confidence, tag_out), vec4(n, z));
    colour_out[i] = vec4(j_new, a_new);
    variance_out[i] = vec2(s2_out * v_new, s2a_out * va_new);
    diag[i] = vec4(alpha, alpha_a, n_new, na_new);
    diag2[i] = vec4(z_j, z_a, confidence, float(flags));
}
)";

// The 5x5 taps lie extent.z pixels apart, so a step of 4 reaches 8 pixels to each side. Colour and
// accessibility get separate weights, which fall with the difference measured against sigma *
// sqrt(v + vq) plus a share of the mean value. The centre has difference 0 and so weight 0.375 *
// 0.375 even where the variance is 0, which keeps both divisors above zero. Variance is summed
// with squared weights: two taps of weight 0.5 and variance 1 give (0.25 + 0.25) / 1 = 0.5.
// Non-finite taps are skipped, as one would spoil the whole sum.
constexpr const char* kFilterMain = R"(
layout(std140, set = 0, binding = 0) uniform FilterParams {
    uvec4 extent;
    vec4 view_x;
    vec4 view_y;
    vec4 weights;
    vec4 normals;
} p;
layout(std430, set = 0, binding = 1) readonly buffer Geometry { vec4 geometry[]; };
layout(std430, set = 0, binding = 2) readonly buffer ColourIn { vec4 colour_in[]; };
layout(std430, set = 0, binding = 3) readonly buffer VarianceIn { vec2 variance_in[]; };
layout(std430, set = 0, binding = 4) writeonly buffer ColourOut { vec4 colour_out[]; };
layout(std430, set = 0, binding = 5) writeonly buffer VarianceOut { vec2 variance_out[]; };
#ifdef DGI_SHADING
layout(std430, set = 0, binding = 6) readonly buffer ShadingGeometry { vec4 shading_geometry[]; };
#endif

float edge_weight(float distance, float den) {
    if (!(distance > 0.0)) {
        return 1.0;
    }
    return den > 0.0 ? exp(-distance / den) : 0.0;
}

void main() {
    uint x = gl_GlobalInvocationID.x;
    uint y = gl_GlobalInvocationID.y;
    uint width = p.extent.x;
    uint height = p.extent.y;
    if (x >= width || y >= height) {
        return;
    }
    float fw = float(width);
    float fh = float(height);
    uint i = y * width + x;
    vec4 g = geometry[i];
    vec4 c = colour_in[i];
    vec2 v = variance_in[i];
    if (!is_receiver(g) || !finite4(c) || !finite1(v.x) || !finite1(v.y)) {
        colour_out[i] = vec4(0.0, 0.0, 0.0, 1.0);
        variance_out[i] = vec2(0.0);
        return;
    }
    // Steps beyond 2^20 reach no tap but the centre in any real extent; the cap keeps dx * step in range.
    int step = int(min(p.extent.z, 1u << 20));
    vec3 pos = map_ray(p.view_x, p.view_y, float(x) + 0.5, float(y) + 0.5, fw, fh) * g.w;
#ifdef DGI_SHADING
    vec3 sc = shading_geometry[i].xyz;
#endif
    float kernel[5] = float[5](0.0625, 0.25, 0.375, 0.25, 0.0625);
    float sigma = p.weights.x;
    float epsilon = p.weights.y;
    float wj_sum = 0.0;
    vec3 rgb_sum = vec3(0.0);
    float wj2_var = 0.0;
    float wa_sum = 0.0;
    float a_sum = 0.0;
    float wa2_var = 0.0;
    float centre_luma = luma(c.rgb);
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            int qx = int(x) + dx * step;
            int qy = int(y) + dy * step;
            if (qx < 0 || qy < 0 || qx >= int(width) || qy >= int(height)) {
                continue;
            }
            uint j = uint(qy) * width + uint(qx);
            vec4 gq = geometry[j];
            if (!is_receiver(gq)) {
                continue;
            }
            if (dx != 0 || dy != 0) {
                vec3 pq = map_ray(p.view_x, p.view_y, float(qx) + 0.5, float(qy) + 0.5, fw, fh) * gq.w;
                bool same = compatible(pos, g.xyz, g.w, pq, gq.xyz, p.weights.z, p.weights.w, p.normals.x);
#ifdef DGI_SHADING
                if (!same && p.normals.z != 0.0) {
                    same = smooth_crease(pos, g.xyz, sc, g.w, pq, gq.xyz, shading_geometry[j].xyz, p.weights.z,
                                         p.weights.w, p.normals.x, p.normals.y);
                }
#endif
                if (!same) {
                    continue;
                }
            }
            vec4 cq = colour_in[j];
            vec2 vq = variance_in[j];
            if (!finite4(cq) || !finite1(vq.x) || !finite1(vq.y)) {
                continue;
            }
            float hk = kernel[dx + 2] * kernel[dy + 2];
            vec3 d = abs(cq.rgb - c.rgb);
            float dc = 0.2126 * d.r + 0.7152 * d.g + 0.0722 * d.b;
            float den = sigma * sqrt(max(v.x + vq.x, 0.0)) + epsilon * (centre_luma + luma(cq.rgb)) / 2.0;
            float wj = hk * edge_weight(dc, den);
            float den_a = sigma * sqrt(max(v.y + vq.y, 0.0)) + epsilon * (c.w + cq.w) / 2.0;
            float wa = hk * edge_weight(abs(cq.w - c.w), den_a);
            wj_sum += wj;
            rgb_sum += wj * cq.rgb;
            wj2_var += wj * wj * vq.x;
            wa_sum += wa;
            a_sum += wa * cq.w;
            wa2_var += wa * wa * vq.y;
        }
    }
    colour_out[i] = vec4(rgb_sum / wj_sum, a_sum / wa_sum);
    variance_out[i] = vec2(wj2_var / (wj_sum * wj_sum), wa2_var / (wa_sum * wa_sum));
}
)";

// The main text without its shading blocks, so that the plain variant carries none of the shading
// helpers' names; cut once per process.
std::string WithoutShadingBlocks(std::string_view text) {
    // Copies the text line by line and drops each block from its #ifdef to the next #endif. Both
    // must start in the first column, and a block can hold neither a nested #if nor an #else: the
    // first #endif ends the skipping, and an #else branch would vanish with the block.
    std::string result;
    result.reserve(text.size());
    bool skipping = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Moves end past the line break, so a kept line carries it along; a last line without a
        // break ends with the text.
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(start, end - start);
        if (line.starts_with("#ifdef DGI_SHADING")) {
            skipping = true;
        } else if (skipping && line.starts_with("#endif")) {
            // Tested just while skipping, so the #endif of another conditional is kept.
            skipping = false;
        } else if (!skipping) {
            result.append(line);
        }
        start = end;
    }
    return result;
}

const std::string& PlainTemporalMain() {
    // C++ runs this initialisation once, even when threads arrive together, so returning a
    // reference costs no further cut or copy.
    static const std::string text = WithoutShadingBlocks(kTemporalMain);
    return text;
}

const std::string& PlainFilterMain() {
    static const std::string text = WithoutShadingBlocks(kFilterMain);
    return text;
}

}  // namespace

// Reads normals and depth classes through the same declarations as the normal kernel, with its own
// buffers from binding 6 on. It has to run after that kernel, whose w it tests, and once aux is
// filled.
std::string BuildDiffuseGiPackShader(bool shading) {
    std::string text = DiffuseGiMathGlsl();
    text.append(DiffuseGiGatherInputsGlsl());
    text.append(kPackMain);
    return shading ? WithShadingDefine(text) : text;
}

// Taps read history_in at neighbouring texels while other invocations write history_out, so the
// two must be separate buffers. history_in is indexed with the current width and has to come from
// a frame of the same size; the bit of value 1 in extent.z keeps it from being read. A record
// holds colour and second luma moment in a, accessibility, its second moment and both frame counts
// in b, variance factors, confidence and tag in c, and normal and depth in d. Depth 0 marks an
// empty record, as write_neutral leaves it.
std::string BuildDiffuseGiTemporalShader(bool shading) {
    std::string text = kHeadT;
    if (shading) {
        text.append(kPieceS);
        // The codec serves the tag lane of the history, which holds an encoded shading normal when
        // p.modes.w is 0 and an id otherwise. Code 0 decodes to a zero normal, which
        // smooth_normals refuses; an id of 0 on either side skips the id test.
        text.append(DiffuseGiNormalCodecGlsl());
        // Exposure scales the mean once and the second moment twice: with 2, a mean of 0.5 and a
        // moment of 0.25 both become 1, still without variance. Below variance_frames frames the
        // window's variance stands in for the one from the moments. v_new tracks how far blending
        // has lowered the variance: alpha = 0.5 and hv = 1 give 0.25 + 0.25 = 0.5.
        text.append(kTemporalMain);
    } else {
        // The reprojection is the same in both variants. With p.modes.z set, a pixel counts as
        // moving when its motion vector lands more than moving.x pixels from where a still point
        // would. Its taps are then matched by depth and normal instead of by plane, and moving.z
        // lowers the frame cap: 32 frames at 0.25 leave 8, so new samples weigh at least 1 / 9.
        text.append(PlainTemporalMain());
    }
    return shading ? WithShading(text) : text;
}

// Input and output must be separate buffers, since taps read texels that other invocations handle.
// The output has the layout of the input and carries the reduced variance, so one run can feed
// another with a larger step. A pixel that is no receiver or has a non-finite value gets colour 0,
// accessibility 1 and variance 0.
std::string BuildDiffuseGiFilterShader(bool shading) {
    std::string text = kHeadT;
    if (shading) {
        // The codec is not needed here, because the filter reads shading normals as vectors from
        // binding 6.
        text.append(kPieceS);
        // The crease test also depends on p.normals.z; at 0 this variant matches neighbours as the
        // plain one does.
        text.append(kFilterMain);
    } else {
        // Needs no kPieceS, since the calls to smooth_crease stand inside the cut blocks.
        text.append(PlainFilterMain());
    }
    return shading ? WithShading(text) : text;
}

}  // namespace Fast::Renderer::DiffuseGi
