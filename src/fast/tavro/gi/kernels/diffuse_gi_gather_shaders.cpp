/*
 * Assembles the GLSL source of three compute kernels by joining text pieces: a single-level
 * gather, a gather over the depth hierarchy, and the update of its guide tables. A gather places
 * the pixel in view space, cuts the space around it into sections through the view direction, and
 * walks the screen along both sides of each. Samples claim angular sectors in a bit mask; claimed
 * sectors bring radiance, and the open ones add up to the fourth result component. Records written
 * per section feed the update kernel, whose table can steer later sections.
 */
#include "fast/tavro/gi/kernels/diffuse_gi_gather_shaders.h"

#include "fast/tavro/gi/kernels/diffuse_gi_glsl_pieces.h"
#include "fast/tavro/gi/kernels/diffuse_gi_hierarchy_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_shading_define.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// Piece C: the gather outputs, the rotation sequence and the section machinery of fine candidates.
constexpr const char* kPieceC = R"(
layout(std430, set = 0, binding = 5) writeonly buffer Results { vec4 results[]; };
layout(std430, set = 0, binding = 6) writeonly buffer Aux { vec4 aux_values[]; };

uint tile_order(uint x, uint y, uint bits) {
    uint order = 0u;
    for (uint k = 0u; k < bits; ++k) {
        uint bx = (x >> k) & 1u;
        uint by = (y >> k) & 1u;
        uint code = bx == 0u ? (by == 0u ? 0u : 3u) : (by == 0u ? 2u : 1u);
        order += code << (2u * (bits - 1u - k));
    }
    return order;
}

uint stratum_index(uint x, uint y) {
    uint flip = (p.sequence.x & 4u) != 0u ? 1u : 0u;
    uint area = max(p.strata.z, 1u);
    return ((tile_order(x, y, p.sequence.y) ^ flip) + p.strata.w) % area * p.sequence.z + p.sequence.w;
}

float pixel_rotation(uint x, uint y) {
    if ((p.sequence.x & 1u) == 0u) {
        return p.gather.z;
    }
    return (float(stratum_index(x, y)) + 0.5) * p.strata_scale.x;
}

float pixel_radial_jitter(uint x, uint y) {
    if ((p.sequence.x & 3u) != 3u) {
        return p.radial.y;
    }
    return (float((stratum_index(x, y) * p.strata.y) % max(p.strata.x, 1u)) + 0.5) * p.strata_scale.x;
}

// Per-invocation section state.
int g_x;
int g_y;
vec3 g_p;
float g_zp;
vec3 g_v;
vec3 g_t;
vec3 g_n;
vec3 g_ns;
float g_a;
float g_b;
vec2 g_dir;
float g_extent[2];
float g_diagonal;
float g_jitter;
uint g_scheduled;
uint g_valid;
vec3 g_sum;
uint g_mask[8];

float g_radius() { return p.gather.x; }

// Sectors of [lo, hi) not yet claimed are claimed; each run adds its cosine weight times the radiance.
void accumulate_piece(float lo, float hi, vec3 radiance) {
    uint sectors = p.extent_counts.w;
    uvec2 range = centre_range(lo, hi, sectors);
    uint cover[8] = uint[8](0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u);
    set_range(cover, range.x, range.y);
    for (uint w = 0u; w < 8u; ++w) {
        uint fresh = cover[w] & ~g_mask[w];
        g_mask[w] |= cover[w];
        while (fresh != 0u) {
            int s0 = findLSB(fresh);
            uint shifted = fresh >> uint(s0);
            int zero = findLSB(~shifted);
            uint m = zero < 0 ? 32u - uint(s0) : uint(zero);
            float weight = analytic_weight(g_a, g_b, boundary(32u * w + uint(s0), sectors),
                                           boundary(32u * w + uint(s0) + m, sectors));
            g_sum += weight * radiance;
            fresh &= ~range_bits(uint(s0), m);
        }
    }
}

void accumulate(float lo, float hi, vec3 radiance) {
    if (lo < -PI) {
        accumulate_piece(lo + 2.0 * PI, PI, radiance);
        accumulate_piece(-PI, hi, radiance);
    } else if (hi > PI) {
        accumulate_piece(lo, PI, radiance);
        accumulate_piece(-PI, hi - 2.0 * PI, radiance);
    } else {
        accumulate_piece(lo, hi, radiance);
    }
}

float open_weight() {
    uint sectors = p.extent_counts.w;
    float total = 0.0;
    for (uint w = 0u; w < 8u && 32u * w < sectors; ++w) {
        uint open = ~g_mask[w] & valid_bits(w, sectors);
        while (open != 0u) {
            int s0 = findLSB(open);
            uint shifted = open >> uint(s0);
            int zero = findLSB(~shifted);
            uint m = zero < 0 ? 32u - uint(s0) : uint(zero);
            total += analytic_weight(g_a, g_b, boundary(32u * w + uint(s0), sectors),
                                     boundary(32u * w + uint(s0) + m, sectors));
            open &= ~range_bits(uint(s0), m);
        }
    }
    return total;
}

uint occupied_sectors() {
    uint count = 0u;
    for (uint w = 0u; w < 8u; ++w) {
        count += uint(bitCount(g_mask[w]));
    }
    return count;
}

float wrap_angle(float d) {
    while (d > PI) {
        d -= 2.0 * PI;
    }
    while (d <= -PI) {
        d += 2.0 * PI;
    }
    return d;
}

float section_angle(vec3 e) {
    vec3 d = e - g_p;
    return atan(vdot(d, g_t), vdot(d, g_v));
}

// Screen distance, in pixels, from the receiver to the projection of direction r (r.z < 0).
float projected_distance(vec3 r) {
    float tx = r.x / (-r.z) - g_p.x / g_zp;
    float ty = r.y / (-r.z) - g_p.y / g_zp;
    float det = p.view_x.x * p.view_y.y - p.view_x.y * p.view_y.x;
    float eu = (p.view_y.y * tx - p.view_x.y * ty) / det * float(viewport_width());
    float ev = (-p.view_y.x * tx + p.view_x.x * ty) / det * float(viewport_height());
    return min(sqrt(eu * eu + ev * ev), g_diagonal);
}

