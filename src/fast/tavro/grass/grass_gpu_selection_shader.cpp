/*
 * Holds the GLSL of a three-pass compute selection and joins it into one source string. The count
 * pass tests 256 cluster slots per work group, writes a slot for the anchors it walks and adds up
 * totals per group. The scan pass turns those totals into prefix sums, cuts the list at the
 * capacity and writes the indirect draw commands. The scatter pass then writes anchor indices into
 * the ranges those commands draw. The passes hand their results on through shared buffers, so they
 * must run in that order with a barrier between them and must agree on the cluster order.
 */
#include <string>

#include "fast/tavro/grass/grass_gpu_selector.h"

namespace Fast::Tavro {
namespace {

// The word layouts here are shared with the code that fills the buffers, so a constant must change
// on both sides together. Counter 7 keeps the total, which leaves counters 0 to 6 for slots. The
// control buffer has 4 leading words, then 16 sources times 8 slots times 5 command words, which
// ends at 4 + 640 = 644, where the 128 rank bases begin. Bindings 0 to 7 follow the order of the
// descriptor writes. GroupCounts is coherent because lane 0 of the scan reads prefixes that other
// lanes of its group wrote.
constexpr const char* kHeader = R"(#version 450
#ifndef GRASS_SELECTION_PASS
#define GRASS_SELECTION_PASS 0
#endif
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

#define SLOT_COUNTERS 8
#define TOTAL 7
#define NO_SLOT 0xFFu
#define CLUSTER_WORDS 8u
#define RECORD_WORDS 6u
#define HEADER_WORDS 64u
#define SOURCE_WORDS 32u
#define DRAW_BASE 4u
#define RANK_BASE 644u
#define MAX_SOURCES 16u

layout(std430, set = 0, binding = 0) readonly buffer StaticAnchors { uint anchorWords[]; };
layout(std430, set = 0, binding = 1) readonly buffer ClusterWords { uint clusterWords[]; };
layout(std430, set = 0, binding = 2) readonly buffer Sources { uint sources[]; };
layout(std430, set = 0, binding = 3) buffer AnchorSlots { uint anchorSlots[]; };
layout(std430, set = 0, binding = 4) buffer ClusterRecords { uint records[]; };
layout(std430, set = 0, binding = 5) coherent buffer GroupCounts { uint groupCounts[]; };
layout(std430, set = 0, binding = 6) buffer Visible { uint visible[]; };
layout(std430, set = 0, binding = 7) buffer Control { uint control[]; };

layout(push_constant) uniform SelectionPolicy {
    vec4 distance;  // draw distance, its square, reference distance, lod start fraction
    vec4 lod;       // lod end fraction, far density, segment lod start, segment lod end
    vec4 tuft;      // tuft transition fraction, far tuft density, segment softness, blade radius scale
    uvec4 counts;   // near segments, far segments, far tufts | frustum culling << 1, far tuft blades
} policy;
)";

constexpr const char* kFunctions = R"(
uint SourceOf(uint clusterSlot) {
    uint count = sources[0];
    uint group = clusterSlot / 256u;
    for (uint s = 0u; s < count; ++s) {
        uint base = HEADER_WORDS + SOURCE_WORDS * s;
        uint first = sources[base + 25u];
        if (group >= first && group < first + sources[base + 26u]) return s;
    }
    return 0xFFFFFFFFu;
}

float StableValue(uint id) {
    id ^= id >> 16;
    id *= 0x7FEB352Du;
    id ^= id >> 15;
    id *= 0x846CA68Bu;
    id ^= id >> 16;
    return float(id >> 8) * 5.9604645e-08;
}

float Clamp01(float v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

float Band(float v, float a, float b) {
    float t = b > a ? Clamp01((v - a) / (b - a)) : (v >= a ? 1.0 : 0.0);
    return t * t * (3.0 - 2.0 * t);
}

float DensityRetention(float x) {
    float start = policy.distance.w;
    float farDensity = policy.lod.y;
    if (x <= start) return 1.0;
    if (x > 1.0) return farDensity / (x * x);
    float span = 1.0 - start;
    float t = Clamp01((1.0 - x) / (span > 1e-6 ? span : 1e-6));
    float t2 = t * t;
    return (1.0 - farDensity) * t2 * t2 + farDensity;
}

float TuftWeight(float x) { return Band(x, policy.lod.x, policy.lod.x + policy.tuft.x); }

float MeanGrowth(float g) {
    if (g <= 0.0) return 0.0;
    if (g >= 1.0) return 1.0;
    if (g < 0.01) return (((0.05 * g + 0.083333336) * g + 0.16666667) * g + 0.5) * g * g;
    return g + (1.0 - g) * log(1.0 - g);
}

bool FarTufts() { return (policy.counts.z & 1u) != 0u; }
bool FrustumCulling() { return (policy.counts.z & 2u) != 0u; }
float TuftBlades() { return policy.counts.w < 1u ? 1.0 : float(policy.counts.w); }

float TuftRetentionScale(float g) {
    return (g * (policy.tuft.y - 1.0) + 1.0) / (MeanGrowth(g) * (TuftBlades() - 1.0) + 1.0);
}

float NormalisedRetention(float x) {
    float scale = FarTufts() ? TuftRetentionScale(TuftWeight(x)) : 1.0;
    return clamp(scale * DensityRetention(x), 0.0, 1.0);
}

bool InRange(float d) {
    return !isnan(d) && !isinf(d) && d >= 0.0 && !(d > policy.distance.x) && policy.distance.x > 0.0;
}

float RetentionUpperBound(float d) {
    if (!InRange(d)) return 0.0;
    float x = d / policy.distance.z;
    if (!FarTufts() || policy.tuft.y <= 1.0) return NormalisedRetention(x);
    float bound = policy.tuft.y * DensityRetention(x) /
                  ((float(policy.counts.w) - 1.0) * MeanGrowth(TuftWeight(x)) + 1.0);
    return bound < 1.0 ? bound : 1.0;
}

uint AnchorBin(float d, float v) {
    if (!InRange(d)) return NO_SLOT;
    float segStart = policy.lod.z, segEnd = policy.lod.w;
    float s = 0.0;
    if (d > segStart) s = segEnd > segStart ? Clamp01((d - segStart) / (segEnd - segStart)) : 1.0;
    uint nearCount = policy.counts.x, farCount = policy.counts.y;
    uint halfNear = (nearCount + 1u) / 2u;
    uint middle = farCount > halfNear ? farCount : halfNear;
    float r = StableValue(uint(int(v * 16777216.0)));
    float k = policy.tuft.z / 6.0;
    float w1 = Band(s, 0.33333334 - k, 0.33333334 + k);
    float w2 = Band(s, 0.6666667 - k, 0.6666667 + k);
    uint segments = r < w2 ? farCount : (r < w1 ? middle : nearCount);
    float x = d / policy.distance.z;
    bool distant = r < TuftWeight(x);
    if (v > NormalisedRetention(x)) return NO_SLOT;
    if (FarTufts() && distant) return 24u;
    uint planes = distant ? 1u : 2u;
    return (clamp(segments, 1u, 12u) - 1u) * 2u + planes - 1u;
}

mat4 SourceMatrix(uint base) {
    mat4 m;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) m[c][r] = uintBitsToFloat(sources[base + uint(4 * c + r)]);
    }
    return m;
}

