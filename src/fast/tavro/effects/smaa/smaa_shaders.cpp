/*
 * Assembles the GLSL of three compute stages that pass their results on through images. The first
 * writes r = edge on the pixel's left and g = edge on its top. The second turns these into blend
 * weights: r and g for the pixel above and the pixel itself across the top edge, b and a for the
 * left neighbour and the pixel itself across the left edge. The third gathers a pixel's four
 * weights from its own texel and those below and to the right. Changing a channel's meaning in one
 * stage therefore means changing the next one too.
 */
#include "fast/tavro/effects/smaa/smaa_shaders.h"

#include <string_view>

#include "fast/tavro/effects/smaa/smaa_lookup_layout.h"

namespace Fast::Tavro {
namespace {

// Must open every stage, since #version has to come before other GLSL. The push-constant block
// mirrors SmaaState: two 32-bit integers, then two floats, 16 bytes. Dispatches work in groups of
// 8 x 8, so an extent that is no multiple of 8 also runs invocations past the image; each main
// returns early on smaa_inside. That test casts the extent to signed, so a neighbour at -1 counts
// as outside instead of wrapping to a huge unsigned value. smaa_max_search_steps counts pixels,
// and the line search covers two per lookup, hence 8 lookups each way.
constexpr std::string_view kCommon = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(push_constant) uniform SmaaState {
    uvec2 extent;
    vec2 inverse_extent;
} smaa_state;
layout(set = 0, binding = 4) uniform sampler smaa_linear_sampler;
layout(set = 0, binding = 5) uniform sampler smaa_point_sampler;
#define SMAA_GLSL_4 1
#define SMAA_PRESET_HIGH 1
#define SMAA_RT_METRICS vec4(smaa_state.inverse_extent, vec2(smaa_state.extent))
#define SMAA_INCLUDE_VS 1
#define SMAA_INCLUDE_PS 1

const float smaa_threshold = 0.1;
const float smaa_local_contrast_factor = 2.0;
const int smaa_max_search_steps = 16;
const float smaa_corner_rounding = 0.25;

bool smaa_inside(ivec2 p) {
    return all(greaterThanEqual(p, ivec2(0))) && all(lessThan(p, ivec2(smaa_state.extent)));
}
)";

// A pixel tests only its left and top sides, so each edge is stored once, by the pixel to the
// right of it or below it. A luma difference of 0.1 or more makes an edge, and it survives only if
// twice its difference reaches the strongest one nearby, taken over both axes. With own luma 0.5,
// left 0.35 and right 0.9, the left difference is 0.15 and the right one 0.4; 0.3 is below 0.4, so
// the left edge is dropped. Pixels without edges still store zeros, because the next stage reads
// every texel inside the extent.
constexpr std::string_view kEdgeDetection = R"(
layout(set = 0, binding = 0) uniform texture2D smaa_color;
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D smaa_edges;

// Beyond the image the border repeats, so the border shows no edges.
float smaa_luma(ivec2 p) {
    p = clamp(p, ivec2(0), ivec2(smaa_state.extent) - 1);
    vec3 c = texelFetch(sampler2D(smaa_color, smaa_point_sampler), p, 0).rgb;
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (!smaa_inside(p)) {
        return;
    }
    float l = smaa_luma(p);
    float left = smaa_luma(p + ivec2(-1, 0));
    float top = smaa_luma(p + ivec2(0, -1));
    vec2 delta = abs(vec2(l) - vec2(left, top));
    vec2 edges = step(vec2(smaa_threshold), delta);
    if (dot(edges, vec2(1.0)) == 0.0) {
        imageStore(smaa_edges, p, vec4(0.0, 0.0, 0.0, 1.0));
        return;
    }
    // Local contrast adaptation: an edge much weaker than its neighbours' is dropped.
    vec2 far_delta = abs(vec2(l) - vec2(smaa_luma(p + ivec2(1, 0)), smaa_luma(p + ivec2(0, 1))));
    vec2 outer_delta = abs(vec2(left, top) - vec2(smaa_luma(p + ivec2(-2, 0)), smaa_luma(p + ivec2(0, -2))));
    vec2 largest = max(max(delta, far_delta), outer_delta);
    float strongest = max(largest.x, largest.y);
    edges *= step(vec2(strongest), smaa_local_contrast_factor * delta);
    imageStore(smaa_edges, p, vec4(edges, 0.0, 1.0));
}
)";

