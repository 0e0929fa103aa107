/*
 * Puts together the two compute kernels that build a pyramid of depth cells over the viewport. The
 * level 0 kernel turns each pixel into a cell, and the reduce kernel merges up to 2x2 cells of one
 * level into a cell of the next. Both texts are the gather functions, the shared cell and SH
 * helpers and then a main, and both write the same two buffers. The reduce kernel also reads its
 * children from those buffers, so levels have to be built in rising order, with the writes of one
 * level visible before the next is dispatched.
 */
#include "fast/tavro/gi/kernels/diffuse_gi_hierarchy_shaders.h"

#include "fast/tavro/gi/kernels/diffuse_gi_gather_shaders.h"
#include "fast/tavro/gi/kernels/diffuse_gi_shading_define.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// A cell is three vec4: the plane (1/z at the cell centre and its change per pixel in x and y)
// with a bit word in w, the normal with the nearest depth, and the radiance with the farthest. The
// word keeps flags in its low 8 bits and the pixel count above them, so it has to move as bits,
// not as a float value. With level[1] = (4, 3, 48), cell (2, 1) has index 48 + 1 * 4 + 2 = 54 and
// starts at cells[162]. sh_count gives 0, 4 or 9 values per cell; order 0 switches them off.
constexpr const char* kHierarchyGlsl = R"(
const uint M4_FOOTPRINT = 1u;
const uint M4_CACHE_MEAN = 2u;
const uint M4_CACHE_SH = 4u;
const uint M4_GUIDING = 8u;
const uint M4_NOISE = 16u;
const uint M4_INDEPENDENT_A = 32u;
const uint M4_RECORDS = 64u;
const uint CELL_GEOMETRY = 1u;
const uint CELL_PLANAR = 2u;
const uint CELL_TWO_SIDED = 4u;
const uint CELL_SKY = 8u;
const uint CELL_UNAVAILABLE = 16u;
const uint NO_BIN = 0xFFFFFFFFu;

layout(std140, set = 0, binding = 7) uniform M4Params {
    uvec4 features;
    uvec4 level[8];
    vec4 hierarchy;
    uvec4 guide;
    uvec4 noise;
    vec4 noise_scale;
    uvec4 build;
    vec4 guide_rates;
} m;
layout(std430, set = 0, binding = 8) buffer Cells { vec4 cells[]; };
layout(std430, set = 0, binding = 9) buffer ShValues { vec4 sh_values[]; };

uint cell_index(uint l, uint x, uint y) { return m.level[l].z + y * m.level[l].x + x; }
uint cell_flags(uint i) { return floatBitsToUint(cells[3u * i].w) & 0xFFu; }

uint sh_count() {
    uint order = min(m.features.w, 2u);
    return order == 0u ? 0u : (order + 1u) * (order + 1u);
}

float sh_basis(vec3 n, uint k) {
    switch (k) {
    case 0u: return 0.28209479177387814;
    case 1u: return 0.4886025119029199 * n.y;
    case 2u: return 0.4886025119029199 * n.z;
    case 3u: return 0.4886025119029199 * n.x;
    case 4u: return 1.0925484305920792 * n.x * n.y;
    case 5u: return 1.0925484305920792 * n.y * n.z;
    case 6u: return 0.31539156525252005 * (3.0 * n.z * n.z - 1.0);
    case 7u: return 1.0925484305920792 * n.x * n.z;
    default: return 0.5462742152960396 * (n.x * n.x - n.y * n.y);
    }
}

float clamped_cosine(uint k) {
    if (k == 0u) {
        return PI;
    }
    return k <= 3u ? 2.0943951023931957 : 0.78539816339744831;
}

bool finite_value(float v) { return !isnan(v) && !isinf(v); }
)";