bool setup_section(float phi) {
    vec3 h = abs(g_v.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
    vec3 e1 = vnormalize(vcross(h, g_v));
    vec3 e2 = vcross(g_v, e1);
    g_t = vec3(e1.x * cos(phi) + e2.x * sin(phi), e1.y * cos(phi) + e2.y * sin(phi), e1.z * cos(phi) + e2.z * sin(phi));
#ifdef DGI_SHADING
    vec3 lobe = g_ns;
#else
    vec3 lobe = g_n;
#endif
    g_a = vdot(lobe, g_v);
    g_b = vdot(lobe, g_t);
    float gx = g_t.x * g_zp + g_p.x * g_t.z;
    float gy = g_t.y * g_zp + g_p.y * g_t.z;
    float det = p.view_x.x * p.view_y.y - p.view_x.y * p.view_y.x;
    float du = (p.view_y.y * gx - p.view_x.y * gy) / det;
    float dv = (-p.view_y.x * gx + p.view_x.x * gy) / det;
    float px = du * float(viewport_width());
    float py = dv * float(viewport_height());
    float len = sqrt(px * px + py * py);
    if (!(len > 0.0) || isinf(len) || isnan(len)) {
        return false;
    }
    g_dir = vec2(px / len, py / len);
    float w = float(viewport_width());
    float hgt = float(viewport_height());
    g_diagonal = sqrt(w * w + hgt * hgt);
    g_extent[0] = g_diagonal;
    g_extent[1] = g_diagonal;
    float distance = vlength(g_p);
    if (g_radius() < distance) {
        float sa = g_radius() / distance;
        float ca = sqrt(max(1.0 - sa * sa, 0.0));
        for (int side = 0; side < 2; ++side) {
            float sign_value = side == 0 ? 1.0 : -1.0;
            vec3 r = -ca * g_v + sign_value * sa * g_t;
            if (r.z < 0.0) {
                g_extent[side] = projected_distance(r);
            }
        }
    }
    for (uint w8 = 0u; w8 < 8u; ++w8) {
        g_mask[w8] = 0u;
    }
    g_sum = vec3(0.0);
    return true;
}

// The thickness segment behind point s: its back end, or false when it passes next to the receiver.
bool thickness_segment(vec3 s, out vec3 back) {
    vec3 dhat = vnormalize(s);
    vec3 d = s - g_p;
    float along = vdot(d, dhat);
    float r = g_radius();
    float clip_distance = -along + sqrt(max(along * along - (vdot(d, d) - r * r), 0.0));
    float len = max(min(p.gather.y, clip_distance), 0.0);
    back = s + dhat * len;
    float nearest = clamp(-along, 0.0, len);
    return vlength(s + dhat * nearest - g_p) > 1.0e-6 * g_zp;
}

bool below_plane(vec3 e) {
    vec3 d = e - g_p;
    return vdot(d, g_n) <= p.radial.z * vlength(d) + p.radial.w * g_zp;
}

#ifdef DGI_SHADING
bool shading_hidden(vec3 e, vec3 nq, vec3 sq) {
    vec3 d = e - g_p;
    float len = vlength(d);
    float tol = p.radial.z * len + p.radial.w * g_zp;
    if (abs(vdot(d, g_n)) <= tol || vdot(d, g_ns) <= tol) {
        return true;
    }
    if (!(vdot(sq, sq) > 0.0) || !(vdot(nq, nq) > 0.0)) {
        return false;
    }
    float cs = vdot(g_ns, sq);
    float cf = vdot(g_n, nq);
    if (!(cs >= p.strata_scale.y) || !(1.0 - cs < p.strata_scale.z * (1.0 - cf))) {
        return false;
    }
    float sf = sqrt(max(1.0 - cf * cf, 0.0));
    float tol2 = (p.radial.z + sf) * len + p.radial.w * g_zp;
    return abs(vdot(g_n, d)) <= tol2 && abs(vdot(nq, d)) <= tol2;
}
#endif

// The interval of directions covered by a sample and its back end.
void accumulate_segment(vec3 s, vec3 back, vec3 radiance) {
    float tf = section_angle(s);
    float tb = section_angle(back);
    float delta = wrap_angle(tb - tf);
    if (delta >= 0.0) {
        accumulate(tf, tf + delta, radiance);
    } else {
        accumulate(tf + delta, tf, radiance);
    }
}

bool hidden_candidate(uint bq, vec3 c) {
    if ((p.modes.w & 2u) == 0u) {
        return false;
    }
#ifdef DGI_SHADING
    if ((p.modes.w & 8u) != 0u) {
        return shading_hidden(c, normal_values[bq].xyz, shading_values[bq].xyz);
    }
#endif
    return below_plane(c);
}

// Fine candidate pixel at `offset` from the receiver, at distance lambda along side sign sigma.
void fine_candidate(float lambda, float sigma, ivec2 offset) {
    g_scheduled += 1u;
    int qx = g_x + offset.x;
    int qy = g_y + offset.y;
    if (!inside(qx, qy)) {
        return;
    }
    float zq;
    uint c = texel_class(qx, qy, zq);
    if (c == 0u) {
        return;
    }
    g_valid += 1u;
    if (c == 3u) {
        return;
    }
    uint bq = buffer_index(qx, qy);
    vec3 centre = ray(float(qx) + 0.5, float(qy) + 0.5) * zq;
    if (hidden_candidate(bq, centre)) {
        return;
    }
    vec3 s = ray(float(g_x) + 0.5 + lambda * sigma * g_dir.x, float(g_y) + 0.5 + lambda * sigma * g_dir.y) * zq;
    if (vlength(s - g_p) > g_radius()) {
        return;
    }
    vec3 back;
    if (!thickness_segment(s, back)) {
        return;
    }
    vec3 radiance = radiance_values[bq].rgb;
    vec3 nq = normal_values[bq].xyz;
    if (c == 1u && vdot(nq, nq) > 0.0 && !(vdot(nq, g_p - s) > 0.0)) {
        radiance = vec3(0.0);
    }
    accumulate_segment(s, back, radiance);
}

// Walking sides: 0 is +, 1 is -.
bool s_done[2];
float s_lambda[2];
ivec2 s_offset[2];
uint s_level[2];
ivec2 s_cell[2];
bool s_has[2];
// Every-texel walk.
int s_kx[2];
int s_ky[2];
ivec2 s_c[2];
float s_entry[2];
int s_iter[2];
// Radial walks.
uint s_k[2];
ivec2 s_prev_cell[2];
uint s_prev_level[2];
bool s_prev_set[2];
float s_lambda0[2];
float s_contact[2];
uint s_cached_k[2];
float s_cached[2];
float s_last[2];

float side_sign(int side) { return side == 0 ? 1.0 : -1.0; }

void start_side(int side) {
    s_done[side] = false;
    s_has[side] = false;
    s_kx[side] = 0;
    s_ky[side] = 0;
    s_c[side] = ivec2(0);
    s_entry[side] = 0.0;
    s_iter[side] = 0;
    s_k[side] = 0u;
    s_prev_set[side] = false;
    s_cached_k[side] = 0xFFFFFFFFu;
    s_last[side] = 0.0;
    vec2 d = side_sign(side) * g_dir;
    float ax = abs(d.x);
    float ay = abs(d.y);
    float tx0 = ax > 0.0 ? 0.5 / ax : INF;
    float ty0 = ay > 0.0 ? 0.5 / ay : INF;
    s_lambda0[side] = min(tx0, ty0);
    float entry = min(tx0, ty0);
    float exit_distance = tx0 < ty0 ? min(3.0 * tx0, ty0) : (ty0 < tx0 ? min(tx0, 3.0 * ty0) : 3.0 * tx0);
    s_contact[side] = (entry + exit_distance) / 2.0;
}

bool every_texel_advance(int side) {
    vec2 d = side_sign(side) * g_dir;
    float ax = abs(d.x);
    float ay = abs(d.y);
    int sx = d.x > 0.0 ? 1 : (d.x < 0.0 ? -1 : 0);
    int sy = d.y > 0.0 ? 1 : (d.y < 0.0 ? -1 : 0);
    int limit = 2 * (viewport_width() + viewport_height()) + 16;
    while (true) {
        if (s_iter[side] >= limit) {
            return false;
        }
        s_iter[side] += 1;
        float tx = ax > 0.0 ? (float(s_kx[side]) + 0.5) / ax : INF;
        float ty = ay > 0.0 ? (float(s_ky[side]) + 0.5) / ay : INF;
        float exit_distance = min(tx, ty);
        bool emitted = false;
        ivec2 cell = s_c[side];
        float entry = s_entry[side];
        if (cell != ivec2(0)) {
            if (!(entry < g_extent[side])) {
                return false;
            }
            if (exit_distance - entry > p.gather.w) {
                emitted = true;
                s_lambda[side] = clamp(float(cell.x) * d.x + float(cell.y) * d.y, entry, exit_distance);
                s_offset[side] = cell;
                s_level[side] = 0u;
                s_cell[side] = cell;
            }
        }
        if (tx < ty) {
            s_entry[side] = tx;
            s_kx[side] += 1;
            s_c[side].x += sx;
        } else if (ty < tx) {
            s_entry[side] = ty;
            s_ky[side] += 1;
            s_c[side].y += sy;
        } else {
            s_entry[side] = tx;
            s_kx[side] += 1;
            s_ky[side] += 1;
            s_c[side] += ivec2(sx, sy);
        }
        if (emitted) {
            return true;
        }
    }
    return false;
}

float shaped_fraction(uint k) {
    uint count = max(p.modes.z, 1u);
    float u = (float(k) + g_jitter) / float(count);
    return u > 0.0 ? pow(u, p.radial.x) : 0.0;
}

// The walk keeps its state in locals and stores it once after the loop. Updating the side-indexed
// arrays in place inside the loop lost the last candidate of some invocations on lavapipe, while the
// same pixel run alone scheduled them all.
bool radial_advance(int side) {
    uint count = max(p.modes.z, 1u);
    float lambda0 = s_lambda0[side];
    float extent = g_extent[side];
    if (!(extent > lambda0)) {
        return false;
    }
    vec2 d = side_sign(side) * g_dir;
    uint k = s_k[side];
    bool prev_set = s_prev_set[side];
    ivec2 prev = s_prev_cell[side];
    bool found = false;
    float lambda = 0.0;
    ivec2 cell = ivec2(0);
    while (!found && k < count) {
        lambda = lambda0 + (extent - lambda0) * shaped_fraction(k);
        k += 1u;
        cell = ivec2(floor(lambda * d.x + 0.5), floor(lambda * d.y + 0.5));
        found = cell != ivec2(0) && !(prev_set && cell == prev);
    }
    s_k[side] = k;
    if (found) {
        s_prev_set[side] = true;
        s_prev_cell[side] = cell;
        s_lambda[side] = lambda;
        s_offset[side] = cell;
        s_level[side] = 0u;
        s_cell[side] = cell;
    }
    return found;
}
)";