// A top edge tries the diagonal patterns first and falls back to the line patterns. A left edge
// repeats the diagonal decision of the top edge it forms a step with, so both must keep using
// smaa_diagonal_top_edge, or a step could be blended twice or not at all. In smaa_line_weights, a
// crossing at p itself ends the line there, so the backward search is skipped. The ahead end uses
// ahead.x + 1 because the crossing edge belongs to the pixel after the line's last one. Equally
// long runs resolve to the downward one.
constexpr std::string_view kBlendingWeights = R"(
layout(set = 0, binding = 0) uniform texture2D smaa_edges;
layout(set = 0, binding = 1) uniform texture2D smaa_area;
layout(set = 0, binding = 2) uniform texture2D smaa_search;
layout(set = 0, binding = 3, rgba8) uniform writeonly image2D smaa_weights;

// Edge bits of a pixel (x: edge to its left, y: edge above it); none beyond the image.
bvec2 smaa_edge_bits(ivec2 p) {
    if (!smaa_inside(p)) {
        return bvec2(false);
    }
    return greaterThan(texelFetch(sampler2D(smaa_edges, smaa_point_sampler), p, 0).rg, vec2(0.5));
}

// The edge that crosses a line at q: a left edge for lines of top edges, a top edge for lines of left
// edges (`vertical`).
bool smaa_crossing_at(ivec2 q, bool vertical) {
    bvec2 bits = smaa_edge_bits(q);
    return vertical ? bits.y : bits.x;
}

// A pixel seen from a line whose far side is `side`: line bit 1, a crossing edge on the far side 2, on
// the near side 4.
uint smaa_pixel_bits(ivec2 q, ivec2 side, bool vertical) {
    bvec2 here = smaa_edge_bits(q);
    bool line = vertical ? here.x : here.y;
    return (line ? 1u : 0u) | (smaa_crossing_at(q + side, vertical) ? 2u : 0u) |
           (smaa_crossing_at(q, vertical) ? 4u : 0u);
}

// Walks the line along `along`, two pixels per search-table step: x = pixels of the line beyond p, y =
// the crossing code where it ends (0 when the end lies out of the table's reach).
uvec2 smaa_search_line(ivec2 p, ivec2 along, ivec2 side, bool vertical, int row) {
    uint distance = 0u;
    for (int step = 0; step < smaa_max_search_steps / 2; ++step) {
        uint pair = smaa_pixel_bits(p + along * (2 * step + 1), side, vertical) |
                    (smaa_pixel_bits(p + along * (2 * step + 2), side, vertical) << 3);
        vec4 result = texelFetch(sampler2D(smaa_search, smaa_point_sampler), ivec2(int(pair), row), 0);
        distance += uint(result.r * 2.0 + 0.5);
        if (result.b < 0.5) {
            uint code = uint(result.g * 3.0 + 0.5);
            return distance > smaa_max_distance ? uvec2(smaa_max_distance, 0u) : uvec2(distance, code);
        }
    }
    return uvec2(min(distance, smaa_max_distance), 0u);
}

// A crossing edge that goes on past one pixel marks an object's corner rather than a staircase step:
// such corners are rounded less.
float smaa_end_factor(ivec2 end_pixel, uint code, ivec2 side, bool vertical) {
    bool corner = (code == 1u && smaa_crossing_at(end_pixel + 2 * side, vertical)) ||
                  (code == 2u && smaa_crossing_at(end_pixel - side, vertical));
    return corner ? 1.0 - smaa_corner_rounding : 1.0;
}