vec3 SourceWords3(uint at) {
    return vec3(uintBitsToFloat(sources[at]), uintBitsToFloat(sources[at + 1u]), uintBitsToFloat(sources[at + 2u]));
}

// 0 outside, 1 crossing the boundary, 2 inside; no near or far plane.
uint ClassifySphere(mat4 m, vec3 scale, vec3 c, float radius) {
    vec4 clip = m[0] * c.x + m[1] * c.y + m[2] * c.z + m[3];
    if (any(isnan(clip)) || any(isinf(clip))) return 0u;
    float r = radius > 0.0 ? radius : 0.0;
    float rx = scale.x * r, ry = scale.y * r, rw = scale.z * r;
    if (!(clip.w + rw > 1e-7)) return 0u;
    float e = abs(clip.w) + rw;
    if (clip.x + rx < -e || clip.x - rx > e || clip.y + ry < -e || clip.y - ry > e) return 0u;
    float inner = clip.w - rw;
    if (inner > 1e-7 && clip.x - rx >= -inner && clip.x + rx <= inner && clip.y - ry >= -inner &&
        clip.y + ry <= inner) {
        return 2u;
    }
    return 1u;
}

vec3 AnchorPosition(uint a) {
    uint w = a * 12u;
    return vec3(uintBitsToFloat(anchorWords[w]), uintBitsToFloat(anchorWords[w + 1u]),
                uintBitsToFloat(anchorWords[w + 2u]));
}

uint GroupCount() { return sources[1]; }
uint Capacity() { return sources[3]; }

uint Prefix(uint group, uint counter, uint groups, uint total) {
    return group < groups ? groupCounts[8u * (groups + group) + counter] : total;
}

