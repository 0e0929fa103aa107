/*
 * Records the compute pass that turns static grass anchors and a list of visible anchor indices
 * into per-blade instance data, bent by an interaction field and by nearby actors. Initialize
 * builds the pipeline; Compact then fills host-visible inputs, uploads anchors when their key or
 * count changes, optionally lets a GPU selector make the visible list, and dispatches the shader
 * between barriers. The anchors and the bend history are shared by all frames, while the other
 * buffers and the descriptor set exist once for each of two frame slots. A resting scene with
 * unchanged input skips the pass and returns the slot's earlier buffers.
 */
#include "fast/tavro/grass/grass_gpu_instance_compactor.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/grass/grass_gpu_buffer.h"
#include "fast/tavro/grass/grass_gpu_compute_layout.h"
#include "fast/tavro/grass/grass_gpu_pass_device.h"
#include "fast/tavro/grass/grass_interaction_field.h"

namespace Fast::Tavro {
namespace {

// Thrown inside Impl::Compact when its input does not fit together or the GPU selection fails,
// with a message meant for UnavailableReason.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool EntryDiagnostics() {
    // The environment is read once, at the first call, and just the variable's presence counts: a
    // value of 0 turns the output on too.
    static const bool on = std::getenv("TAVRO_GRASS_DIAGNOSTICS") != nullptr;
    return on;
}

double CompactorMilliseconds(std::chrono::steady_clock::duration d) {
    // Goes through whole nanoseconds so that the fraction survives: 1500000 ns gives 1.5.
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / 1000000.0;
}

// Each invocation handles one visible entry i: it reads anchor a, adds the field's bend and the
// actors' contacts, limits the sum, and writes 17 words to instance i and the earlier bend to
// previousBends[i]. Output is indexed by i, history by a, so a blade keeps its history when its
// place in the visible list changes. The normal is unfolded from its octahedral form. StableValue
// mixes an anchor word and scales the top 24 bits into 0 to below 1, so the same word gives the
// same value in each frame. The bindings, word counts and push block must match the C++ code
// below.
constexpr const char* kShader = R"(#version 450
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;
#define GRASS_ANCHOR_WORDS 12u
#define GRASS_INSTANCE_WORDS 17u

struct ActorCollider {
    vec4 previous_radius;
    vec4 current_half_height;
    vec4 velocity_teleported;
};

layout(std430, set = 0, binding = 0) readonly buffer StaticAnchors { uint anchorWords[]; };
layout(std430, set = 0, binding = 1) readonly buffer VisibleIndices { uint visibleIndices[]; };
layout(std430, set = 0, binding = 2) readonly buffer InteractionSamples { vec4 samples[]; };
layout(std430, set = 0, binding = 3) writeonly buffer Instances { uint instanceWords[]; };
layout(std430, set = 0, binding = 4) readonly buffer Actors { ActorCollider actors[]; };
layout(std430, set = 0, binding = 5) buffer BendHistory { uvec4 history[]; };
layout(std430, set = 0, binding = 6) writeonly buffer PreviousBends { vec2 previousBends[]; };
layout(std430, set = 0, binding = 7) readonly buffer ActorCells { uint cellWords[]; };
layout(std430, set = 0, binding = 8) readonly buffer SelectionControl { uint control[]; };

layout(push_constant) uniform CompactionState {
    uvec4 counts_flags;  // instance count, field resolution, anchor count, initialised | actors << 1
    vec4 interaction;    // field centre x, z, extent, vertical margin
    vec4 collision;      // radius multiplier, height multiplier, push, velocity response
    vec4 bend;           // maximum bend, vertical margin
    uvec4 history_state; // current stamp, previous stamp, GPU selection
    vec4 actor_grid;     // origin x, z, inverse cell size
    uvec4 actor_grid_size;
} state;

vec2 FieldBend(vec3 root) {
    uint resolution = state.counts_flags.y;
    if ((state.counts_flags.w & 1u) == 0u || resolution == 0u) return vec2(0.0);
    float extent = state.interaction.z;
    vec2 centre = state.interaction.xy;
    float fr = float(resolution);
    float cell = 2.0 * extent / fr;
    float limit = extent - extent / fr;
    if (!(abs(root.x - centre.x) <= limit && abs(root.z - centre.y) <= limit)) return vec2(0.0);
    float gx = (root.x - (centre.x - extent)) / cell - 0.5;
    float gz = (root.z - (centre.y - extent)) / cell - 0.5;
    float top = fr - 1.0;
    if (!(gx >= 0.0 && gx <= top && gz >= 0.0 && gz <= top)) return vec2(0.0);
    float fx0 = floor(gx), fz0 = floor(gz);
    uint lx = uint(fx0), lz = uint(fz0);
    uint ux = min(lx + 1u, resolution - 1u), uz = min(lz + 1u, resolution - 1u);
    float fx = gx - fx0, fz = gz - fz0;
    uint columns[4] = uint[4](lx, ux, lx, ux);
    uint rows[4] = uint[4](lz, lz, uz, uz);
    float weights[4] = float[4]((1.0 - fx) * (1.0 - fz), fx * (1.0 - fz), (1.0 - fx) * fz, fx * fz);
    vec2 sum = vec2(0.0);
    for (int n = 0; n < 4; ++n) {
        vec4 s = samples[rows[n] * resolution + columns[n]];
        if (isnan(s.z) || isinf(s.z) || !(abs(root.y - s.z) <= state.bend.y)) continue;
        sum += weights[n] * s.xy;
    }
    return sum;
}

vec2 Contact(vec3 root, float bladeHeight, uint index) {
    float push = state.collision.z;
    if (!(push > 0.0) || !(bladeHeight > 0.0)) return vec2(0.0);
    ActorCollider actor = actors[index];
    vec3 from = actor.previous_radius.xyz;
    vec3 to = actor.current_half_height.xyz;
    float radius = max(0.01, actor.previous_radius.w * state.collision.x);
    if (root.x < min(from.x, to.x) - radius || root.x > max(from.x, to.x) + radius ||
        root.z < min(from.z, to.z) - radius || root.z > max(from.z, to.z) + radius) {
        return vec2(0.0);
    }
    float dx = to.x - from.x, dz = to.z - from.z;
    float lengthSquared = dx * dx + dz * dz;
    float t = 1.0;
    if (actor.velocity_teleported.w == 0.0 && lengthSquared > 0.000001) {
        t = clamp(((root.x - from.x) * dx + (root.z - from.z) * dz) / lengthSquared, 0.0, 1.0);
    }
    float ox = root.x - (from.x + t * dx);
    float oz = root.z - (from.z + t * dz);
    float dist = sqrt(ox * ox + oz * oz);
    if (!(dist < radius)) return vec2(0.0);
    float base = from.y + t * (to.y - from.y);
    float reach = 2.0 * actor.current_half_height.w * state.collision.y;
    float fullHeight = reach > radius ? reach : radius;
    float margin = state.bend.y;
    if (root.y + bladeHeight < base - margin || root.y > base + fullHeight + margin) return vec2(0.0);
    vec2 direction = vec2(1.0, 0.0);
    vec2 velocity = actor.velocity_teleported.xz;
    float speed = sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    float motion = sqrt(lengthSquared);
    if (dist > 0.00001) {
        direction = vec2(ox / dist, oz / dist);
    } else if (speed > 0.00001) {
        direction = velocity / speed;
    } else if (motion > 0.00001) {
        direction = vec2(dx / motion, dz / motion);
    }
    float strength = push * (1.0 - dist / radius);
    return direction * min(strength, state.bend.x);
}

float StableValue(uint id) {
    id ^= id >> 16;
    id *= 0x7FEB352Du;
    id ^= id >> 15;
    id *= 0x846CA68Bu;
    id ^= id >> 16;
    return float(id >> 8) * 5.9604645e-08;
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    uint count = state.history_state.z != 0u ? control[3] : state.counts_flags.x;
    if (i >= count) return;
    uint a = visibleIndices[i];
    uint at = a * GRASS_ANCHOR_WORDS;
    uint out_ = i * GRASS_INSTANCE_WORDS;
    if (a >= state.counts_flags.z) {
        // Nothing stale is drawn for an index past the anchors: a blade of no height.
        for (uint w = 0u; w < GRASS_INSTANCE_WORDS; ++w) instanceWords[out_ + w] = 0u;
        previousBends[i] = vec2(0.0);
        return;
    }
    vec3 root = vec3(uintBitsToFloat(anchorWords[at]), uintBitsToFloat(anchorWords[at + 1u]),
                     uintBitsToFloat(anchorWords[at + 2u]));
    float height = uintBitsToFloat(anchorWords[at + 3u]);
    vec2 axis = unpackSnorm2x16(anchorWords[at + 6u]);
    vec2 o = unpackSnorm2x16(anchorWords[at + 7u]);
    vec3 n = vec3(o.x, o.y, 1.0 - abs(o.x) - abs(o.y));
    float fold = max(-n.z, 0.0);
    n.x += n.x >= 0.0 ? -fold : fold;
    n.y += n.y >= 0.0 ? -fold : fold;
    n = normalize(n);
    float stable = StableValue(anchorWords[at + 8u]);

    vec2 bend = FieldBend(root);
    uint actorCount = state.counts_flags.w >> 1;
    uint gridWidth = state.actor_grid_size.x;
    if (gridWidth == 0u || isnan(root.x) || isinf(root.x) || isnan(root.z) || isinf(root.z)) {
        for (uint k = 0u; k < actorCount; ++k) bend += Contact(root, height, k);
    } else {
        float cx = floor((root.x - state.actor_grid.x) * state.actor_grid.z);
        float cz = floor((root.z - state.actor_grid.y) * state.actor_grid.z);
        if (cx >= 0.0 && cz >= 0.0 && cx < float(gridWidth) && cz < float(state.actor_grid_size.y)) {
            uint cell = uint(cz) * gridWidth + uint(cx);
            uint cells = state.actor_grid_size.z;
            for (uint k = cellWords[cell]; k < cellWords[cell + 1u]; ++k) {
                bend += Contact(root, height, cellWords[cells + 1u + k]);
            }
        }
    }
    float bendLength = sqrt(bend.x * bend.x + bend.y * bend.y);
    if (bendLength > state.bend.x && bendLength > 0.0) bend *= state.bend.x / bendLength;

    uint current = state.history_state.x;
    uvec4 h = history[a];
    vec2 previous;
    if (h.z == current) {
        previous = unpackHalf2x16(h.w);
    } else {
        previous = (state.history_state.y != 0u && state.history_state.y == h.z) ? uintBitsToFloat(h.xy) : bend;
        history[a] = uvec4(floatBitsToUint(bend), current, packHalf2x16(previous));
    }
    previousBends[i] = previous;

    instanceWords[out_] = anchorWords[at];
    instanceWords[out_ + 1u] = anchorWords[at + 1u];
    instanceWords[out_ + 2u] = anchorWords[at + 2u];
    instanceWords[out_ + 3u] = anchorWords[at + 3u];
    instanceWords[out_ + 4u] = floatBitsToUint(bend.x);
    instanceWords[out_ + 5u] = floatBitsToUint(bend.y);
    instanceWords[out_ + 6u] = anchorWords[at + 4u];
    instanceWords[out_ + 7u] = anchorWords[at + 5u];
    instanceWords[out_ + 8u] = floatBitsToUint(axis.x);
    instanceWords[out_ + 9u] = floatBitsToUint(axis.y);
    instanceWords[out_ + 10u] = floatBitsToUint(n.x);
    instanceWords[out_ + 11u] = floatBitsToUint(n.y);
    instanceWords[out_ + 12u] = floatBitsToUint(n.z);
    instanceWords[out_ + 13u] = floatBitsToUint(stable);
    instanceWords[out_ + 14u] = anchorWords[at + 9u];
    instanceWords[out_ + 15u] = anchorWords[at + 10u];
    instanceWords[out_ + 16u] = anchorWords[at + 11u];
}
)";

}  // namespace