// The single-level gather: every-texel or radial walk, fine candidates, no hierarchy.
constexpr const char* kSingleLevelMain = R"(
bool advance(int side) {
    if (s_done[side]) {
        return false;
    }
    bool has = p.modes.y == 0u ? every_texel_advance(side) : radial_advance(side);
    if (!has) {
        s_done[side] = true;
    }
    return has;
}

void walk_section() {
    start_side(0);
    start_side(1);
    s_has[0] = advance(0);
    s_has[1] = advance(1);
    bool interleave = (p.modes.w & 1u) != 0u;
    while (s_has[0] || s_has[1]) {
        int side = (!s_has[1] || (s_has[0] && (!interleave || !(s_lambda[0] > s_lambda[1])))) ? 0 : 1;
        fine_candidate(s_lambda[side], side_sign(side), s_offset[side]);
        s_has[side] = advance(side);
    }
}

void main() {
    g_x = int(gl_GlobalInvocationID.x);
    g_y = int(gl_GlobalInvocationID.y);
    if (!inside(g_x, g_y)) {
        return;
    }
    uint i = uint(g_y) * uint(viewport_width()) + uint(g_x);
    results[i] = vec4(0.0, 0.0, 0.0, 1.0);
    aux_values[i] = vec4(0.0);
    float z0;
    uint c = texel_class(g_x, g_y, z0);
    uint b = buffer_index(g_x, g_y);
    vec3 n = normal_values[b].xyz;
    if ((c != 1u && c != 2u) || !(vdot(n, n) > 0.0)) {
        return;
    }
    g_n = n;
    g_ns = n;
    g_zp = z0;
    g_p = ray(float(g_x) + 0.5, float(g_y) + 0.5) * z0;
    g_v = vnormalize(-g_p);
    g_zp = -g_p.z;
    float rotation = pixel_rotation(uint(g_x), uint(g_y));
    g_jitter = pixel_radial_jitter(uint(g_x), uint(g_y));
    g_scheduled = 0u;
    g_valid = 0u;
    uint sections = max(p.extent_counts.z, 1u);
    vec3 j_sum = vec3(0.0);
    float a_sum = 0.0;
    uint occupied = 0u;
    for (uint s = 0u; s < sections; ++s) {
        float phi = PI * (float(s) + rotation) / float(sections);
        if (!setup_section(phi)) {
            results[i] = vec4(0.0, 0.0, 0.0, 1.0);
            aux_values[i] = vec4(0.0);
            return;
        }
        walk_section();
        j_sum += g_sum * PI;
        a_sum += open_weight() * PI;
        occupied += occupied_sectors();
    }
    results[i] = vec4(j_sum / float(sections), a_sum / float(sections));
    float confidence = g_scheduled > 0u ? float(g_valid) / float(g_scheduled) : 0.0;
    aux_values[i] = vec4(confidence, 1.0, float(g_scheduled), float(occupied));
}
)";