// Over a plane, 1/z is linear in screen position, so a normal and one depth fix it: d is the
// normal dotted with the view position, and gx and gy are the change of 1/z per pixel. A normal
// (0, 0, 1) at z = 2 gives 1/z = 0.5 and zero gradients. A pixel turned away, or with a non-finite
// gradient or radiance, stays geometry without CELL_PLANAR, which keeps the cells above it from
// becoming planar. Sky keeps zmin = INF and zmax = -INF, so it drops out of later min and max. SH
// entries hold the bare weight in w.
constexpr const char* kLevel0Main = R"(
void main() {
    int x = int(gl_GlobalInvocationID.x);
    int y = int(gl_GlobalInvocationID.y);
    if (uint(x) >= m.level[0].x || uint(y) >= m.level[0].y || !inside(x, y)) {
        return;
    }
    uint i = cell_index(0u, uint(x), uint(y));
    float z;
    uint c = texel_class(x, y, z);
    uint flags = 0u;
    float zmin = INF;
    float zmax = -INF;
    vec4 plane = vec4(0.0);
    vec3 normal = vec3(0.0);
    vec3 radiance = vec3(0.0);
    vec3 n = vec3(0.0);
    bool has_normal = false;
    if (c == 3u) {
        flags = CELL_SKY;
    } else if (c != 1u && c != 2u) {
        flags = CELL_UNAVAILABLE;
    } else {
        uint b = buffer_index(x, y);
        n = normal_values[b].xyz;
        zmin = z;
        zmax = z;
        if (!(vdot(n, n) > 0.0)) {
            flags = CELL_UNAVAILABLE;
        } else {
            flags = CELL_GEOMETRY;
            has_normal = true;
            radiance = radiance_values[b].rgb;
            float width = float(viewport_width());
            float height = float(viewport_height());
            float u = (float(x) + 0.5) / width;
            float v = (float(y) + 0.5) / height;
            float rx = p.view_x.x * u + p.view_x.y * v + p.view_x.z;
            float ry = p.view_y.x * u + p.view_y.y * v + p.view_y.z;
            float d = (n.x * rx + n.y * ry - n.z) * z;
            float gx = (n.x * p.view_x.x + n.y * p.view_y.x) / (width * d);
            float gy = (n.x * p.view_x.y + n.y * p.view_y.y) / (height * d);
            if (d < 0.0 && finite_value(gx) && finite_value(gy) && finite_value(radiance.r) &&
                finite_value(radiance.g) && finite_value(radiance.b)) {
                flags |= CELL_PLANAR | (c == 2u ? CELL_TWO_SIDED : 0u);
                plane = vec4(1.0 / z, gx, gy, 0.0);
                normal = n;
            }
        }
    }
    cells[3u * i] = vec4(plane.xyz, uintBitsToFloat(flags | (1u << 8)));
    cells[3u * i + 1u] = vec4(normal, zmin);
    cells[3u * i + 2u] = vec4(radiance, zmax);
    uint count = sh_count();
    for (uint k = 0u; k < count; ++k) {
        float projection = clamped_cosine(k) * sh_basis(n, k);
        sh_values[i * count + k] = has_normal ? vec4(radiance * projection, projection) : vec4(0.0);
    }
}
)";