// The same text that Initialize compiles.
std::string GrassGpuCompactionShaderText() { return kShader; }

// Sorts the actors into a square-celled grid over x and z, so that the shader tests a blade
// against the actors listed for its cell alone. The words hold width * height + 1 running offsets,
// then the actor indices they point into. With three cells listing 2, 0 and 1 actors the offsets
// are 0, 2, 2, 3, and cell 2 owns the entry at position 2 of the index part.
GrassActorCells BuildGrassActorCells(std::span<const GrassInteractor> actors, float radiusScale) {
    // Returned when no usable grid comes out. The shader takes a grid width of 0 as no grid and
    // loops over all actors for each blade, which is slower but finds the same contacts.
    GrassActorCells empty;
    // The limit is 2^20 actors and the grid has at most 64 * 64 = 2^12 cells, so the total number
    // of listings stays below 2^32 and fits the 32-bit offsets.
    if (actors.empty() || actors.size() >= 1048576) return empty;
    struct Box {
        float x0, z0, x1, z1;
    };
    std::vector<Box> boxes;
    boxes.reserve(actors.size());
    // Starts inside out, so the first box replaces all four bounds.
    Box all{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const GrassInteractor& actor : actors) {
        // Must stay the same formula as the radius in the shader's Contact; a smaller one here
        // would leave actors out of cells they reach. A NaN radius passes through this max, as the
        // comparison with 0.01 is false, and is caught by the check below.
        const float r = std::max(actor.radius * radiusScale, 0.01f);
        const auto& p = actor.previousPosition;
        const auto& c = actor.position;
        // One NaN or infinite value would spoil the common bounds, so it gives up the grid for all
        // actors, not just for its own.
        for (const float v : {r, p[0], p[1], p[2], c[0], c[1], c[2]}) {
            if (!std::isfinite(v)) return empty;
        }
        // The box spans the whole path from the previous to the current position, widened by the
        // radius, because Contact measures the distance to that path.
        const Box box{std::min(p[0], c[0]) - r, std::min(p[2], c[2]) - r, std::max(p[0], c[0]) + r,
                      std::max(p[2], c[2]) + r};
        // Finite inputs can still overflow to infinity when the radius is added.
        for (const float v : {box.x0, box.z0, box.x1, box.z1}) {
            if (!std::isfinite(v)) return empty;
        }
        boxes.push_back(box);
        all = {std::min(all.x0, box.x0), std::min(all.z0, box.z0), std::max(all.x1, box.x1), std::max(all.z1, box.z1)};
    }
    // The longer side is cut into 60 cells, which leaves room for the border cells within the
    // limit of 64. Far from the origin a small radius can vanish in float rounding and leave an
    // extent of 0, hence the check that follows.
    const float cell = std::max(all.x1 - all.x0, all.z1 - all.z0) / 60.0f;
    if (!(cell > 0.0f) || !std::isfinite(cell)) return empty;
    GrassActorCells cells;
    cells.inverseCellSize = 1.0f / cell;
    // The grid begins one cell before the lowest box edge, giving a border for the widened ranges
    // below.
    cells.originX = all.x0 - cell;
    cells.originZ = all.z0 - cell;
    // For boxes from x = 0 to 120 as the longer side, cell is 2 and originX is -2, so w =
    // floor(122 * 0.5) + 2 = 63. The highest edge falls in cell 61 and cell 62 is the border.
    const float w = std::floor((all.x1 - cells.originX) * cells.inverseCellSize) + 2.0f;
    const float h = std::floor((all.z1 - cells.originZ) * cells.inverseCellSize) + 2.0f;
    // Written as a negated range so that NaN fails as well. It also catches rounding that pushes a
    // side past 64, before the cast to an integer.
    if (!(w >= 1.0f && w <= 64.0f && h >= 1.0f && h <= 64.0f)) return empty;
    cells.width = static_cast<std::uint32_t>(w);
    cells.height = static_cast<std::uint32_t>(h);
    std::vector<GrassActorCells::Range> ranges;
    ranges.reserve(boxes.size());
    auto cellOf = [&](float v, float origin) {
        return static_cast<std::int64_t>(std::floor((v - origin) * cells.inverseCellSize));
    };
    // Ranges are inclusive and one cell wider than the box on each side, so an actor is still
    // listed when rounding puts a root into the neighbouring cell. In the grid above, a box from x
    // = 10 to 14 touches cells 6 to 8 and is listed in 5 to 9.
    for (const Box& box : boxes) {
        GrassActorCells::Range range;
        // The arithmetic is signed because the widening can reach -1, which would wrap to a huge
        // index if it were cast before the clamp.
        range.x0 = static_cast<std::uint32_t>(std::max<std::int64_t>(0, cellOf(box.x0, cells.originX) - 1));
        range.x1 = static_cast<std::uint32_t>(
            std::min<std::int64_t>(cells.width - 1, cellOf(box.x1, cells.originX) + 1));
        range.z0 = static_cast<std::uint32_t>(std::max<std::int64_t>(0, cellOf(box.z0, cells.originZ) - 1));
        range.z1 = static_cast<std::uint32_t>(
            std::min<std::int64_t>(cells.height - 1, cellOf(box.z1, cells.originZ) + 1));
        ranges.push_back(range);
    }
    const std::uint32_t count = cells.width * cells.height;
    // Counts first, so that the exact size and the start of each cell's list are known before any
    // index is written.
    std::vector<std::uint32_t> perCell(count, 0);
    for (const GrassActorCells::Range& r : ranges) {
        for (std::uint32_t z = r.z0; z <= r.z1; ++z) {
            for (std::uint32_t x = r.x0; x <= r.x1; ++x) ++perCell[z * cells.width + x];
        }
    }
    cells.words.resize(count + 1);
    std::uint32_t total = 0;
    for (std::uint32_t c = 0; c < count; ++c) {
        cells.words[c] = total;
        total += perCell[c];
    }
    // The closing offset lets the shader read the end of the last cell as cellWords[cell + 1],
    // like that of the others.
    cells.words[count] = total;
    cells.words.resize(count + 1 + total);
    // A write cursor for each cell, starting at its offset; the offsets themselves must stay as
    // they are. Actors are placed in ascending order, so the shader adds up contacts in the same
    // order as its loop without a grid.
    std::vector<std::uint32_t> fill(cells.words.begin(), cells.words.begin() + count);
    for (std::uint32_t index = 0; index < ranges.size(); ++index) {
        const GrassActorCells::Range& r = ranges[index];
        for (std::uint32_t z = r.z0; z <= r.z1; ++z) {
            for (std::uint32_t x = r.x0; x <= r.x1; ++x) cells.words[count + 1 + fill[z * cells.width + x]++] = index;
        }
    }
    return cells;
}