// (far side, near side) blending areas of p on a line of edges; the far side is `side`.
vec2 smaa_line_weights(ivec2 p, ivec2 along, ivec2 side, bool vertical) {
    uint own = smaa_pixel_bits(p, side, vertical) >> 1;
    uvec2 back = own != 0u ? uvec2(0u, own) : smaa_search_line(p, -along, side, vertical, smaa_search_backward_row);
    uvec2 ahead = smaa_search_line(p, along, side, vertical, smaa_search_forward_row);
    ivec2 texel = ivec2(int(smaa_orthogonal_tile * back.y + back.x), int(smaa_orthogonal_tile * ahead.y + ahead.x));
    vec2 area = texelFetch(sampler2D(smaa_area, smaa_point_sampler), texel, 0).rg;
    float back_factor = smaa_end_factor(p - along * int(back.x), back.y, side, vertical);
    float ahead_factor = smaa_end_factor(p + along * int(ahead.x + 1u), ahead.y, side, vertical);
    bool back_step = back.y == 1u || back.y == 2u;
    bool ahead_step = ahead.y == 1u || ahead.y == 2u;
    float factor = min(back_factor, ahead_factor);
    if (back_step && ahead_step && back.x != ahead.x) {
        // Each half of the line follows the step at its own end.
        factor = back.x < ahead.x ? back_factor : ahead_factor;
    }
    return area * factor;
}

// Diagonal runs of 45-degree unit steps. A step at pixel q (its corner pixel) is q's left edge with the
// top edge that meets it: of the pixel below q on runs going down to the right (`down`), of q itself on
// runs going up to the right.
bool smaa_diagonal_step(ivec2 q, bool down) {
    return smaa_edge_bits(q).x && smaa_edge_bits(q + ivec2(0, down ? 1 : 0)).y;
}

// Whether both edges of a step at q lie inside the image (an image border carries no edges).
bool smaa_diagonal_step_fits(ivec2 q, bool down) {
    ivec2 below = q + ivec2(0, down ? 1 : 0);
    return q.x >= 1 && smaa_inside(q) && below.y >= 1 && smaa_inside(below);
}

// How the edges go on past the run's last step `last`: along the row (a shallower line) or along the
// column (a steeper one). The code gives the side of the run's 45-degree line the true line passes
// there: 1 towards the corner pixels, 2 away from them, 3 both ways (a junction), 0 neither.
uint smaa_jump_code(ivec2 last, bool down, bool ahead) {
    bool row = ahead ? smaa_edge_bits(last + ivec2(1, down ? 1 : 0)).y : smaa_edge_bits(last + ivec2(-1, down ? 0 : 1)).y;
    bool column = ahead ? smaa_edge_bits(last + ivec2(1, down ? 1 : -1)).x : smaa_edge_bits(last + ivec2(0, down ? -1 : 1)).x;
    if (row && column) {
        return 3u;
    }
    if (row) {
        return ahead ? 1u : 2u;
    }
    if (column) {
        return ahead ? 2u : 1u;
    }
    return 0u;
}

// Steps of the run beyond q in one direction (x, at most smaa_max_diagonal_steps) and the jump code
// where it ends (y, 0 when the end lies out of reach).
uvec2 smaa_search_diagonal(ivec2 q, bool down, bool ahead) {
    ivec2 along = ivec2(1, down ? 1 : -1) * (ahead ? 1 : -1);
    ivec2 last = q;
    for (uint i = 0u; i <= smaa_max_diagonal_steps; ++i) {
        ivec2 next = last + along;
        if (!smaa_diagonal_step(next, down)) {
            // A run that reaches the image's border may go on beyond it: its end is unknown.
            return uvec2(i, smaa_diagonal_step_fits(next, down) ? smaa_jump_code(last, down, ahead) : 0u);
        }
        last = next;
    }
    return uvec2(smaa_max_diagonal_steps, 0u);
}

const uint smaa_min_diagonal_steps = 3u;

struct SmaaDiagonal {
    uint steps;  // steps in the run, 0 when no diagonal pattern applies
    vec2 area;   // (corner pixel, pixel across the top edge)
};