// The gather over the depth hierarchy: footprint cells, radiance caches, guided sections, noise
// rotations and guide records, behind the feature flags of M4Params.
constexpr const char* kM4Main = R"(
layout(std430, set = 0, binding = 10) readonly buffer GuideTableValues { float guide_table[]; };
layout(std430, set = 0, binding = 11) writeonly buffer GuideRecords { vec4 guide_records[]; };
layout(std430, set = 0, binding = 12) readonly buffer NoiseRanks { uint noise_ranks[]; };

bool hierarchy_in_use() {
    return p.modes.y != 0u && (m.features.x & (M4_FOOTPRINT | M4_CACHE_MEAN | M4_CACHE_SH)) != 0u;
}

bool hierarchy_walk() { return p.modes.y == 2u || hierarchy_in_use(); }

float screen_distance(float rho, float sign_value) {
    float distance = vlength(g_p);
    if (!(rho < distance)) {
        return g_diagonal;
    }
    float sa = rho / distance;
    float ca = sqrt(max(1.0 - sa * sa, 0.0));
    vec3 r = -ca * g_v + sign_value * sa * g_t;
    if (!(r.z < 0.0)) {
        return g_diagonal;
    }
    return projected_distance(r);
}

float natural_distance(int side, uint k) {
    float shaped = shaped_fraction(k);
    if (p.modes.y == 1u) {
        return s_lambda0[side] + (g_extent[side] - s_lambda0[side]) * shaped;
    }
    return max(screen_distance(g_radius() * shaped, side_sign(side)), s_contact[side]);
}

bool hierarchy_advance(int side) {
    uint count = max(p.modes.z, 1u);
    bool power = p.modes.y == 1u;
    if (power ? !(g_extent[side] > s_lambda0[side]) : !(g_extent[side] > s_contact[side])) {
        return false;
    }
    bool footprint = (m.features.x & M4_FOOTPRINT) != 0u;
    vec2 d = side_sign(side) * g_dir;
    while (s_k[side] < count) {
        uint k = s_k[side];
        float lambda = s_cached_k[side] == k ? s_cached[side] : natural_distance(side, k);
        if (lambda > g_extent[side]) {
            return false;
        }
        ivec2 cell = ivec2(floor(lambda * d.x + 0.5), floor(lambda * d.y + 0.5));
        float spacing;
        if (k + 1u < count) {
            float next = natural_distance(side, k + 1u);
            s_cached_k[side] = k + 1u;
            s_cached[side] = next;
            spacing = next - lambda;
        } else {
            spacing = k > 0u ? lambda - s_last[side] : g_extent[side] - lambda;
        }
        s_last[side] = lambda;
        s_k[side] = k + 1u;
        uint level = 0u;
        ivec2 level_cell = cell;
        int qx = g_x + cell.x;
        int qy = g_y + cell.y;
        if (hierarchy_in_use()) {
            uint top = min(m.features.y, max(m.features.z, 1u) - 1u);
            uint requested = 0u;
            while (requested < top && float(2u << requested) <= spacing * m.hierarchy.z) {
                requested += 1u;
            }
            if (inside(qx, qy) && cell != ivec2(0)) {
                for (uint l = requested; l >= 1u; --l) {
                    uint hx = uint(qx) >> l;
                    uint hy = uint(qy) >> l;
                    if (hx == (uint(g_x) >> l) && hy == (uint(g_y) >> l)) {
                        continue;
                    }
                    if ((cell_flags(cell_index(l, hx, hy)) & CELL_PLANAR) != 0u) {
                        level = l;
                        level_cell = ivec2(int(hx), int(hy));
                        break;
                    }
                }
            }
        }
        uint key_level = footprint ? level : 0u;
        ivec2 key_cell = footprint ? level_cell : cell;
        if (cell == ivec2(0) || (s_prev_set[side] && key_level == s_prev_level[side] && key_cell == s_prev_cell[side])) {
            continue;
        }
        s_prev_set[side] = true;
        s_prev_level[side] = key_level;
        s_prev_cell[side] = key_cell;
        s_lambda[side] = lambda;
        s_offset[side] = cell;
        s_level[side] = level;
        s_cell[side] = level_cell;
        return true;
    }
    return false;
}

// A point of a cell's plane at a level-0 screen position.
vec3 lift(vec4 plane_row, float xc, float yc, vec2 s, out bool ok) {
    float w = plane_row.x + plane_row.y * (s.x - xc) + plane_row.z * (s.y - yc);
    ok = w > 0.0 && !isinf(w);
    return ok ? ray(s.x, s.y) / w : vec3(0.0);
}

bool segment_near_receiver(vec3 a, vec3 b) {
    vec3 ab = b - a;
    float len2 = vdot(ab, ab);
    float u = len2 > 0.0 ? clamp(vdot(g_p - a, ab) / len2, 0.0, 1.0) : 0.0;
    return !(vlength(a + ab * u - g_p) > 1.0e-6 * g_zp);
}