struct GrassGpuInstanceCompactor::Impl : GrassGpuPassDevice {
    using Buffer = GrassGpuBuffer;
    Impl() : GrassGpuPassDevice("grass compaction") {}
    // What the slot's last completed pass was made from. visibleKey 0 matches nothing, so a fresh
    // or reset record forces the visible list to be copied again.
    struct Reuse {
        std::uint64_t anchorKey = 0;
        std::uint64_t visibleKey = 0;
        std::uint64_t visibleCount = 0;
        bool reusable = false;
    };
    // The buffers one frame writes. With two slots the CPU can fill one while the GPU still reads
    // the other, but Compact itself waits for neither: a slot's earlier work must have finished
    // before that slot comes round again.
    struct FrameSlot {
        Buffer staging, visible, samples, instances, actors, previousBends, cells;
        VkDescriptorSet set = VK_NULL_HANDLE;
        Reuse reuse;
    };

    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // Shared by both slots, with one element per anchor: 48 bytes of static data, and 16 bytes of
    // history holding the bend, its stamp and the packed bend before it.
    Buffer anchors, history;
    FrameSlot slots[2];
    // Key and count of the anchors last copied to the GPU. Key 0 means none, which works because
    // the public Compact refuses a request with anchorKey 0.
    std::uint64_t uploadedKey = 0;
    std::uint64_t uploadedCount = 0;
    // The full frame stamp of the last recorded pass. historyPrevious is the tagged 32-bit stamp
    // that pass gave the shader, kept for a second pass in the same frame.
    std::uint64_t historyStamp = 0;
    std::uint32_t historyPrevious = 0;
    bool historyValid = false;