SmaaDiagonal smaa_diagonal_at(ivec2 q, bool down) {
    SmaaDiagonal result = SmaaDiagonal(0u, vec2(0.0));
    if (!smaa_diagonal_step(q, down)) {
        return result;
    }
    uvec2 back = smaa_search_diagonal(q, down, false);
    uvec2 ahead = smaa_search_diagonal(q, down, true);
    // A lone step is an object's corner, and a pair is as well followed by the orthogonal patterns.
    if (back.x + ahead.x + 1u < smaa_min_diagonal_steps) {
        return result;
    }
    ivec2 texel = ivec2(int(smaa_diagonal_origin + smaa_diagonal_tile * back.y + back.x),
                        int(smaa_diagonal_tile * ahead.y + ahead.x));
    result.steps = back.x + ahead.x + 1u;
    result.area = texelFetch(sampler2D(smaa_area, smaa_point_sampler), texel, 0).rg;
    return result;
}

// The diagonal run, if any, whose step's top edge is the top edge of p: 1 going down to the right (p is
// the pixel across the edge from the corner pixel above it), 2 going up (p is the corner pixel).
// `weights` gets (pixel above p, p) in the blending stage's terms.
uint smaa_diagonal_top_edge(ivec2 p, out vec2 weights) {
    SmaaDiagonal down = smaa_diagonal_at(p + ivec2(0, -1), true);
    SmaaDiagonal up = smaa_diagonal_at(p, false);
    weights = vec2(0.0);
    if (down.steps == 0u && up.steps == 0u) {
        return 0u;
    }
    if (down.steps >= up.steps) {
        weights = down.area;
        return 1u;
    }
    weights = up.area.yx;
    return 2u;
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (!smaa_inside(p)) {
        return;
    }
    bvec2 edges = smaa_edge_bits(p);
    vec4 weights = vec4(0.0);
    if (edges.y) {
        vec2 diagonal;
        weights.rg = smaa_diagonal_top_edge(p, diagonal) != 0u
                         ? diagonal
                         : smaa_line_weights(p, ivec2(1, 0), ivec2(0, -1), false);
    }
    if (edges.x) {
        // A diagonal step blends through its top edge alone, so its left edge adds nothing.
        vec2 unused;
        bool diagonal = (smaa_edge_bits(p + ivec2(0, 1)).y && smaa_diagonal_top_edge(p + ivec2(0, 1), unused) == 1u) ||
                        (edges.y && smaa_diagonal_top_edge(p, unused) == 2u);
        if (!diagonal) {
            weights.ba = smaa_line_weights(p, ivec2(0, 1), ivec2(-1, 0), true);
        }
    }
    imageStore(smaa_weights, p, weights);
}
)";

// The weights pulling p up and left are in its own texel; those pulling it down and right were
// stored by the neighbours that own these edges. Only the axis with the larger sum is used, and a
// tie picks left and right. The early return leaves at least one positive weight, so the chosen
// sum wa + wb cannot be zero. Each side is mixed by its weight and then averaged by weight: with
// colour 0, neighbours 1 and 0, wa 0.4 and wb 0.1, the result is (0.4 * 0.4 + 0) / 0.5 = 0.32.
// Alpha is blended along with the colour.
constexpr std::string_view kNeighborhoodBlending = R"(
layout(set = 0, binding = 0) uniform texture2D smaa_color;
layout(set = 0, binding = 1) uniform texture2D smaa_weights;
layout(set = 0, binding = 3, rgba16f) uniform writeonly image2D smaa_output;