void coarse_candidate(float lambda, float sigma, ivec2 offset, uint l, ivec2 hc) {
    g_scheduled += 1u;
    g_valid += 1u;
    uint ci = cell_index(l, uint(hc.x), uint(hc.y));
    vec4 e0 = cells[3u * ci];
    vec4 e1 = cells[3u * ci + 1u];
    vec4 e2 = cells[3u * ci + 2u];
    uint cflags = floatBitsToUint(e0.w) & 0xFFu;
    int qx = g_x + offset.x;
    int qy = g_y + offset.y;
    bool candidate_inside = inside(qx, qy);
    vec3 points[4];
    int count = 0;
    vec3 sample_point;
    vec3 orient;
    bool one_sided;
    if ((m.features.x & M4_FOOTPRINT) != 0u) {
        float size = float(1u << l);
        float x0 = float(hc.x) * size;
        float y0 = float(hc.y) * size;
        float x1 = min(x0 + size, float(viewport_width()));
        float y1 = min(y0 + size, float(viewport_height()));
        float xc = x0 + size / 2.0;
        float yc = y0 + size / 2.0;
        vec3 nq = e1.xyz;
        if ((p.modes.w & 2u) != 0u && vdot(nq, g_n) >= m.hierarchy.y) {
            float wr = e0.x + e0.y * (float(g_x) + 0.5 - xc) + e0.z * (float(g_y) + 0.5 - yc);
            if (abs(wr - 1.0 / g_zp) <= m.hierarchy.x / g_zp) {
                return;
            }
        }
        vec2 o = vec2(float(g_x) + 0.5, float(g_y) + 0.5);
        vec2 dd = sigma * g_dir;
        vec2 lo_rect = vec2(x0, y0);
        vec2 hi_rect = vec2(x1, y1);
        float t0 = -INF;
        float t1 = INF;
        bool empty = false;
        for (int a = 0; a < 2; ++a) {
            if (dd[a] == 0.0) {
                if (o[a] < lo_rect[a] || o[a] > hi_rect[a]) {
                    empty = true;
                }
            } else {
                float ta = (lo_rect[a] - o[a]) / dd[a];
                float tb = (hi_rect[a] - o[a]) / dd[a];
                t0 = max(t0, min(ta, tb));
                t1 = min(t1, max(ta, tb));
            }
        }
        if (empty || !(t1 >= t0)) {
            t0 = lambda;
            t1 = lambda;
        }
        bool ok_a;
        bool ok_b;
        vec3 pa = lift(e0, xc, yc, o + t0 * dd, ok_a);
        vec3 pb = lift(e0, xc, yc, o + t1 * dd, ok_b);
        if (!ok_a || !ok_b) {
            return;
        }
        vec3 ab = pb - pa;
        vec3 ap = pa - g_p;
        float qa = vdot(ab, ab);
        float qb = 2.0 * vdot(ap, ab);
        float qc = vdot(ap, ap) - g_radius() * g_radius();
        vec3 fa;
        vec3 fb;
        if (!(qa > 0.0)) {
            if (qc > 0.0) {
                return;
            }
            fa = pa;
            fb = pa;
        } else {
            float disc = qb * qb - 4.0 * qa * qc;
            if (disc < 0.0) {
                return;
            }
            float root = sqrt(disc);
            float u0 = max((-qb - root) / (2.0 * qa), 0.0);
            float u1 = min((-qb + root) / (2.0 * qa), 1.0);
            if (u1 < u0) {
                return;
            }
            fa = pa + ab * u0;
            fb = pa + ab * u1;
        }
        bool shading_test = false;
#ifdef DGI_SHADING
        if ((p.modes.w & 10u) == 10u) {
            shading_test = true;
            vec3 sq = candidate_inside ? shading_values[buffer_index(qx, qy)].xyz : vec3(0.0);
            if (shading_hidden(fa, nq, sq) && shading_hidden(fb, nq, sq)) {
                return;
            }
        }
#endif
        if (!shading_test && (p.modes.w & 2u) != 0u && below_plane(fa) && below_plane(fb)) {
            return;
        }
        vec3 ba;
        vec3 bb;
        if (!thickness_segment(fa, ba) || !thickness_segment(fb, bb) || segment_near_receiver(fa, fb)) {
            return;
        }
        points[0] = fa;
        points[1] = fb;
        points[2] = ba;
        points[3] = bb;
        count = 4;
        bool ok_s;
        sample_point = lift(e0, xc, yc, o + lambda * dd, ok_s);
        orient = nq;
        one_sided = (cflags & CELL_TWO_SIDED) == 0u;
    } else {
        if (!candidate_inside) {
            return;
        }
        float zq;
        uint c = texel_class(qx, qy, zq);
        if (c != 1u && c != 2u) {
            return;
        }
        uint bq = buffer_index(qx, qy);
        vec3 centre = ray(float(qx) + 0.5, float(qy) + 0.5) * zq;
        if (hidden_candidate(bq, centre)) {
            return;
        }
        vec3 s = ray(float(g_x) + 0.5 + lambda * sigma * g_dir.x, float(g_y) + 0.5 + lambda * sigma * g_dir.y) * zq;
        if (vlength(s - g_p) > g_radius()) {
            return;
        }
        vec3 back;
        if (!thickness_segment(s, back)) {
            return;
        }
        points[0] = s;
        points[1] = back;
        count = 2;
        sample_point = s;
        orient = normal_values[bq].xyz;
        one_sided = c == 1u;
    }
    float reference = section_angle(points[0]);
    float lo = 0.0;
    float hi = 0.0;
    for (int k = 1; k < count; ++k) {
        float r = wrap_angle(section_angle(points[k]) - reference);
        lo = min(lo, r);
        hi = max(hi, r);
    }
    if (hi - lo >= PI) {
        return;
    }
    vec3 radiance = vec3(0.0);
    if ((m.features.x & M4_CACHE_MEAN) != 0u) {
        radiance = e2.rgb;
    } else if ((m.features.x & M4_CACHE_SH) != 0u) {
        vec3 omega = vnormalize(g_p - sample_point);
        uint shn = sh_count();
        vec3 num = vec3(0.0);
        float den = 0.0;
        for (uint k = 0u; k < shn; ++k) {
            vec4 value = sh_values[ci * shn + k];
            float y = sh_basis(omega, k);
            num += value.rgb * y;
            den += value.w * y;
        }
        radiance = den > 0.0 ? num / den : vec3(0.0);
    } else if (candidate_inside) {
        radiance = radiance_values[buffer_index(qx, qy)].rgb;
    }
    if (one_sided && vdot(orient, orient) > 0.0 && !(vdot(orient, g_p - sample_point) > 0.0)) {
        radiance = vec3(0.0);
    }
    accumulate(reference + lo, reference + hi, radiance);
}

