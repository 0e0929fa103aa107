/*
 * Decides which GPU resources survive a change of extent, settings, inputs or outputs. Configure
 * validates first, then replaces the buffers whose planned size differs, rebuilds the descriptor
 * sets if a buffer or the work scale changed, and last picks or adds the set variant for the given
 * output images. ReplacesResources asks the same questions without changing anything, so a caller
 * can let recorded work finish before Configure destroys what that work uses.
 */
#include <algorithm>
#include <exception>

#include "fast/tavro/gi/diffuse_gi_pass.h"
#include "fast/tavro/gi/diffuse_gi_pass_impl.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

bool SameOutputs(const PassOutputs& a, const PassOutputs& b) {
    return a.illuminationView == b.illuminationView && a.accessibilityView == b.accessibilityView &&
           a.illuminationImage == b.illuminationImage && a.accessibilityImage == b.accessibilityImage;
}

// The illumination image is mandatory. A null accessibility image is accepted whatever its other
// fields hold, and Configure then supplies a placeholder for it.
bool OutputsFit(const PassOutputs& o, const PassExtent& extent) {
    const auto [w, h] = PassOutputExtent(extent);
    if (o.illuminationImage == VK_NULL_HANDLE || o.illuminationView == VK_NULL_HANDLE ||
        o.illuminationFormat != VK_FORMAT_R16G16B16A16_SFLOAT || o.illuminationWidth != w ||
        o.illuminationHeight != h)
        return false;
    if (o.accessibilityImage == VK_NULL_HANDLE) return true;
    return o.accessibilityView != VK_NULL_HANDLE && o.accessibilityFormat == VK_FORMAT_R32_SFLOAT &&
           o.accessibilityWidth == w && o.accessibilityHeight == h;
}

// Groups of 8 without overflow for any 32-bit size.
std::uint64_t Groups(std::uint32_t size) { return (std::uint64_t{size} + 7) / 8; }

}  // namespace

int DiffuseGiPass::Impl::FindVariant(const PassOutputs& outputs) const {
    for (std::size_t i = 0; i < outputVariants.size(); ++i)
        if (SameOutputs(outputVariants[i].outputs, outputs)) return static_cast<int>(i);
    return -1;
}

bool DiffuseGiPass::ReplacesResources(const PassExtent& extent, const PassSettings& settings,
                                      const PassInputLayout& inputs, const PassOutputs& outputs) const {
    const Impl& p = *impl_;
    if (!p.configured) return false;
    const PassResourcePlan plan = PlanPassResources(extent, settings, inputs, p.Alignment());
    for (std::uint32_t i = 0; i < kPassBufferCount; ++i)
        if (plan.buffers[i].bytes != p.buffers[i].requested) return true;
    if (extent.workScale != p.extent.workScale) return true;
    // The descriptor pool has room for four variants, so a fifth distinct set of outputs makes
    // Configure rebuild the pool and drop the other four.
    return p.FindVariant(outputs) < 0 && p.outputVariants.size() >= 4;
}

