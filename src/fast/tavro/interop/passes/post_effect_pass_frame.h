#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/graph/effect_resource.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace nri {
struct CommandBuffer;
struct CoreInterface;
struct Descriptor;
struct DescriptorPool;
struct DescriptorSet;
struct Device;
struct Pipeline;
struct PipelineLayout;
}  // namespace nri

namespace Fast::Tavro {

class NriInteropContext;

enum class PostEffectPassRange : std::uint8_t {
    SampledTexture = 0,
    StorageTexture = 1,
    Sampler = 2,
    ConstantBuffer = 3,
};

enum class PostEffectPassSampler : std::uint8_t {
    None = 0,
    Point = 1,   // nearest, clamp to edge
    Linear = 2,  // bilinear, clamp to edge
};

// The size-independent shape of a one-kernel compute pass: one descriptor set of single-descriptor
// ranges (binding i is range i), root constants, the program and the formats it writes as storage.
struct PostEffectPassProgram {
    struct StorageFormat {
        std::uint32_t format = 0;  // VkFormat
        const char* label = "";    // as the reason names it, e.g. "RGBA16F"
    };

    std::vector<PostEffectPassRange> ranges;
    std::uint32_t rootConstantBytes = 0;
    std::string glsl;
    const char* shaderName = "";
    std::vector<StorageFormat> storageFormats;
    PostEffectPassSampler sampler = PostEffectPassSampler::None;
    // False for a pass that allocates its own descriptor sets at execution: Configure then only adopts
    // the binding and never waits for recorded work.
    bool twoDescriptorSets = true;
    // Reasons in place of the standard ones where a pass words them otherwise; empty: standard.
    std::string storageFailure;
    std::string deviceFailure;
    std::string layoutFailure;
    std::string pipelineFailure;
    std::string samplerFailure;
    std::string descriptorPoolFailure;
    std::string descriptorSetsFailure;
    // Empty: a failed wait for recorded work returns false and keeps the reason.
    std::string resizeWaitFailure;
    bool compilerMessageAsReason = false;  // a failed compilation gives the compiler's own message
    bool ignoreGlobalSpirvOffsets = false;  // the program's binding numbers hold as written
};

// What a one-output compute pass writes into and with which usage.
struct PostEffectPassOutput {
    EffectResource resource = EffectResource::None;
    std::uint32_t format = 0;         // VkFormat
    std::uint32_t requiredUsage = 0;  // VkImageUsageFlags
};

// The lifecycle, binding validation, barrier protocol and dispatch every post-effect pass shares.
// `name` goes into the reasons ("NRI <name> pipeline creation failed", "<name> inputs are unavailable").
// Nothing throws out of it; recording thread only.
class PostEffectPassFrame {
public:
    PostEffectPassFrame(std::string name, std::string notInitializedReason);
    ~PostEffectPassFrame();
    PostEffectPassFrame(const PostEffectPassFrame&) = delete;
    PostEffectPassFrame& operator=(const PostEffectPassFrame&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context,
                    const PostEffectPassProgram& program);
    // False without a new reason for a binding of another resource, format or usage; the old
    // configuration then stays. An unchanged binding returns at once; a new one waits for recorded work.
    bool Configure(const NriEffectGraphTransientImageBinding& output, const PostEffectPassOutput& expected);
    void InvalidateScreenResources();
    void Shutdown();

    // Execute, in order: the pass's own checks, Commands and inputs, TransitionOutput to the
    // write state, Dispatch, TransitionOutput to the final state, Finish.
    bool Fail(std::string reason);
    bool Configured() const;
    const NriEffectGraphTransientImageBinding& Output() const;
    nri::CommandBuffer* Commands(std::uint32_t frameSlot);
    // The sampled view of an image made by other code, wrapped as a one-mip 2D texture.
    const nri::Descriptor* SampledInput(VkImage_T* image, std::uint32_t format, std::uint32_t width,
                                        std::uint32_t height);
    const nri::Descriptor* OutputStorageView();
    void BeginOutputExecution(const EffectPassBarrierPlan& plan, EffectResource resource);
    void BeginExecution(const EffectPassBarrierPlan& plan);
    // The execution begun last, for passes that record transitions of images of their own.
    EffectPassBarrierExecution& Execution();
    // The tracker is committed only once the barrier was recorded.
    bool TransitionOutput(std::uint32_t frameSlot, ResourceAccess target, const std::string& failure);
    // Writes range i of the set of parity frameSlot & 1 with views[i] (null entries are left as they
    // are), then binds and dispatches ceil(width / 8) x ceil(height / 8) groups.
    void Dispatch(nri::CommandBuffer& commands, std::uint32_t frameSlot, std::span<const nri::Descriptor* const> views,
                  const void* constants, std::uint32_t size, std::uint32_t width, std::uint32_t height);
    // The same into a set the pass allocated itself from `pool`, with `pipeline` (of Layout()) in place
    // of the program's own when it is given.
    void Dispatch(nri::CommandBuffer& commands, nri::DescriptorPool& pool, nri::DescriptorSet& set,
                  std::span<const nri::Descriptor* const> views, const void* constants, std::uint32_t size,
                  std::uint32_t width, std::uint32_t height, const nri::Pipeline* pipeline = nullptr);

    // For passes that manage descriptor sets themselves.
    const nri::CoreInterface* Core() const;
    nri::Device* NriDevice() const;
    const nri::PipelineLayout* Layout() const;
    const nri::Pipeline* Pipeline() const;
    const nri::Descriptor* Sampler() const;
    NriInteropContext* Context() const;
    // Another program on Layout(), compiled from GLSL through the context's shader compiler; null when it
    // does not compile or cannot be made. The caller destroys it.
    nri::Pipeline* CreateProgram(const std::string& glsl, const char* shaderName) const;
    bool Finish();

    const std::string& Name() const;
    bool Available() const;
    const std::string& UnavailableReason() const;
    VkImage_T* OutputImage() const;
    VkImageView_T* OutputView() const;
    std::uint32_t Width() const;
    std::uint32_t Height() const;
    bool OutputOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