bool advance(int side) {
    if (s_done[side]) {
        return false;
    }
    bool has = hierarchy_walk() ? hierarchy_advance(side) : (p.modes.y == 0u ? every_texel_advance(side) : radial_advance(side));
    if (!has) {
        s_done[side] = true;
    }
    return has;
}

void walk_section() {
    start_side(0);
    start_side(1);
    s_has[0] = advance(0);
    s_has[1] = advance(1);
    bool interleave = (p.modes.w & 1u) != 0u;
    while (s_has[0] || s_has[1]) {
        int side = (!s_has[1] || (s_has[0] && (!interleave || !(s_lambda[0] > s_lambda[1])))) ? 0 : 1;
        if (s_level[side] > 0u) {
            coarse_candidate(s_lambda[side], side_sign(side), s_offset[side], s_level[side], s_cell[side]);
        } else {
            fine_candidate(s_lambda[side], side_sign(side), s_offset[side]);
        }
        s_has[side] = advance(side);
    }
}

float noise_value(uint x, uint y) {
    uint w = max(m.noise.x, 1u);
    uint h = max(m.noise.y, 1u);
    uint rank = noise_ranks[(m.noise.w * h + y % h) * w + x % w];
    return (float(rank) + 0.5) * m.noise_scale.x;
}

void reset_records(uint i, uint sections) {
    if ((m.features.x & M4_RECORDS) == 0u) {
        return;
    }
    for (uint s = 0u; s < sections; ++s) {
        guide_records[i * sections + s] = vec4(0.0, 0.0, 0.0, uintBitsToFloat(NO_BIN));
    }
}

void fail_pixel(uint i, uint sections) {
    results[i] = vec4(0.0, 0.0, 0.0, 1.0);
    aux_values[i] = vec4(0.0);
    reset_records(i, sections);
}

void main() {
    g_x = int(gl_GlobalInvocationID.x);
    g_y = int(gl_GlobalInvocationID.y);
    if (!inside(g_x, g_y)) {
        return;
    }
    uint i = uint(g_y) * uint(viewport_width()) + uint(g_x);
    uint sections = max(p.extent_counts.z, 1u);
    fail_pixel(i, sections);
    float z0;
    uint c = texel_class(g_x, g_y, z0);
    uint b = buffer_index(g_x, g_y);
    vec3 n = normal_values[b].xyz;
    if ((c != 1u && c != 2u) || !(vdot(n, n) > 0.0)) {
        return;
    }
    g_n = n;
    g_ns = n;
#ifdef DGI_SHADING
    if ((p.modes.w & 8u) != 0u) {
        vec3 sn = shading_values[b].xyz;
        if (vdot(sn, sn) > 0.0) {
            g_ns = sn;
        }
    }
#endif
    g_p = ray(float(g_x) + 0.5, float(g_y) + 0.5) * z0;
    g_v = vnormalize(-g_p);
    g_zp = -g_p.z;
    float rotation;
    if ((m.features.x & M4_NOISE) != 0u) {
        rotation = noise_value(uint(g_x), uint(g_y));
        g_jitter = noise_value(uint(g_x) + max(m.noise.x, 1u) / 2u, uint(g_y) + max(m.noise.y, 1u) / 2u);
    } else {
        rotation = pixel_rotation(uint(g_x), uint(g_y));
        g_jitter = pixel_radial_jitter(uint(g_x), uint(g_y));
    }
    bool guided = (m.features.x & M4_GUIDING) != 0u;
    bool independent_a = guided && (m.features.x & M4_INDEPENDENT_A) != 0u;
    uint bins = m.guide.w;
    uint region = (uint(g_y) >> m.guide.z) * m.guide.x + (uint(g_x) >> m.guide.z);
    g_scheduled = 0u;
    g_valid = 0u;
    vec3 j_sum = vec3(0.0);
    float a_sum = 0.0;
    uint occupied = 0u;
    for (uint s = 0u; s < sections; ++s) {
        float uniform_phi = PI * (float(s) + rotation) / float(sections);
        float phi = uniform_phi;
        float inverse_density = PI;
        float density = 1.0 / PI;
        uint bin = bins == 0u ? NO_BIN : min(uint(floor(phi * float(bins) / PI)), bins - 1u);
        if (guided && bins > 0u) {
            float u = (float(s) + rotation) / float(sections);
            uint base = region * (2u * bins + 1u);
            uint bi = 0u;
            while (bi + 1u < bins && u >= guide_table[base + bi + 1u]) {
                bi += 1u;
            }
            float c0 = guide_table[base + bi];
            float c1 = guide_table[base + bi + 1u];
            float fraction = clamp((u - c0) / (c1 - c0), 0.0, 1.0);
            density = guide_table[base + bins + 1u + bi];
            inverse_density = 1.0 / density;
            phi = (float(bi) + fraction) * PI / float(bins);
            bin = bi;
        }
        if (!setup_section(phi)) {
            fail_pixel(i, sections);
            return;
        }
        walk_section();
        vec3 section_sum = g_sum;
        j_sum += section_sum * inverse_density;
        uint section_occupied = occupied_sectors();
        if (independent_a) {
            if (!setup_section(uniform_phi)) {
                fail_pixel(i, sections);
                return;
            }
            walk_section();
            a_sum += open_weight() * PI;
        } else {
            a_sum += open_weight() * inverse_density;
        }
        occupied += section_occupied;
        if ((m.features.x & M4_RECORDS) != 0u) {
            guide_records[i * sections + s] =
                vec4(0.2126 * section_sum.r + 0.7152 * section_sum.g + 0.0722 * section_sum.b, density, phi,
                     uintBitsToFloat(bin));
        }
    }
    results[i] = vec4(j_sum / float(sections), a_sum / float(sections));
    float confidence = g_scheduled > 0u ? float(g_valid) / float(g_scheduled) : 0.0;
    aux_values[i] = vec4(confidence, 1.0, float(g_scheduled), float(occupied));
}
)";