    void Shutdown() {
        // Makes a repeated call harmless, such as the destructor's after an explicit Shutdown.
        if (device == VK_NULL_HANDLE) return;
        WaitIdle();
        Destroy(anchors);
        Destroy(history);
        for (FrameSlot& slot : slots) {
            for (Buffer* b : {&slot.staging, &slot.visible, &slot.samples, &slot.instances, &slot.actors,
                              &slot.previousBends, &slot.cells}) {
                Destroy(*b);
            }
            // Also drops the set handle and the reuse record; the set itself is freed with the
            // pool below.
            slot = {};
        }
        if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline, nullptr);
        DestroyGrassComputeLayout(device, setLayout, pool, pipelineLayout);
        pipeline = VK_NULL_HANDLE;
        // Without this, a later Initialize would find a matching key and skip the upload into a
        // new, empty anchor buffer.
        uploadedKey = uploadedCount = 0;
        historyStamp = 0;
        historyPrevious = 0;
        historyValid = false;
        // Cleared last, as the destroy calls above need the device.
        device = VK_NULL_HANDLE;
        physical = VK_NULL_HANDLE;
    }

    void Initialize(Fast::Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache cache) {
        const std::vector<std::uint32_t> spirv =
            compiler.Resolve(kShader, Fast::Renderer::SpirvStage::Compute, "grass_instance_compactor.comp", {});
        VkDescriptorSet sets[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
        // 9 is the number of bindings in kShader and 112 the size of its push block; both change
        // together with the shader, the infos array and Push.
        CreateGrassComputeLayout(device, 9, 112, "grass compactor", setLayout, pool, sets, pipelineLayout);
        slots[0].set = sets[0];
        slots[1].set = sets[1];
        pipeline = CreateGrassComputePipeline(device, cache, pipelineLayout, spirv,
                                              "cannot create grass compaction shader",
                                              "cannot create grass compactor pipeline");
    }

    bool Compact(const GrassGpuInstanceCompactionRequest& request, GrassGpuInstanceCompactionResult& result);
};