void UnpackCounters(uint clusterSlot, out uint counters[SLOT_COUNTERS]) {
    for (uint j = 0u; j < 4u; ++j) {
        uint word = records[clusterSlot * RECORD_WORDS + 2u + j];
        counters[2u * j] = word & 0xFFFFu;
        counters[2u * j + 1u] = word >> 16;
    }
}
)";

// One invocation handles one cluster slot. The retention at the cluster's nearest possible
// distance limits all its anchors, and the walk stops at the first stable value above it, which
// needs the anchors sorted by ascending stable value. A cluster wholly inside the frustum skips
// the test per blade. Entries of anchorSlots past the stopping point keep old contents, so the
// record's first and end words mark what later passes may read. Counts are packed in 16 bits, so a
// cluster must select at most 65535 anchors. The first barrier ensures the totals are cleared
// before any lane adds to them.
constexpr const char* kCount = R"(
shared uint sharedTotals[SLOT_COUNTERS];

void main() {
    uint lane = gl_LocalInvocationID.x;
    if (lane < uint(SLOT_COUNTERS)) sharedTotals[lane] = 0u;
    barrier();

    uint clusterSlot = gl_GlobalInvocationID.x;
    uint counters[SLOT_COUNTERS];
    for (int c = 0; c < SLOT_COUNTERS; ++c) counters[c] = 0u;
    uint first = 0u, end = 0u;
    uint s = SourceOf(clusterSlot);
    if (s != 0xFFFFFFFFu) {
        uint base = HEADER_WORDS + SOURCE_WORDS * s;
        uint local = clusterSlot - sources[base + 25u] * 256u;
        if (local < sources[base + 24u]) {
            uint cw = clusterSlot * CLUSTER_WORDS;
            first = sources[base + 22u] + clusterWords[cw];
            end = first;
            uint count = clusterWords[cw + 1u];
            vec3 centre = vec3(uintBitsToFloat(clusterWords[cw + 2u]), uintBitsToFloat(clusterWords[cw + 3u]),
                               uintBitsToFloat(clusterWords[cw + 4u]));
            float radius = uintBitsToFloat(clusterWords[cw + 5u]);
            float height = uintBitsToFloat(clusterWords[cw + 6u]);
            float smallest = uintBitsToFloat(clusterWords[cw + 7u]);
            vec3 eye = SourceWords3(base + 16u);
            vec3 scale = SourceWords3(base + 19u);
            mat4 m = SourceMatrix(base);
            float bladeScale = policy.tuft.w;
            float reach = radius + height * max(0.0, bladeScale - 1.0);
            vec3 offset = centre - eye;
            float squared = dot(offset, offset);
            float limit = policy.distance.x + reach;
            bool keep = !(squared > limit * limit);
            float nearest = max(0.0, sqrt(squared) - reach);
            if (keep && nearest > policy.distance.x) keep = false;
            uint relation = FrustumCulling() ? ClassifySphere(m, scale, centre, radius) : 2u;
            float retention = 0.0;
            if (keep && relation != 0u) {
                retention = RetentionUpperBound(nearest);
                if (smallest > retention) keep = false;
            } else {
                keep = false;
            }
            if (keep) {
                for (uint k = 0u; k < count; ++k) {
                    uint a = first + k;
                    float v = StableValue(anchorWords[a * 12u + 8u]);
                    if (!(v <= retention)) break;
                    end = a + 1u;
                    vec3 p = AnchorPosition(a);
                    vec3 toAnchor = p - eye;
                    float d2 = dot(toAnchor, toAnchor);
                    uint bin = NO_SLOT;
                    if (d2 <= policy.distance.y) bin = AnchorBin(sqrt(d2), v);
                    if (bin != NO_SLOT && relation == 1u) {
                        float h = uintBitsToFloat(anchorWords[a * 12u + 3u]);
                        float halfWidth = uintBitsToFloat(anchorWords[a * 12u + 4u]);
                        if (ClassifySphere(m, scale, p, h * bladeScale + 2.0 * halfWidth) == 0u) bin = NO_SLOT;
                    }
                    uint mapped = bin != NO_SLOT ? sources[4u + bin] : NO_SLOT;
                    anchorSlots[a] = mapped;
                    if (mapped != NO_SLOT) {
                        counters[mapped] += 1u;
                        counters[TOTAL] += 1u;
                    }
                }
            }
        }
    }
    uint at = clusterSlot * RECORD_WORDS;
    records[at] = first;
    records[at + 1u] = end;
    for (uint j = 0u; j < 4u; ++j) {
        records[at + 2u + j] = min(counters[2u * j], 65535u) | (min(counters[2u * j + 1u], 65535u) << 16);
    }
    for (int c = 0; c < SLOT_COUNTERS; ++c) {
        if (counters[c] != 0u) atomicAdd(sharedTotals[c], counters[c]);
    }
    barrier();
    if (lane < uint(SLOT_COUNTERS)) groupCounts[8u * gl_WorkGroupID.x + lane] = sharedTotals[lane];
}
)";