// Guide update: per guide region, the section records of its pixels become a sampling table over phi.
constexpr const char* kGuideUpdateMain = R"(
layout(std430, set = 0, binding = 11) readonly buffer GuideRecordsIn { vec4 guide_records_in[]; };
layout(std430, set = 0, binding = 13) readonly buffer GuideStateIn { float guide_state_in[]; };
layout(std430, set = 0, binding = 14) writeonly buffer GuideStateOut { float guide_state_out[]; };
layout(std430, set = 0, binding = 15) writeonly buffer GuideTableOut { float guide_table_out[]; };

void main() {
    uint rx = gl_GlobalInvocationID.x;
    uint ry = gl_GlobalInvocationID.y;
    if (rx >= m.guide.x || ry >= m.guide.y) {
        return;
    }
    uint region = ry * m.guide.x + rx;
    uint bins = min(m.guide.w, 32u);
    if (bins == 0u) {
        return;
    }
    uint size = 1u << m.guide.z;
    uint sections = m.build.y;
    uint width = uint(viewport_width());
    uint height = uint(viewport_height());
    float sums[32];
    float memory[32];
    for (uint b = 0u; b < 32u; ++b) {
        sums[b] = 0.0;
        memory[b] = 0.0;
    }
    bool broken = false;
    uint count = 0u;
    for (uint py = ry * size; py < min((ry + 1u) * size, height); ++py) {
        for (uint px = rx * size; px < min((rx + 1u) * size, width); ++px) {
            for (uint s = 0u; s < sections; ++s) {
                vec4 record = guide_records_in[(py * width + px) * sections + s];
                uint bin = floatBitsToUint(record.w);
                if (bin == NO_BIN) {
                    continue;
                }
                count += 1u;
                float value = record.x / record.y;
                if (isnan(value) || isinf(value) || value < 0.0 || bin >= bins) {
                    broken = true;
                } else {
                    sums[bin] += value;
                }
            }
        }
    }
    uint state = region * (bins + 1u);
    for (uint b = 0u; b < bins; ++b) {
        memory[b] = guide_state_in[state + b];
    }
    bool valid = guide_state_in[state + bins] != 0.0;
    if (broken) {
        for (uint b = 0u; b < bins; ++b) {
            memory[b] = 0.0;
        }
        valid = false;
    } else if (count > 0u) {
        float rate = m.guide_rates.y;
        float total = 0.0;
        for (uint b = 0u; b < bins; ++b) {
            float estimate = sums[b] / float(count);
            memory[b] = valid ? (1.0 - rate) * memory[b] + rate * estimate : estimate;
            total += memory[b];
        }
        if (!(total > 0.0) || isinf(total)) {
            for (uint b = 0u; b < bins; ++b) {
                memory[b] = 0.0;
            }
            valid = false;
        } else {
            valid = true;
        }
    }
    for (uint b = 0u; b < bins; ++b) {
        guide_state_out[state + b] = memory[b];
    }
    guide_state_out[state + bins] = valid ? 1.0 : 0.0;

    float total = 0.0;
    for (uint b = 0u; b < bins; ++b) {
        total += memory[b];
    }
    bool uniform_table = !valid || !(total > 0.0) || isinf(total);
    float mix_value = m.guide_rates.x;
    uint table = region * (2u * bins + 1u);
    float running = 0.0;
    float previous = 0.0;
    guide_table_out[table] = 0.0;
    for (uint b = 0u; b < bins; ++b) {
        float share = uniform_table ? 1.0 / float(bins) : memory[b] / total;
        running += (1.0 - mix_value) / float(bins) + mix_value * share;
        float cdf = b + 1u == bins ? 1.0 : min(running, 1.0);
        guide_table_out[table + b + 1u] = cdf;
        guide_table_out[table + bins + 1u + b] = (cdf - previous) / (PI / float(bins));
        previous = cdf;
    }
}
)";

}  // namespace

// Joins what the gather kernels share, without a main, so the result isn't a complete shader yet.
// The functions keep per-pixel state in globals such as g_p, g_n and g_mask. A main has to set the
// receiver first, then call setup_section before each walk, because that call finds the screen
// direction and extents and clears the mask and the sum. It returns false when the direction's
// screen length is zero, infinite or NaN. Builders that append more text pass false and wrap the
// finished text themselves, so that the wrapper is applied once.
std::string DiffuseGiGatherFunctionsGlsl(bool shading) {
    // First in the text, since GLSL wants a function declared ahead of its use and kPieceC calls
    // helpers it doesn't define, such as vdot, boundary and analytic_weight. Its angles live
    // between -PI and PI, so accumulate splits an interval that leaves this range. For lo = -3.5
    // and hi = -3.0 it claims [2.783, PI) and then [-PI, -3.0). Without the split, the part beyond
    // -PI would be lost, though it belongs at the other end of the mask.
    std::string text = DiffuseGiMathGlsl();
    // Comes before kPieceC, which reads depth classes, normals and radiance through it. The walk
    // treats the classes differently. Class 0 counts as scheduled but not as valid, just like a
    // position outside the viewport. Class 3 counts as valid yet blocks nothing. Classes 1 and 2
    // both block, but class 1 gives no radiance when its normal faces away from the receiver. The
    // ratio of the two counters becomes the confidence: 10 scheduled and 8 valid candidates give
    // 0.8, and none scheduled gives 0.
    text.append(DiffuseGiGatherInputsGlsl());
    // The sector mask in this piece decides who lights what. accumulate_piece takes the bits a
    // sample covers, removes those already in g_mask, and adds radiance for the rest, one run of
    // adjacent bits at a time. With 0100 claimed and 0110 covered, only 0010 is new. A sector
    // therefore belongs to the first sample that reaches it, so the order of candidates changes
    // the result. Black samples claim sectors too, which is how a back-facing surface still
    // occludes. open_weight later integrates the same cosine weight over the unclaimed bits.
    text.append(kPieceC);
    // For the text's DGI_SHADING branches. In them setup_section weights sectors by g_ns in place
    // of g_n, and hidden candidates can be judged by shading_hidden. The branches still depend on
    // data: the shading test runs only when bit 8 of p.modes.w is set, and a main has to assign
    // g_ns before the first section, falling back to the geometric normal where no shading normal
    // exists.
    return shading ? WithShadingDefine(text) : text;
}