// Child planes are extended to the parent centre before averaging: at level 1 the left child sits
// at 0.5 and the parent at 1, which adds 0.5 * e0.y. A planar parent needs planar children that
// are all or none two-sided, normals close to the mean (hierarchy.y) and, at each child corner,
// 1/z within the fraction hierarchy.x. The negated comparisons make NaN fail. Children past an odd
// edge are skipped. A non-planar parent gets zero plane, normal and radiance, but its count, depth
// range and SH sums are still written. Level 7 counts at most 128 * 128 pixels, which fits the
// word's 24 bits.
constexpr const char* kReduceMain = R"(
void main() {
    uint l = m.build.x;
    uint x = gl_GlobalInvocationID.x;
    uint y = gl_GlobalInvocationID.y;
    if (l == 0u || l >= 8u || x >= m.level[l].x || y >= m.level[l].y) {
        return;
    }
    uint below = l - 1u;
    float size = float(1u << l);
    float child_size = float(1u << below);
    float xc = float(x) * size + size / 2.0;
    float yc = float(y) * size + size / 2.0;
    uint count = 0u;
    uint flags = 0u;
    bool all_geometry = true;
    bool all_planar = true;
    uint two_sided = 0u;
    uint children = 0u;
    uint child_cells[4];
    float zmin = INF;
    float zmax = -INF;
    float sum_w = 0.0;
    float sum_gx = 0.0;
    float sum_gy = 0.0;
    vec3 sum_n = vec3(0.0);
    vec3 sum_radiance = vec3(0.0);
    uint shn = sh_count();
    vec4 sh_sums[9];
    for (uint k = 0u; k < 9u; ++k) {
        sh_sums[k] = vec4(0.0);
    }
    for (uint b = 0u; b < 2u; ++b) {
        for (uint a = 0u; a < 2u; ++a) {
            uint cx = 2u * x + a;
            uint cy = 2u * y + b;
            if (cx >= m.level[below].x || cy >= m.level[below].y) {
                continue;
            }
            uint ci = cell_index(below, cx, cy);
            vec4 e0 = cells[3u * ci];
            vec4 e1 = cells[3u * ci + 1u];
            vec4 e2 = cells[3u * ci + 2u];
            uint word = floatBitsToUint(e0.w);
            uint cf = word & 0xFFu;
            uint cn = word >> 8;
            count += cn;
            flags |= cf & (CELL_SKY | CELL_UNAVAILABLE);
            all_geometry = all_geometry && (cf & CELL_GEOMETRY) != 0u;
            all_planar = all_planar && (cf & CELL_PLANAR) != 0u;
            if ((cf & CELL_TWO_SIDED) != 0u) {
                two_sided += 1u;
            }
            zmin = min(zmin, e1.w);
            zmax = max(zmax, e2.w);
            if ((cf & CELL_PLANAR) != 0u) {
                float xk = float(cx) * child_size + child_size / 2.0;
                float yk = float(cy) * child_size + child_size / 2.0;
                sum_w += e0.x + e0.y * (xc - xk) + e0.z * (yc - yk);
                sum_gx += e0.y;
                sum_gy += e0.z;
                sum_n += e1.xyz;
            }
            sum_radiance += e2.xyz * float(cn);
            for (uint k = 0u; k < shn; ++k) {
                sh_sums[k] += sh_values[ci * shn + k];
            }
            child_cells[children] = ci;
            children += 1u;
        }
    }
    if (all_geometry && children > 0u) {
        flags |= CELL_GEOMETRY;
    }
    bool planar = false;
    vec3 plane = vec3(0.0);
    vec3 normal = vec3(0.0);
    vec3 radiance = vec3(0.0);
    if (children > 0u && all_geometry && all_planar && (two_sided == 0u || two_sided == children)) {
        float cw = sum_w / float(children);
        float cgx = sum_gx / float(children);
        float cgy = sum_gy / float(children);
        float len = vlength(sum_n);
        if (len > 0.0) {
            vec3 cn = sum_n / len;
            planar = true;
            for (uint k = 0u; k < children && planar; ++k) {
                uint ci = child_cells[k];
                uint cx = (ci - m.level[below].z) % m.level[below].x;
                uint cy = (ci - m.level[below].z) / m.level[below].x;
                vec4 e0 = cells[3u * ci];
                vec4 e1 = cells[3u * ci + 1u];
                if (!(vdot(e1.xyz, cn) >= m.hierarchy.y)) {
                    planar = false;
                    break;
                }
                float x0 = float(cx) * child_size;
                float y0 = float(cy) * child_size;
                float xk = x0 + child_size / 2.0;
                float yk = y0 + child_size / 2.0;
                for (uint corner = 0u; corner < 4u; ++corner) {
                    float px = x0 + ((corner & 1u) != 0u ? child_size : 0.0);
                    float py = y0 + ((corner & 2u) != 0u ? child_size : 0.0);
                    float wc = cw + cgx * (px - xc) + cgy * (py - yc);
                    float wk = e0.x + e0.y * (px - xk) + e0.z * (py - yk);
                    if (!(wc > 0.0) || !(abs(wk - wc) <= m.hierarchy.x * wc)) {
                        planar = false;
                        break;
                    }
                }
            }
            if (planar) {
                plane = vec3(cw, cgx, cgy);
                normal = cn;
                radiance = sum_radiance / float(count);
            }
        }
    }
    if (planar) {
        flags |= CELL_PLANAR | (two_sided > 0u ? CELL_TWO_SIDED : 0u);
    }
    uint i = cell_index(l, x, y);
    cells[3u * i] = vec4(plane, uintBitsToFloat(flags | (count << 8)));
    cells[3u * i + 1u] = vec4(normal, zmin);
    cells[3u * i + 2u] = vec4(radiance, zmax);
    for (uint k = 0u; k < shn; ++k) {
        sh_values[i * shn + k] = sh_sums[k];
    }
}
)";

// The main comes last because it calls helpers from the texts before it. The two variants differ
// just in the define, which goes into the joined text once instead of into each piece.
std::string Assemble(bool shading, const char* main) {
    std::string text = DiffuseGiGatherFunctionsGlsl(false);
    text.append(kHierarchyGlsl);
    text.append(main);
    return shading ? WithShadingDefine(text) : text;
}

}  // namespace

// This piece has no #version line, work group or main, so a kernel that takes it in has to put it
// behind a text that defines PI and leave bindings 7 to 9 of set 0 to it.
std::string DiffuseGiHierarchyGlsl() { return kHierarchyGlsl; }

// Reads the per-pixel normals, so the normal kernel has to run first.
std::string BuildDiffuseGiHierarchyLevel0Shader(bool shading) { return Assemble(shading, kLevel0Main); }

// One dispatch builds one level, taken from build.x. Level 0 and values from 8 up write nothing,
// since level 0 has no level below and m.level has eight entries.
std::string BuildDiffuseGiHierarchyReduceShader(bool shading) { return Assemble(shading, kReduceMain); }

}  // namespace Fast::Renderer::DiffuseGi