// A single work group splits the groups among 256 lanes, for 600 groups 3 to a lane, and joins the
// lane sums in eight doubling steps; the barrier between reading and adding keeps a lane from
// seeing a sum of the same step. Above the capacity, a binary search finds the last group starting
// within it, and walking that group gives the exact cut per slot. A slot range from 90 to 150 with
// a cut of 120 admits 30. The rank base, offset minus start, may wrap; adding the rank wraps it
// back, so 40 - 90 + 95 gives 45.
constexpr const char* kScan = R"(
shared uint laneSums[SLOT_COUNTERS][256];
shared uint totals[SLOT_COUNTERS];

void main() {
    uint lane = gl_LocalInvocationID.x;
    uint groups = GroupCount();
    uint chunk = (groups + 255u) / 256u;
    uint begin = min(groups, lane * chunk), finish = min(groups, begin + chunk);
    uint own[SLOT_COUNTERS];
    for (int c = 0; c < SLOT_COUNTERS; ++c) {
        uint sum = 0u;
        for (uint g = begin; g < finish; ++g) sum += groupCounts[8u * g + uint(c)];
        own[c] = sum;
        laneSums[c][lane] = sum;
    }
    barrier();
    for (uint stride = 1u; stride < 256u; stride <<= 1) {
        uint add[SLOT_COUNTERS];
        for (int c = 0; c < SLOT_COUNTERS; ++c) add[c] = lane >= stride ? laneSums[c][lane - stride] : 0u;
        barrier();
        for (int c = 0; c < SLOT_COUNTERS; ++c) laneSums[c][lane] += add[c];
        barrier();
    }
    for (int c = 0; c < SLOT_COUNTERS; ++c) {
        uint running = laneSums[c][lane] - own[c];
        for (uint g = begin; g < finish; ++g) {
            groupCounts[8u * (groups + g) + uint(c)] = running;
            running += groupCounts[8u * g + uint(c)];
        }
        if (lane == 255u) totals[c] = laneSums[c][lane];
    }
    memoryBarrierBuffer();
    memoryBarrierShared();
    barrier();
    if (lane != 0u) return;

    uint total[SLOT_COUNTERS];
    uint cut[SLOT_COUNTERS];
    for (int c = 0; c < SLOT_COUNTERS; ++c) {
        total[c] = totals[c];
        cut[c] = 0xFFFFFFFFu;
    }
    uint capacity = Capacity();
    if (total[TOTAL] > capacity) {
        uint lo = 0u, hi = groups - 1u;
        while (lo < hi) {
            uint mid = lo + (hi - lo + 1u) / 2u;
            if (Prefix(mid, uint(TOTAL), groups, total[TOTAL]) <= capacity) {
                lo = mid;
            } else {
                hi = mid - 1u;
            }
        }
        for (int c = 0; c < SLOT_COUNTERS; ++c) cut[c] = Prefix(lo, uint(c), groups, total[c]);
        for (uint j = 0u; j < 256u && cut[TOTAL] < capacity; ++j) {
            uint clusterSlot = lo * 256u + j;
            uint counters[SLOT_COUNTERS];
            UnpackCounters(clusterSlot, counters);
            if (cut[TOTAL] + counters[TOTAL] <= capacity) {
                for (int c = 0; c < SLOT_COUNTERS; ++c) cut[c] += counters[c];
                continue;
            }
            uint at = clusterSlot * RECORD_WORDS;
            for (uint a = records[at]; a < records[at + 1u] && cut[TOTAL] < capacity; ++a) {
                uint mapped = anchorSlots[a];
                if (mapped == NO_SLOT) continue;
                cut[mapped] += 1u;
                cut[TOTAL] += 1u;
            }
        }
    }

    uint sourceCount = sources[0];
    uint slotCount = sources[2];
    uint offset = 0u;
    for (uint s = 0u; s < MAX_SOURCES; ++s) {
        uint base = HEADER_WORDS + SOURCE_WORDS * s;
        uint firstGroup = 0u, endGroup = 0u;
        if (s < sourceCount) {
            firstGroup = sources[base + 25u];
            endGroup = firstGroup + sources[base + 26u];
        }
        for (uint k = 0u; k < 8u; ++k) {
            uint command = DRAW_BASE + 5u * (8u * s + k);
            if (s >= sourceCount || k >= slotCount) {
                // A pair this frame does not use must not keep an earlier frame's command.
                for (uint w = 0u; w < 5u; ++w) control[command + w] = 0u;
                control[RANK_BASE + 8u * s + k] = 0u;
                continue;
            }
            uint start = Prefix(firstGroup, k, groups, total[k]);
            uint stop = Prefix(endGroup, k, groups, total[k]);
            uint admitted = min(stop, cut[k]) - min(start, cut[k]);
            control[command] = sources[32u + 2u * k];
            control[command + 1u] = admitted;
            control[command + 2u] = sources[33u + 2u * k];
            control[command + 3u] = 0u;
            control[command + 4u] = offset;
            control[RANK_BASE + 8u * s + k] = offset - start;
            offset += admitted;
        }
    }
    control[0] = (offset + 255u) / 256u;
    control[1] = 1u;
    control[2] = 1u;
    control[3] = offset;
}
)";

