/*
 * Implements the lifecycle and the read-only queries of the pass, forwarding to an Impl that holds
 * all state. Initialization resets the old state, checks the device, obtains kernels by compiling
 * them or from the caller, and ends in InitializeWith, which leaves the pass initialized but not
 * configured. Failures go through Fail, so the reason text and the failure count stay in step.
 * Kernels are held by shared pointer, so several passes can use one set.
 */
#include "fast/tavro/gi/diffuse_gi_pass.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/gi/diffuse_gi_pass_impl.h"

namespace Fast::Renderer::DiffuseGi {

void CheckPassResult(VkResult result, const char* operation) {
    if (result != VK_SUCCESS)
        throw std::runtime_error(std::string(operation) + " failed (VkResult " +
                                 std::to_string(static_cast<int>(result)) + ")");
}

DiffuseGiPass::Impl& PassInternals(DiffuseGiPass& pass) { return *pass.impl_; }

DiffuseGiPass::Impl::~Impl() { Reset(); }

// Returns false so that callers can write return Fail(...). It must come after any Reset, which
// replaces the reason.
bool DiffuseGiPass::Impl::Fail(std::string message) {
    reason = std::move(message);
    ++stats.failures;
    return false;
}

void DiffuseGiPass::Impl::Reset() {
    if (device.device != VK_NULL_HANDLE) ReleaseAll();
    DestroyTimingQueries();
    // Drops only this pass's reference; the pipelines are destroyed here only if no other owner
    // remains.
    kernels.reset();
    initialized = false;
    configured = false;
    stats.readyPipelines = 0;
    reason = "not initialized";
}

bool DiffuseGiPass::Impl::HasAccessibility() const {
    // The range test comes first, so with no valid current variant the answer is false and the
    // list is not indexed.
    return currentVariant < outputVariants.size() &&
           outputVariants[currentVariant].outputs.accessibilityImage != VK_NULL_HANDLE;
}

// Raises the device's minimum to at least 16 and limits it to 32 bits: 4 becomes 16, while 256
// stays 256.
std::uint32_t DiffuseGiPass::Impl::Alignment() const {
    const VkDeviceSize a = limits.minUniformBufferOffsetAlignment;
    if (a <= 16) return 16;
    return a > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(a);
}

bool DiffuseGiPass::Impl::InitializeWith(const PassDevice& target, std::shared_ptr<const DiffuseGiKernels> shared) {
    Reset();
    // The pipeline cache is left out of the stored copy; kernel creation takes it from the
    // caller's PassDevice instead.
    device = {target.physicalDevice, target.device, VK_NULL_HANDLE};
    if (target.device == VK_NULL_HANDLE || target.physicalDevice == VK_NULL_HANDLE) {
        device = {};
        return Fail("no Vulkan device");
    }
    std::string support;
    if (!DiffuseGiPassSupported(target.physicalDevice, support)) return Fail(support);
    if (shared == nullptr) return Fail("no kernels");
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(target.physicalDevice, &properties);
    limits = properties.limits;
    vkGetPhysicalDeviceMemoryProperties(target.physicalDevice, &memoryProperties);
    kernels = std::move(shared);
    // Kernels that are not ready are still accepted and count as zero pipelines.
    stats.readyPipelines = kernels->ready ? kPassKernelCount : 0;
    initialized = true;
    reason = "not configured";
    return true;
}

DiffuseGiPass::DiffuseGiPass() : impl_(std::make_unique<Impl>()) {}

DiffuseGiPass::~DiffuseGiPass() = default;

bool DiffuseGiPass::Initialize(const PassDevice& device, std::shared_ptr<const DiffuseGiKernels> kernels) {
    return impl_->InitializeWith(device, std::move(kernels));
}

bool DiffuseGiPass::Initialize(const PassDevice& device, CachedPassShaderCompiler& compiler) {
    // The lambda holds the compiler by reference and is used only during this call, so the
    // compiler need not outlive it.
    return Initialize(device, DiffuseGiKernels::Compile([&compiler](const PassKernelSource& entry) {
                          return compiler.Resolve(entry.source, SpirvStage::Compute, entry.name, {});
                      }));
}

bool DiffuseGiPass::Initialize(const PassDevice& device, const DiffuseGiKernels::Compile& compile) {
    Impl& p = *impl_;
    p.Reset();
    // InitializeWith repeats these checks; making them here first avoids compiling kernels for a
    // device that can't run them.
    if (device.device == VK_NULL_HANDLE || device.physicalDevice == VK_NULL_HANDLE) return p.Fail("no Vulkan device");
    std::string support;
    if (!DiffuseGiPassSupported(device.physicalDevice, support)) return p.Fail(support);
    std::string error;
    const PassSpirv spirv = DiffuseGiKernels::Resolve(compile, error);
    // A non-empty error is the only failure signal of Resolve.
    if (!error.empty()) return p.Fail(error);
    std::shared_ptr<DiffuseGiKernels> made;
    try {
        made = std::make_shared<DiffuseGiKernels>();
    } catch (const std::exception& e) {
        return p.Fail(e.what());
    }
    if (!made->Create(device, spirv)) return p.Fail(made->reason);
    // Resets once more, which is harmless as nothing has been built in the Impl since the first
    // Reset.
    return p.InitializeWith(device, std::move(made));
}

void DiffuseGiPass::Shutdown() { impl_->Reset(); }

// Initialization alone is not enough, since Reset clears configured and InitializeWith does not
// set it.
bool DiffuseGiPass::Available() const { return impl_->configured && impl_->KernelsReady(); }

const std::string& DiffuseGiPass::UnavailableReason() const { return impl_->reason; }

const PassStats& DiffuseGiPass::Stats() const { return impl_->stats; }

const PassResourcePlan& DiffuseGiPass::Resources() const { return impl_->resourcePlan; }

const PassParameterLayout& DiffuseGiPass::ParameterLayout() const { return impl_->parameterLayout; }

const PassFramePlan& DiffuseGiPass::LastFrame() const { return impl_->lastFrame; }

const DiffuseGiKernels* DiffuseGiPass::Kernels() const { return impl_->kernels.get(); }

std::uint32_t DiffuseGiPass::LatestHistory() const { return impl_->historyIndex; }

PassBufferRef DiffuseGiPass::Buffer(PassResourceId id) const {
    const auto i = static_cast<std::uint32_t>(id);
    // An id outside the buffer range yields an empty reference instead of reading past the array.
    if (i >= kPassBufferCount) return {};
    const PassBufferEntry& e = impl_->buffers[i];
    return {e.buffer, e.requested};
}

void DiffuseGiPass::InvalidateScreenResources() {
    Impl& p = *impl_;
    if (p.device.device != VK_NULL_HANDLE) p.ReleaseAll();
    p.history.Invalidate();
    ++p.stats.screenInvalidations;
    // Before a successful initialization the reason is kept, so an earlier failure message is not
    // hidden.
    if (p.initialized) p.reason = "screen resources invalidated";
}

// Unlike InvalidateScreenResources, this keeps the GPU resources and only marks the history as
// unusable.
void DiffuseGiPass::ResetHistory() {
    impl_->history.Invalidate();
    ++impl_->stats.historyResetRequests;
}

const PassKernelTimings& DiffuseGiPass::LastKernelTimings() const { return impl_->lastTimings; }

}  // namespace Fast::Renderer::DiffuseGi