bool GrassGpuInstanceCompactor::Impl::Compact(const GrassGpuInstanceCompactionRequest& request,
                                              GrassGpuInstanceCompactionResult& result) {
    using Clock = std::chrono::steady_clock;
    // The lowest bit picks the slot, so frame index 5 uses slot 1.
    FrameSlot& frame = slots[request.frameIndex & 1];
    const bool gpu = request.selector != nullptr;
    // With a selector the number of blades is not known on the CPU, so buffers are sized for the
    // most it may select.
    const std::uint64_t k = gpu ? request.selection.capacity : request.visibleCount;
    const GrassInteractionField& field = *request.field;
    const InteractiveGrassSettings& settings = *request.settings;
    const GrassInteractionSettings& jorv = settings.JorvInteraction;
    VkCommandBuffer cb = request.commandBuffer;

    // True when the slot's visible list was made from the same keys and count. A GPU selection has
    // no such list, and a visibleKey of 0 says the caller cannot vouch for it.
    const bool sameInput = !gpu && request.visibleKey != 0 && frame.reuse.anchorKey == request.anchorKey &&
                           frame.reuse.visibleKey == request.visibleKey &&
                           frame.reuse.visibleCount == request.visibleCount;
    bool atRest = true;
    // An empty column range in each row means the field has no active cell.
    for (const GrassInteractionField::ColumnRange& row : field.ActiveColumns()) atRest = atRest && row.begin == row.end;
    const bool reusable = !gpu && request.allowReuse && request.actors.empty() && atRest;
    // Skipping needs rest at both ends: now, and when the slot's instances were recorded, since
    // those may otherwise hold bent blades. The anchors must also still be the ones on the GPU.
    if (reusable && sameInput && frame.reuse.reusable && uploadedKey == request.anchorKey &&
        frame.instances.buffer != VK_NULL_HANDLE) {
        result.instanceBuffer = frame.instances.buffer;
        result.instanceCount = static_cast<std::uint32_t>(k);
        result.visibleBuffer = frame.visible.buffer;
        result.previousBendBuffer = frame.previousBends.buffer;
        result.visibleUnchanged = true;
        result.reused = true;
        // No pass runs, so the history gets no entry for this frame; the next recorded pass starts
        // it afresh.
        historyValid = false;
        return true;
    }
    // Cleared before anything is overwritten, so a pass that throws halfway does not leave its
    // instances marked for reuse.
    frame.reuse.reusable = false;
    if (field.Bends().size() != field.Heights().size() || field.Bends().empty()) {
        throw Failure("grass interaction field is incomplete");
    }

    const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    const VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    const VkBufferUsageFlags storage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;

    // Actors.
    const std::uint64_t actorCount = request.actors.size();
    // At least one element is made even without actors, because a descriptor needs a buffer and a
    // range above 0.
    EnsureBuffer(frame.actors, std::max<std::uint64_t>(1, actorCount) * 48, storage, host, false);
    auto* actorWords = static_cast<float*>(frame.actors.mapped);
    for (std::uint64_t a = 0; a < actorCount; ++a) {
        const GrassInteractor& actor = request.actors[a];
        float* w = actorWords + 12 * a;
        // Three vec4 in the order of the shader's ActorCollider: previous position and radius,
        // current position and height, velocity and the discontinuity flag. With the flag set,
        // Contact tests the current position alone, so an actor that jumped does not flatten the
        // grass along the line between.
        const float values[12] = {actor.previousPosition[0], actor.previousPosition[1], actor.previousPosition[2],
                                  actor.radius,           actor.position[0],         actor.position[1],
                                  actor.position[2],      actor.height,              actor.velocity[0],
                                  actor.velocity[1],      actor.velocity[2],         actor.discontinuity != 0 ? 1.0f : 0.0f};
        std::memcpy(w, values, sizeof values);
    }
    result.uploadedBytes += actorCount * 48;

    // Actor cells.
    const GrassActorCells cells = BuildGrassActorCells(request.actors, jorv.ColliderRadiusMultiplier);
    EnsureBuffer(frame.cells, std::max<std::uint64_t>(1, cells.words.size()) * 4, storage, host, false);
    if (!cells.words.empty()) std::memcpy(frame.cells.mapped, cells.words.data(), cells.words.size() * 4);
    result.uploadedBytes += cells.words.size() * 4;

    // Static anchors.
    bool uploaded = false;
    // Anchors are large and seldom change, so they sit in device-local memory and are copied again
    // just for a new key or count.
    if (uploadedKey != request.anchorKey || uploadedCount != request.anchorCount) {
        const Clock::time_point t0 = Clock::now();
        bool waited = false;
        const bool created = EnsureBuffer(anchors, request.anchorCount * 48, storage | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                          local, true, &waited);
        const Clock::time_point t1 = Clock::now();
        EnsureBuffer(frame.staging, request.anchorCount * 48, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, host, false);
        const Clock::time_point t2 = Clock::now();
        auto* staging = static_cast<std::uint8_t*>(frame.staging.mapped);
        std::uint64_t at = 0;
        for (const GrassStaticAnchorSegment& segment : request.anchorSegments) {
            // Compared with the space left, so the sum cannot overflow and nothing is written past
            // the staging buffer: with 100 anchors, segments of 60 and 50 throw at the second, as
            // 50 > 40.
            if (segment.count > request.anchorCount - at) throw Failure("grass static anchor segments exceed their count");
            if (segment.count != 0) std::memcpy(staging + at * 48, segment.anchors, segment.count * 48);
            at += segment.count;
        }
        // A total that is too short would leave old staging bytes in the last anchors.
        if (at != request.anchorCount) throw Failure("grass static anchor segments do not match their count");
        // An existing buffer may still be read by an earlier pass, so the copy waits for those
        // shader reads. A new buffer has no earlier readers.
        if (!created) {
            VkBufferMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
            barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.buffer = anchors.buffer;
            barrier.size = VK_WHOLE_SIZE;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                                 1, &barrier, 0, nullptr);
        }
        const VkBufferCopy copy{0, 0, request.anchorCount * 48};
        vkCmdCopyBuffer(cb, frame.staging.buffer, anchors.buffer, 1, &copy);
        // Counts from recording, not from completion, so this command buffer has to be submitted:
        // later calls with the same key rely on its copy.
        uploadedKey = request.anchorKey;
        uploadedCount = request.anchorCount;
        result.staticUploadBytes = request.anchorCount * 48;
        uploaded = true;
        if (EntryDiagnostics()) {
            std::fprintf(stderr,
                         "[grass-entry] static_upload_ms=%.3f device_buffer_ms=%.3f staging_buffer_ms=%.3f bytes=%llu "
                         "resized=%d waited_idle=%d\n",
                         CompactorMilliseconds(Clock::now() - t0), CompactorMilliseconds(t1 - t0), CompactorMilliseconds(t2 - t1),
                         static_cast<unsigned long long>(request.anchorCount * 48), created ? 1 : 0, waited ? 1 : 0);
        }
    }

    // GPU selection.
    GrassGpuSelectionResult selected;
    if (gpu) {
        // The caller's selection is copied and its shared fields overwritten, so that it runs in
        // this command buffer on these anchors. This comes after the upload because EnsureBuffer
        // may have replaced the anchor buffer.
        GrassGpuSelectionRequest selection = request.selection;
        selection.commandBuffer = cb;
        selection.frameIndex = request.frameIndex;
        selection.anchorBuffer = anchors.buffer;
        selection.anchorCount = request.anchorCount;
        if (!request.selector->Record(selection, selected)) {
            throw Failure("grass GPU selection failed: " + request.selector->UnavailableReason());
        }
    }

    // Bend history.
    const bool historyCreated = EnsureBuffer(history, request.anchorCount * 16, storage | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                             local, true);
    bool filled = false;
    std::uint32_t previousStamp = 0;
    // New anchors give the indices another meaning, a new buffer has undefined contents, and after
    // a skipped pass or a reset the entries are out of date. In each case the history is zeroed
    // and previousStamp stays 0, which makes the shader use the current bend as the previous one:
    // no motion.
    if (uploaded || historyCreated || !historyValid) {
        if (!historyCreated) {
            VkBufferMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
            barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.buffer = history.buffer;
            barrier.size = VK_WHOLE_SIZE;
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                                 1, &barrier, 0, nullptr);
        }
        vkCmdFillBuffer(cb, history.buffer, 0, VK_WHOLE_SIZE, 0);
        // Selects the transfer stage and access in the barriers before the dispatch.
        filled = true;
    } else if (historyStamp == request.frameStamp) {
        // Another pass in the same frame compares with the same earlier frame as the first.
        // Anchors that pass already handled carry the current stamp, and the shader takes their
        // previous bend from the packed copy.
        previousStamp = historyPrevious;
    } else if (historyStamp + 1 == request.frameStamp) {
        // Just the directly preceding frame counts. After stamp 6, stamp 7 gives 0x80000006 here,
        // while stamp 9 leaves 0 and the gap produces no false motion.
        previousStamp = static_cast<std::uint32_t>(historyStamp) | 0x80000000u;
    }
    // Updated only now, since the comparisons above need the stamp of the last pass.
    historyStamp = request.frameStamp;
    historyPrevious = previousStamp;
    historyValid = true;
    // The top bit keeps a stamp from ever being 0, the value of a cleared entry and the mark for
    // no previous frame.
    const std::uint32_t currentStamp = static_cast<std::uint32_t>(request.frameStamp) | 0x80000000u;

    // Visible indices.
    VkBuffer visibleBuffer = VK_NULL_HANDLE;
    VkDeviceSize visibleRange = 0;
    if (gpu) {
        visibleBuffer = selected.visibleBuffer;
        visibleRange = std::uint64_t{selected.capacity} * 4;
    } else {
        const bool grown = EnsureBuffer(frame.visible, k * 4, storage, host, false);
        // A grown buffer is a new one without the old list, so it is filled even when the input is
        // the same.
        if (!sameInput || grown) {
            std::memcpy(frame.visible.mapped, request.visibleIndices, k * 4);
            result.uploadedBytes += k * 4;
        } else {
            result.visibleUnchanged = true;
        }
        visibleBuffer = frame.visible.buffer;
        visibleRange = k * 4;
    }

    // Interaction samples.
    const std::uint64_t cellCount = field.Bends().size();
    EnsureBuffer(frame.samples, cellCount * 16, storage, host, false);
    auto* sampleWords = static_cast<float*>(frame.samples.mapped);
    // One vec4 per field cell: bend x, bend z, ground height, padding. The shader blends the four
    // cells around a root and leaves out those whose height is not finite or is further from the
    // root than the vertical margin; the remaining weights are not scaled up, so the bend fades
    // there.
    for (std::uint64_t c = 0; c < cellCount; ++c) {
        sampleWords[4 * c] = field.Bends()[c][0];
        sampleWords[4 * c + 1] = field.Bends()[c][1];
        sampleWords[4 * c + 2] = field.Heights()[c];
        sampleWords[4 * c + 3] = 0.0f;
    }
    result.uploadedBytes += cellCount * 16;

    // Transfer source too, so the instances can be read back for checks and captures.
    const VkBufferUsageFlags drawn = storage | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    // 68 bytes are the 17 words of an instance, and the 8 bytes below are one vec2 for each
    // instance.
    EnsureBuffer(frame.instances, k * 68, drawn, local, false);
    EnsureBuffer(frame.previousBends, k * 8, drawn, local, false);

    // The position in this array is the shader's binding number. The ranges cover the used bytes,
    // not the rounded-up capacity. Binding 8 must hold a valid buffer even without a selector, so
    // the cells stand in; the shader reads control only when history[2] is 1.
    const VkDescriptorBufferInfo infos[9] = {
        {anchors.buffer, 0, request.anchorCount * 48},
        {visibleBuffer, 0, visibleRange},
        {frame.samples.buffer, 0, cellCount * 16},
        {frame.instances.buffer, 0, k * 68},
        {frame.actors.buffer, 0, std::max<std::uint64_t>(1, actorCount) * 48},
        {history.buffer, 0, request.anchorCount * 16},
        {frame.previousBends.buffer, 0, k * 8},
        {frame.cells.buffer, 0, std::max<std::uint64_t>(1, cells.words.size()) * 4},
        gpu ? VkDescriptorBufferInfo{selected.controlBuffer, 0, VK_WHOLE_SIZE}
            : VkDescriptorBufferInfo{frame.cells.buffer, 0, std::max<std::uint64_t>(1, cells.words.size()) * 4},
    };
    // Vulkan forbids updating a set that pending work still uses, which is why each slot has its
    // own.
    WriteGrassStorageDescriptors(device, frame.set, infos);

    std::vector<VkBufferMemoryBarrier> barriers;
    // Collects barriers so that one vkCmdPipelineBarrier call covers them all.
    auto add = [&](VkBuffer buffer, VkAccessFlags from, VkAccessFlags to) {
        VkBufferMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        barrier.srcAccessMask = from;
        barrier.dstAccessMask = to;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer;
        barrier.size = VK_WHOLE_SIZE;
        barriers.push_back(barrier);
    };
    add(frame.actors.buffer, VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    add(frame.cells.buffer, VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    if (uploaded) add(anchors.buffer, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    if (!gpu) add(frame.visible.buffer, VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    add(frame.samples.buffer, VK_ACCESS_HOST_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    // The slot's earlier draws may still read these instances, so the new writes wait for the
    // vertex stages.
    add(frame.instances.buffer, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_SHADER_READ_BIT,
        VK_ACCESS_SHADER_WRITE_BIT);
    // The history is read and written in place by each pass, so a pass must see the writes of the
    // one before it, or the zero fill if there was one.
    add(history.buffer, filled ? VK_ACCESS_TRANSFER_WRITE_BIT : VK_ACCESS_SHADER_WRITE_BIT,
        VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
    add(frame.previousBends.buffer, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_SHADER_WRITE_BIT);
    VkPipelineStageFlags sources = VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                                   VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT;
    // A transfer access in a barrier is valid only if the transfer stage is among the sources.
    if (uploaded || filled) sources |= VK_PIPELINE_STAGE_TRANSFER_BIT;
    vkCmdPipelineBarrier(cb, sources, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 0,
                         nullptr, static_cast<std::uint32_t>(barriers.size()), barriers.data(), 0, nullptr);

    // Mirrors CompactionState member for member. Seven groups of 16 bytes make 112, within the 128
    // bytes of push constants that Vulkan guarantees.
    struct Push {
        std::uint32_t counts[4];
        float interaction[4];
        float collision[4];
        float bend[4];
        std::uint32_t history[4];
        float grid[4];
        std::uint32_t gridSize[4];
    } push{};
    static_assert(sizeof(Push) == 112);
    push.counts[0] = static_cast<std::uint32_t>(k);
    push.counts[1] = field.Resolution();
    // The shader checks each visible index against this count before it reads an anchor.
    push.counts[2] = static_cast<std::uint32_t>(request.anchorCount);
    // Bit 0 says whether the field is initialised and the bits above hold the actor count: an
    // initialised field and 3 actors give 7, and 7 >> 1 is 3 again.
    push.counts[3] = (field.Initialised() ? 1u : 0u) + 2u * static_cast<std::uint32_t>(actorCount);
    // With extent 8 and resolution 16 a cell is 1 wide and the field applies up to 7.5 from the
    // centre, where the outermost cell centres lie. A root at the centre gets coordinate 7.5 and
    // blends columns 7 and 8 equally.
    push.interaction[0] = field.Centre()[0];
    push.interaction[1] = field.Centre()[1];
    push.interaction[2] = field.Extent();
    push.interaction[3] = jorv.VerticalMargin;
    // Contact pushes a blade away from the actor's path, strongest at its middle: with push 2 and
    // radius 1, a distance of 0.25 gives 2 * (1 - 0.25) = 1.5, limited by bend[0]. A push of 0 or
    // less turns contacts off.
    push.collision[0] = jorv.ColliderRadiusMultiplier;
    push.collision[1] = jorv.ColliderHeightMultiplier;
    push.collision[2] = jorv.CollisionPush;
    push.collision[3] = jorv.VelocityResponse;
    // Limits a single contact and then the sum of field and contacts, keeping its direction: a
    // bend of (3, 4) has length 5, and a maximum of 2 scales it by 0.4 to (1.2, 1.6).
    push.bend[0] = jorv.MaximumBend;
    push.bend[1] = jorv.VerticalMargin;
    push.history[0] = currentStamp;
    push.history[1] = previousStamp;
    push.history[2] = gpu ? 1u : 0u;
    push.grid[0] = cells.originX;
    push.grid[1] = cells.originZ;
    push.grid[2] = cells.inverseCellSize;
    push.gridSize[0] = cells.width;
    push.gridSize[1] = cells.height;
    // The shader skips this many offsets plus the closing one to reach the actor indices.
    push.gridSize[2] = cells.width * cells.height;

    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &frame.set, 0, nullptr);
    vkCmdPushConstants(cb, pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof push, &push);
    if (gpu) {
        // The group counts come from the first three words of the control buffer; the shader reads
        // the number of blades from the fourth.
        vkCmdDispatchIndirect(cb, selected.controlBuffer, 0);
    } else {
        // Rounds up to groups of 256: 257 blades need 2 groups, and invocations past the count
        // return at once.
        vkCmdDispatch(cb, static_cast<std::uint32_t>((k + 255) / 256), 1, 1);
    }

    barriers.clear();
    // Draws recorded after this may read the instances as vertex attributes or in the vertex
    // shader, and the previous bends in the vertex shader.
    add(frame.instances.buffer, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_SHADER_READ_BIT);
    add(frame.previousBends.buffer, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT);
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                         VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 0, nullptr,
                         static_cast<std::uint32_t>(barriers.size()), barriers.data(), 0, nullptr);

    result.instanceBuffer = frame.instances.buffer;
    // With a selector this is the capacity, an upper bound; the real count exists only in the
    // control buffer.
    result.instanceCount = static_cast<std::uint32_t>(k);
    result.visibleBuffer = visibleBuffer;
    result.previousBendBuffer = frame.previousBends.buffer;
    result.controlBuffer = gpu ? selected.controlBuffer : VK_NULL_HANDLE;
    result.gpuSelected = gpu;
    // Written at the very end, so the record describes a pass that was fully recorded.
    frame.reuse = {request.anchorKey, request.visibleKey, request.visibleCount, reusable};
    reason.clear();
    return true;
}

GrassGpuInstanceCompactor::GrassGpuInstanceCompactor() : impl_(std::make_unique<Impl>()) {}

GrassGpuInstanceCompactor::~GrassGpuInstanceCompactor() { impl_->Shutdown(); }

bool GrassGpuInstanceCompactor::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                           Fast::Renderer::CachedPassShaderCompiler& compiler,
                                           VkPipelineCache_T* pipelineCache) {
    return StartGrassGpuPass(*impl_, physicalDevice, device, compiler, pipelineCache);
}

void GrassGpuInstanceCompactor::Shutdown() { impl_->Shutdown(); }

void GrassGpuInstanceCompactor::ResetHistory() {
    // The next recorded pass zeroes the history, and neither slot can skip its pass or its visible
    // list copy. The uploaded anchors stay valid and are not copied again.
    impl_->historyValid = false;
    impl_->slots[0].reuse = {};
    impl_->slots[1].reuse = {};
}

const std::string& GrassGpuInstanceCompactor::UnavailableReason() const { return impl_->reason; }

void GrassGpuInstanceCompactor::SetIdleWait(std::function<void()> wait) { impl_->idleWait = std::move(wait); }

bool GrassGpuInstanceCompactor::Compact(const GrassGpuInstanceCompactionRequest& request,
                                        GrassGpuInstanceCompactionResult& result) {
    // Cleared first, so a refused call leaves no handles from an earlier frame in the result.
    result = {};
    // A visible list is required only without a selector, and a capacity only with one. These
    // refusals leave the stored reason as it was.
    if (impl_->pipeline == VK_NULL_HANDLE || request.commandBuffer == nullptr || request.settings == nullptr ||
        request.field == nullptr || request.anchorKey == 0 || request.anchorCount == 0 ||
        (request.visibleCount == 0 && request.selector == nullptr) ||
        (request.selector != nullptr && request.selection.capacity == 0) ||
        (request.selector == nullptr && request.visibleIndices == nullptr)) {
        return false;
    }
    // The counts are narrowed to 32 bits for the push constants and the shader's indices, so
    // larger ones are refused here and not cut off.
    if (request.anchorCount > 4294967295ull || request.visibleCount > 4294967295ull) {
        impl_->reason = "grass compaction input exceeds uint32 range";
        return false;
    }
    return RecordGrassGpuStep(impl_->reason, result, [&] { return impl_->Compact(request, result); });
}

}  // namespace Fast::Tavro
