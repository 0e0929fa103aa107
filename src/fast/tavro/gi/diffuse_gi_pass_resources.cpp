/*
 * Works out which buffers the pass needs and how large each one is, without touching Vulkan.
 * PlanPassResources derives texel counts and feature switches from the extent, settings and
 * inputs, then fills one table row per buffer with its size, lifetime and route between kernels.
 * The sum methods read that table, while the two output images are kept apart from it because they
 * belong to the caller.
 */
#include "fast/tavro/gi/diffuse_gi_pass_resources.h"

#include "fast/tavro/gi/diffuse_gi_pass_parameter_layout.h"
#include "fast/tavro/gi/diffuse_gi_sequences.h"
#include "fast/tavro/gi/diffuse_gi_shader_params.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

using L = PassLifetime;
using R = PassResourceId;

}  // namespace

// Sums one lifetime class; buffers that the configuration does not need add nothing.
std::uint64_t PassResourcePlan::Bytes(PassLifetime lifetime) const {
    std::uint64_t sum = 0;
    for (const PassBufferPlan& b : buffers)
        if (b.required && b.lifetime == lifetime) sum += b.bytes;
    return sum;
}

// Covers all lifetimes, history and parameters included, but not the output images, which
// OutputBytes reports.
std::uint64_t PassResourcePlan::PassBytes() const {
    std::uint64_t sum = 0;
    for (const PassBufferPlan& b : buffers)
        if (b.required) sum += b.bytes;
    return sum;
}

// Counts both images, even if the caller binds no accessibility image.
std::uint64_t PassResourcePlan::OutputBytes() const { return illumination.bytes + accessibility.bytes; }