// A cluster's first rank per slot is the group prefix plus the lane scan minus its own counts, so
// lanes write without atomics and no two anchors share a place. With a prefix of 90, a lane sum of
// 12 and 5 of its own, the first rank is 97. The total rank stops the walk at the capacity in the
// same cluster and anchor order as the scan's cut; if one order changed alone, writes would miss
// the ranges the draw commands cover. Padding slots at the end of a group return early because
// their counters are zero.
constexpr const char* kScatter = R"(
shared uint scan[SLOT_COUNTERS][256];

void main() {
    uint lane = gl_LocalInvocationID.x;
    uint clusterSlot = gl_GlobalInvocationID.x;
    uint groups = GroupCount();
    uint own[SLOT_COUNTERS];
    UnpackCounters(clusterSlot, own);
    for (int c = 0; c < SLOT_COUNTERS; ++c) scan[c][lane] = own[c];
    barrier();
    for (uint stride = 1u; stride < 256u; stride <<= 1) {
        uint add[SLOT_COUNTERS];
        for (int c = 0; c < SLOT_COUNTERS; ++c) add[c] = lane >= stride ? scan[c][lane - stride] : 0u;
        barrier();
        for (int c = 0; c < SLOT_COUNTERS; ++c) scan[c][lane] += add[c];
        barrier();
    }
    uint rank[SLOT_COUNTERS];
    for (int c = 0; c < SLOT_COUNTERS; ++c) {
        rank[c] = groupCounts[8u * (groups + gl_WorkGroupID.x) + uint(c)] + scan[c][lane] - own[c];
    }
    uint capacity = Capacity();
    if (own[TOTAL] == 0u || rank[TOTAL] >= capacity) return;
    uint s = SourceOf(clusterSlot);
    uint at = clusterSlot * RECORD_WORDS;
    for (uint a = records[at]; a < records[at + 1u] && rank[TOTAL] < capacity; ++a) {
        uint mapped = anchorSlots[a];
        if (mapped == NO_SLOT) continue;
        visible[control[RANK_BASE + 8u * s + mapped] + rank[mapped]] = a;
        rank[mapped] += 1u;
        rank[TOTAL] += 1u;
    }
}
)";

}  // namespace

// All passes are built from this one text, so the layouts and shared functions cannot drift apart
// between them. The caller compiles it three times with GRASS_SELECTION_PASS set to 0, 1 or 2;
// without a definition the header falls back to 0, the count pass. Nothing here depends on
// run-time state, so the result is the same on every call.
std::string GrassGpuSelectionShaderText() {
    // The header has to come first, because GLSL accepts nothing but comments and white space
    // before #version.
    std::string text = kHeader;
    // The functions name the buffers and the policy block, so they follow the header. They stay
    // outside the conditionals because all three mains call some of them.
    text += kFunctions;
    // Each branch has its own main and its own shared arrays, so exactly one of them may reach the
    // compiler. A directive needs a line to itself, hence the newlines around it.
    text += "\n#if GRASS_SELECTION_PASS == 0\n";
    text += kCount;
    text += "\n#elif GRASS_SELECTION_PASS == 1\n";
    text += kScan;
    // Any value other than 0 and 1 ends up here, so a fourth pass would need its own branch before
    // this one.
    text += "\n#else\n";
    text += kScatter;
    text += "\n#endif\n";
    return text;
}

}  // namespace Fast::Tavro