vec4 smaa_weights_at(ivec2 p) {
    return smaa_inside(p) ? texelFetch(sampler2D(smaa_weights, smaa_point_sampler), p, 0) : vec4(0.0);
}
vec4 smaa_color_at(ivec2 p) {
    return texelFetch(sampler2D(smaa_color, smaa_point_sampler), clamp(p, ivec2(0), ivec2(smaa_state.extent) - 1), 0);
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (!smaa_inside(p)) {
        return;
    }
    vec4 color = smaa_color_at(p);
    vec4 own = smaa_weights_at(p);
    float toward_top = own.g;
    float toward_left = own.a;
    float toward_bottom = smaa_weights_at(p + ivec2(0, 1)).r;
    float toward_right = smaa_weights_at(p + ivec2(1, 0)).b;
    if (max(max(toward_top, toward_bottom), max(toward_left, toward_right)) <= 0.0) {
        // Untouched pixels keep their exact value.
        imageStore(smaa_output, p, color);
        return;
    }
    // Blend along the axis with the larger weights, as one line direction dominates a pixel.
    bool across_rows = toward_top + toward_bottom > toward_left + toward_right;
    float wa = across_rows ? toward_top : toward_left;
    float wb = across_rows ? toward_bottom : toward_right;
    vec4 na = smaa_color_at(p + (across_rows ? ivec2(0, -1) : ivec2(-1, 0)));
    vec4 nb = smaa_color_at(p + (across_rows ? ivec2(0, 1) : ivec2(1, 0)));
    vec4 blended = (wa * mix(color, na, wa) + wb * mix(color, nb, wb)) / (wa + wb);
    imageStore(smaa_output, p, blended);
}
)";

// Writes the C++ table layout out as GLSL constants, so the lookups in the weights stage follow
// the same numbers as the header. The names must match those used in kBlendingWeights, which does
// not declare them itself.
std::string LayoutConstants() {
    std::string text;
    // A lookup coordinate is tile * code + distance. Back distance 3 with code 1 and ahead
    // distance 5 with code 2 read texel (19, 37). The largest, 16 * 3 + 15 = 63, stays within the
    // left half and the first band, both 80 texels.
    text += "const uint smaa_orthogonal_tile = " + std::to_string(kSmaaOrthogonalTile) + "u;\n";
    // The search can count 16 pixels, one more than a tile holds. Unclamped, distance 16 with code
    // 0 would read the tile of code 1 at distance 0.
    text += "const uint smaa_max_distance = " + std::to_string(kSmaaOrthogonalMaxDistance) + "u;\n";
    // The two rows are signed, without the u suffix, because they are passed as the int parameter
    // of smaa_search_line and GLSL does not convert uint to int implicitly.
    text += "const int smaa_search_backward_row = " + std::to_string(kSmaaSearchBackwardRow) + ";\n";
    text += "const int smaa_search_forward_row = " + std::to_string(kSmaaSearchForwardRow) + ";\n";
    // Added to the column only. Back distance 2 with code 0 and ahead distance 4 with code 1 read
    // texel (82, 24), for a run of 2 + 4 + 1 = 7 steps.
    text += "const uint smaa_diagonal_origin = " + std::to_string(kSmaaDiagonalOrigin) + "u;\n";
    text += "const uint smaa_diagonal_tile = " + std::to_string(kSmaaDiagonalTile) + "u;\n";
    // The search looks one step past this limit: a run ending after exactly 8 steps still gets its
    // jump code, while a longer one reports 8 with code 0. The tile of 20 leaves room for
    // distances 0 to 8.
    text += "const uint smaa_max_diagonal_steps = " + std::to_string(kSmaaDiagonalMaxDistance) + "u;\n";
    return text;
}

}  // namespace

// Joins the pieces in the order GLSL needs: the shared header first, then constants, then the
// stage's own bindings and main. The bindings differ between stages, so only one stage's text can
// go into a shader.
std::string BuildSmaa1xComputeShader(Smaa1xStage stage) {
    std::string text;
    switch (stage) {
    case Smaa1xStage::EdgeDetection:
        text = kCommon;
        text += kEdgeDetection;
        return text;
    case Smaa1xStage::BlendingWeights:
        text = kCommon;
        // Has to precede the stage text, whose functions use these constants and would not compile
        // without them.
        text += LayoutConstants();
        text += kBlendingWeights;
        return text;
    case Smaa1xStage::NeighborhoodBlending:
        text = kCommon;
        text += kNeighborhoodBlending;
        return text;
    }
    // Reached only when no case matched, with text still as it was constructed.
    return text;
}

}  // namespace Fast::Tavro