// The alignment must be the one used for the frame's parameter layout, otherwise the parameter
// buffer and the upload into it can differ in size.
PassResourcePlan PlanPassResources(const PassExtent& extent, const PassSettings& settings,
                                   const PassInputLayout& inputs, std::uint32_t alignment) {
    PassResourcePlan plan;
    plan.extent = extent;
    // Products in 64 bits: 16384 x 16384 texels of 64 bytes pass 2^32.
    const std::uint64_t n = std::uint64_t{extent.bufferWidth} * extent.bufferHeight;
    // Three texel counts drive the table: n for inputs that cover the whole buffer, v for
    // per-receiver data inside the viewport and o for data at output size. A viewport of 1920 x
    // 1080 has 2073600 texels, so a vec4 buffer over it takes 33177600 bytes and each history
    // buffer 132710400.
    const std::uint64_t v = std::uint64_t{extent.viewportWidth} * extent.viewportHeight;
    const auto [ow, oh] = PassOutputExtent(extent);
    const std::uint64_t o = std::uint64_t{ow} * oh;
    // These switches decide which optional rows are required. A work scale of 2 without shading
    // normals needs the output guide but not the output shading guide, which depends on both.
    const bool s = PassUsesShadingNormals(settings);
    const bool h = PassUsesHierarchy(settings);
    const bool w = extent.workScale >= 2;
    const bool f = settings.filter.levels > 0;
    // Clamped to 1 through kMaxHierarchyLevels before cells are counted, so a setting of 0 still
    // yields one level when the hierarchy is on.
    std::uint32_t levels = settings.hierarchy.levels;
    if (levels == 0) levels = 1;
    if (levels > kMaxHierarchyLevels) levels = kMaxHierarchyLevels;
    // With the hierarchy off the count is 0 and the cell buffer is not required.
    plan.hierarchyCells = h ? HierarchyCellCount(extent.viewportWidth, extent.viewportHeight, levels) : 0;
    const std::uint64_t parameterBytes = MakePassParameterLayout(alignment).totalBytes;

    // Writes the row at the index of its id, so the order of the calls does not matter. An id
    // without a call keeps its default entry, so a new buffer needs a row here.
    const auto set = [&](R id, const char* name, const char* element, std::uint32_t elementBytes,
                         std::uint64_t elements, L lifetime, bool required, const char* route) {
        PassBufferPlan& b = plan.buffers[static_cast<std::size_t>(id)];
        b.id = id;
        b.name = name;
        b.element = element;
        b.elementBytes = elementBytes;
        b.elements = elements;
        b.lifetime = lifetime;
        b.required = required;
        // Only the byte size drops to 0 for an unneeded buffer; its element count stays. With no
        // filter levels, filter ping still lists v elements but has 0 bytes, so code that
        // allocates has to go by required or bytes.
        b.bytes = required ? elements * elementBytes : 0;
        b.route = route;
    };
    const char* adapterToTemporal = "adapter -> temporal";
    const char* toDiagnostics = "temporal -> diagnostics";
    const char* historyRoute = "temporal (frame t) -> temporal (frame t + 1)";
    set(R::Depth, "depth", "float", 4, n, L::Frame, true, "adapter -> normal, level 0, gather, pack");
    set(R::Class, "class", "uint", 4, n, L::Frame, true, "adapter -> normal, level 0, gather, pack");
    set(R::Radiance, "radiance", "vec4", 16, n, L::Frame, true, "adapter -> level 0, gather");
    set(R::Normal, "normal", "vec4", 16, n, L::Frame, true,
        "adapter (face normals) -> normal pass (in place) -> level 0, gather, pack");
    set(R::Motion, "motion", "vec2", 8, v, L::Frame, true, adapterToTemporal);
    set(R::PreviousPosition, "previous position", "vec4", 16, v, L::Frame, inputs.previousPositions,
        adapterToTemporal);
    set(R::SurfaceId, "surface id", "uint", 4, v, L::Frame, inputs.surfaceIds, adapterToTemporal);
    set(R::OutputGuide, "output guide", "uvec2", 8, o, L::Frame, w, "adapter -> upsample");
    set(R::ShadingNormal, "shading normal", "vec4", 16, n, L::Frame, s,
        "adapter (renderer shading normals) -> normal pass (in place) -> gather, pack");
    set(R::OutputShadingGuide, "output shading guide", "uint", 4, o, L::Frame, w && s, "adapter -> upsample");
    set(R::HierarchyCells, "hierarchy cells", "3 x vec4 per cell", 48, plan.hierarchyCells, L::Pass, h,
        "level 0, reduce -> reduce, gather");
    set(R::RawJA, "raw J and A", "vec4", 16, v, L::Pass, true, "gather -> temporal");
    set(R::GatherAux, "gather aux", "vec4", 16, v, L::Pass, true, "gather -> pack");
    set(R::ReceiverGeometry, "receiver geometry", "vec4", 16, v, L::Pass, true, "pack -> temporal, filter, output");
    set(R::AccumulatedJA, "accumulated J and A", "vec4", 16, v, L::Pass, true, "temporal -> filter level 0 or output");
    set(R::Variance, "variance", "vec2", 8, v, L::Pass, true, "temporal -> filter level 0");
    set(R::TemporalDiagnostics, "temporal diagnostics", "vec4", 16, v, L::Pass, true, toDiagnostics);
    set(R::TemporalDiagnostics2, "temporal diagnostics 2", "vec4", 16, v, L::Pass, true, toDiagnostics);
    set(R::FilterPing, "filter ping", "vec4", 16, v, L::Pass, f, "filter level -> next level or output");
    set(R::FilterPong, "filter pong", "vec4", 16, v, L::Pass, f, "filter level -> next level or output");
    set(R::FilterPingVariance, "filter ping variance", "vec2", 8, v, L::Pass, f, "filter level -> next level");
    set(R::FilterPongVariance, "filter pong variance", "vec2", 8, v, L::Pass, f, "filter level -> next level");
    set(R::ReceiverShadingNormals, "receiver shading normals", "vec4", 16, v, L::Pass, s,
        "pack -> temporal, filter, upsample");
    set(R::HistoryA, "history A", "4 x vec4", 64, v, L::History, true, historyRoute);
    set(R::HistoryB, "history B", "4 x vec4", 64, v, L::History, true, historyRoute);
    set(R::Parameters, "parameters", "uniform blocks", 1, parameterBytes, L::Persistent, true,
        "command stream update -> every kernel");
    set(R::Placeholder, "placeholder", "16 bytes", 16, 1, L::Persistent, true, "never accessed (unused kernel bindings)");

    // Four 16-bit channels take 8 bytes per texel and one 32-bit channel takes 4. At 1920 x 1080
    // that is 16588800 and 8294400 bytes.
    plan.illumination = {"DiffuseIllumination (J, receiver)", "R16G16B16A16_SFLOAT", 8, 8 * o};
    plan.accessibility = {"diffuse accessibility (A)", "R32_SFLOAT", 4, 4 * o};
    return plan;
}

}  // namespace Fast::Renderer::DiffuseGi