bool DiffuseGiPass::Configure(const PassExtent& extent, const PassSettings& settings, const PassInputLayout& inputs,
                              const PassOutputs& outputs) {
    Impl& p = *impl_;
    // Whatever fails below, the pass falls back to initialised; buffers it keeps are reused by size.
    const bool wasConfigured = p.configured;
    p.configured = false;
    if (!p.initialized) return p.Fail("not initialized");
    if (!p.KernelsReady()) return p.Fail("kernels not ready: " + (p.kernels ? p.kernels->reason : std::string()));
    if (const char* m = ValidatePassExtent(extent); *m != '\0') return p.Fail(m);
    if (const char* m = ValidatePassSettings(settings); *m != '\0') return p.Fail(m);
    if (!OutputsFit(outputs, extent))
        return p.Fail("output images must be R16G16B16A16_SFLOAT (and R32_SFLOAT) at the output extent");

    const std::uint32_t alignment = p.Alignment();
    PassResourcePlan plan = PlanPassResources(extent, settings, inputs, alignment);
    // Parameters is bound as a uniform buffer, so the storage buffer range does not apply to it.
    for (const PassBufferPlan& b : plan.buffers) {
        if (b.id == PassResourceId::Parameters || !b.required) continue;
        if (b.bytes > p.limits.maxStorageBufferRange)
            return p.Fail(std::string("buffer '") + b.name + "' exceeds the device's storage buffer range");
    }
    const auto [outputWidth, outputHeight] = PassOutputExtent(extent);
    // The larger of buffer and output counts on each axis, because a work scale makes the outputs
    // bigger than the buffers. An axis of 1921 pixels needs (1921 + 7) / 8 = 241 groups.
    if (Groups(std::max(extent.bufferWidth, outputWidth)) > p.limits.maxComputeWorkGroupCount[0] ||
        Groups(std::max(extent.bufferHeight, outputHeight)) > p.limits.maxComputeWorkGroupCount[1])
        return p.Fail("extent exceeds the device's dispatch limits");
    const PassParameterLayout layout = MakePassParameterLayout(alignment);
    // vkCmdUpdateBuffer accepts at most 65536 bytes in one call.
    if (layout.totalBytes > 65536) return p.Fail("parameter blocks exceed one command-stream update");

    const int found = p.FindVariant(outputs);
    const bool rebuildSets =
        !wasConfigured || extent.workScale != p.extent.workScale || (found < 0 && p.outputVariants.size() >= 4);

    bool buffersChanged = false;
    bool historyChanged = false;
    try {
        for (std::uint32_t i = 0; i < kPassBufferCount; ++i) {
            const PassBufferPlan& b = plan.buffers[i];
            // An unchanged size keeps the buffer and its contents, which is how the history
            // outlives a Configure that alters other things.
            if (b.bytes == p.buffers[i].requested) continue;
            p.DestroyBuffer(i);
            if (b.required) p.CreateBuffer(i, b.bytes);
            buffersChanged = true;
            if (b.lifetime == PassLifetime::History) historyChanged = true;
        }
        if (outputs.accessibilityImage == VK_NULL_HANDLE) p.CreatePlaceholderImage();

        // Stored before the sets are built, because RebuildDescriptorSets reads the parameter
        // offsets and AddVariant reads the work scale.
        p.extent = extent;
        p.settings = settings;
        p.inputLayout = inputs;
        p.resourcePlan = std::move(plan);
        p.parameterLayout = layout;

        if (buffersChanged || rebuildSets) {
            p.RebuildDescriptorSets();
            p.hasFrame = false;
        }
        // Looked up again since a rebuild empties the variant list and makes `found` stale.
        const int index = p.FindVariant(outputs);
        p.currentVariant = index >= 0 ? static_cast<std::uint32_t>(index) : p.AddVariant(outputs);
    } catch (const std::exception& e) {
        // A throw can leave some resources built and others missing, so the whole group goes. The
        // history state must go with its buffers, or the next frame would reproject from contents
        // that no longer exist.
        p.ReleaseAll();
        if (p.history.valid) p.history.Invalidate();
        return p.Fail(e.what());
    }
    if (historyChanged && p.history.valid) p.history.Invalidate();

    p.stats.bufferBytes = 0;
    p.stats.allocatedBytes = 0;
    for (const PassBufferEntry& e : p.buffers) {
        p.stats.bufferBytes += e.requested;
        p.stats.allocatedBytes += e.allocated;
    }
    ++p.stats.configures;
    // Counts Configure calls that replaced something, not the buffers replaced.
    if (buffersChanged) ++p.stats.reallocations;
    p.stats.readyPipelines = kPassKernelCount;
    p.configured = true;
    p.reason.clear();
    return true;
}

}  // namespace Fast::Renderer::DiffuseGi