// Builds the gather that can use footprint cells, radiance caches, guided sections and noise
// rotations, chosen at run time by bits in m.features.x. Its main calls fail_pixel before anything
// else, so a pixel that returns early leaves zero radiance, full openness and records marked
// NO_BIN, which the guide update skips. When the fourth component is to be sampled independently,
// a second walk follows at the uniform angle. The radiance sum and the occupied count are copied
// before it, because setup_section clears the state both come from.
std::string BuildDiffuseGiGatherM4Shader(bool shading) {
    // False here because the wrapper is applied to the whole text at the end. The shared
    // fine_candidate serves the level-0 samples of this kernel. It tests for the receiver's own
    // surface at the pixel centre, but places the sample at the exact distance along the section
    // with that pixel's depth. Samples beyond the radius are dropped. The rest are extended away
    // from the camera by the thickness, cut off at the radius sphere, and dropped if that segment
    // passes almost through the receiver, where its angle would be meaningless.
    std::string text = DiffuseGiGatherFunctionsGlsl(false);
    // Both kernels that read the block `m` append this piece before their main, which uses its
    // cell and feature names. hierarchy_advance picks the level from the gap to the next sample:
    // it goes up while a cell of the next level still fits the scaled gap. A gap of 10 pixels
    // passes 2, 4 and 8 but not 16, so it requests level 3. From there it steps down until a cell
    // is planar and doesn't contain the receiver; if none qualifies, the sample stays at level 0.
    text.append(DiffuseGiHierarchyGlsl());
    // For guided sections this main inverts the region's cumulative table. Take four bins with
    // bounds 0, 0.1, 0.2, 0.7, 1 and u = 0.45: bin 2 holds it at fraction 0.5, so phi is 2.5 * PI
    // / 4. The density there is 0.5 / (PI / 4), about 0.637, and the section's radiance is
    // multiplied by the inverse, about 1.571, in place of PI. This division keeps the average
    // unbiased by the choice of angles, so phi and density must come from the same bin.
    text.append(kM4Main);
    // Wrapped last, so the shading branches of both kPieceC and kM4Main are covered. In
    // coarse_candidate a footprint clips the section's line to the cell, lifts both ends onto the
    // cell's plane, and cuts them to the radius. The candidate is dropped as own surface only when
    // both ends are hidden. The two ends and their thickness points span the angular interval; one
    // of PI or more is dropped, as its direction around the circle is ambiguous. Without the
    // footprint bit, geometry comes from the pixel and the cell supplies cached radiance at most.
    return shading ? WithShadingDefine(text) : text;
}

// Builds the kernel that runs once per guide region and learns which angles bring light. It adds
// record luminance divided by sampling density to the record's bin, then divides by the number of
// records in the region, not in the bin. With 4 records and a bin sum of 8, the estimate is 2; at
// rate 0.1 an old memory of 1 becomes 0.9 + 0.2 = 1.1. Without usable records the memory is
// carried over unchanged. One infinite, NaN or negative value, or a bin out of range, clears the
// region and marks it invalid.
std::string BuildDiffuseGiGuideUpdateShader() {
    // Supplies PI and the viewport helpers; the walking functions come along unused by this main.
    // The record buffer is why the update is a kernel of its own: kM4Main declares binding 11 as
    // write-only, and this main declares the same binding read-only. The gather has to finish
    // writing its records before this kernel reads them. Regions at the right and bottom edges are
    // cut to the viewport, so they average over fewer pixels.
    std::string text = DiffuseGiGatherFunctionsGlsl(false);
    // Must precede the main, which takes the region grid, section count and rates from `m`. The
    // strides derive from the bin count: bins + 1 floats of state and 2 * bins + 1 floats of table
    // per region. With 16 bins, region 2 has its state at 34 and its valid flag at 50, while its
    // table starts at 66 and the densities at 83. PackGuideState and PackGuideTable declare the
    // same strides on the C++ side, so a change to one needs the other.
    text.append(DiffuseGiHierarchyGlsl());
    // The table mixes a uniform share with the learned one. For four bins, mix 0.5 and all memory
    // in bin 2, the probabilities are 0.125, 0.125, 0.625 and 0.125, the bounds 0, 0.125, 0.25,
    // 0.875 and 1, and the density of bin 2 is 0.625 / (PI / 4), about 0.796. The last bound is
    // set to exactly 1, so rounding can't leave a gap above it. An invalid region gets a uniform
    // table with density 1 / PI. State is read from one buffer and written to another, so the next
    // update must read this output to go on learning.
    text.append(kGuideUpdateMain);
    // No shading variant exists, as this main reads records and state but no normals. The gather
    // must have written its records with the same section count as m.build.y, because both sides
    // index them as pixel * sections + section.
    return text;
}

// Builds the gather without a hierarchy. Its main spreads the sections over PI, not 2 PI, since
// each one covers both of its sides: four sections with rotation 0.5 lie at PI / 8, 3 PI / 8, 5 PI
// / 8 and 7 PI / 8. Each section's sums are scaled by PI and then averaged over the section count.
// Pixels without a surface or normal keep the default written first, zero radiance and openness 1.
// A section that can't be set up returns the whole pixel to that default, so no partial average is
// left.
std::string BuildDiffuseGiGatherShader() {
    // Brings the per-pixel sequence and both walks. tile_order numbers a 2 x 2 tile so that (0,0),
    // (1,1), (1,0), (0,1) get 0 to 3, which gives adjacent pixels different rotations. The radial
    // walk starts where the line leaves the receiver's texel. Along x with an extent of 32.5, four
    // candidates, jitter 0.5 and exponent 2, it lands at 1, 5, 13 and 25 pixels. A candidate that
    // rounds to the receiver or to the side's previous cell is skipped, so no texel is taken twice
    // in a row.
    std::string text = DiffuseGiGatherFunctionsGlsl(false);
    // This main offers two walks: mode 0 visits every texel, and any other mode goes to
    // radial_advance. walk_section holds one pending candidate per side. With the interleave bit
    // it takes the nearer one, and the plus side on a tie; otherwise the plus side runs to its end
    // before the minus side begins. Since the first sample to reach a sector keeps it, this choice
    // affects the picture as well as the order. A finished side stays finished through s_done, so
    // its walk state isn't advanced again.
    text.append(kSingleLevelMain);
    // Returned unwrapped, so the own-surface test here is the plane test against the geometric
    // normal. The second output holds confidence, 1 for a gathered pixel, the scheduled candidates
    // and the occupied sectors, the last two summed over the sections.
    return text;
}

}  // namespace Fast::Renderer::DiffuseGi
