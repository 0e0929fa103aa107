/*
 * Owns the device side of the directional shadow pass: layouts, samplers, per-frame uniform arenas
 * and descriptor sets, from creation to teardown. Initialize starts with Shutdown, checks what the
 * device supports, then builds the objects; a required one that fails tears everything down and
 * leaves a reason, while contact shadows may simply be missing. All state sits in one Impl, which
 * Shutdown replaces with a fresh one, so references into it end there. ResetFrame recycles a
 * frame's transient views and set counters when a new frame id arrives.
 */
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"

#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"

namespace Fast::Tavro {

namespace {

constexpr const char* kNotInitialized = "NRI directional shadow pass is not initialized";

// Matches the string "0" alone; an unset variable, an empty one, "00" or "false" does not count.
bool ExactlyZero(const char* value) { return value != nullptr && value[0] == '0' && value[1] == '\0'; }

// Requires all the requested bits for optimal tiling; testing for a nonzero result would accept a
// format that has only some of them.
bool FormatSupports(VkPhysicalDevice physicalDevice, VkFormat format, VkFormatFeatureFlags features) {
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &properties);
    return (properties.optimalTilingFeatures & features) == features;
}

// The caster layout: set 0 with the vertex uniforms, the caster's arena slot, the three texture units with
// their samplers, the fragment uniforms and a fourth texture binding; 64 bytes of vertex root constants.
nri::PipelineLayout* CreateCasterLayout(const nri::CoreInterface& core, nri::Device* device) {
    using nri::DescriptorType;
    constexpr std::uint32_t kVertex = nri::Stage::VERTEX_SHADER;
    constexpr std::uint32_t kFragment = nri::Stage::FRAGMENT_SHADER;
    // Each row is first binding, count, type, stages and flags. The rows add up to 3 constant
    // buffers, 4 textures and 4 samplers per set, and the pool in CreateFrameDescriptors is sized
    // by these counts, so a new row needs a matching change there.
    const std::array<nri::DescriptorRangeDesc, 11> ranges = {{
        {0, 1, DescriptorType::CONSTANT_BUFFER, kVertex, nri::DescriptorRangeBit::NONE},
        {30, 1, DescriptorType::CONSTANT_BUFFER, kVertex, nri::DescriptorRangeBit::NONE},
        {1, 1, DescriptorType::TEXTURE, kFragment, nri::DescriptorRangeBit::NONE},
        {2, 1, DescriptorType::TEXTURE, kFragment, nri::DescriptorRangeBit::NONE},
        {3, 1, DescriptorType::TEXTURE, kFragment, nri::DescriptorRangeBit::NONE},
        {4, 1, DescriptorType::CONSTANT_BUFFER, kFragment, nri::DescriptorRangeBit::NONE},
        {7, 1, DescriptorType::SAMPLER, kFragment, nri::DescriptorRangeBit::NONE},
        {8, 1, DescriptorType::SAMPLER, kFragment, nri::DescriptorRangeBit::NONE},
        {9, 1, DescriptorType::SAMPLER, kFragment, nri::DescriptorRangeBit::NONE},
        {13, 1, DescriptorType::TEXTURE, kFragment, nri::DescriptorRangeBit::NONE},
        {14, 1, DescriptorType::SAMPLER, kFragment, nri::DescriptorRangeBit::NONE},
    }};
    const nri::DescriptorSetDesc set{0, ranges.data(), static_cast<std::uint32_t>(ranges.size())};
    const nri::RootConstantDesc constants{0, 64, kVertex};
    nri::PipelineLayoutDesc desc;
    desc.rootConstants = &constants;
    desc.rootConstantNum = 1;
    // The description points at locals, which stay alive until the create call below returns.
    desc.descriptorSets = &set;
    desc.descriptorSetNum = 1;
    desc.shaderStages = kVertex | kFragment;
    // Makes the binding numbers above count as written, without the device-wide offsets per
    // resource type, so they have to equal the shader's own bindings.
    desc.flags = nri::PipelineLayoutBit::IGNORE_GLOBAL_SPIRV_OFFSETS;
    nri::PipelineLayout* layout = nullptr;
    if (core.CreatePipelineLayout(device, desc, layout) != nri::Result::SUCCESS) return nullptr;
    return layout;
}

// The contact-shadow layout: set 0 with the camera depth (0), the mask's storage view (1) and the depth
// sampler (2); 48 bytes of compute root constants.
nri::PipelineLayout* CreateContactLayout(const nri::CoreInterface& core, nri::Device* device) {
    using nri::DescriptorType;
    constexpr std::uint32_t kCompute = nri::Stage::COMPUTE_SHADER;
    // One descriptor of each kind; CreateContactDescriptors reserves exactly that for its single
    // set.
    const std::array<nri::DescriptorRangeDesc, 3> ranges = {{
        {0, 1, DescriptorType::TEXTURE, kCompute, nri::DescriptorRangeBit::NONE},
        {1, 1, DescriptorType::STORAGE_TEXTURE, kCompute, nri::DescriptorRangeBit::NONE},
        {2, 1, DescriptorType::SAMPLER, kCompute, nri::DescriptorRangeBit::NONE},
    }};
    const nri::DescriptorSetDesc set{0, ranges.data(), static_cast<std::uint32_t>(ranges.size())};
    const nri::RootConstantDesc constants{0, 48, kCompute};
    nri::PipelineLayoutDesc desc;
    desc.rootConstants = &constants;
    desc.rootConstantNum = 1;
    desc.descriptorSets = &set;
    desc.descriptorSetNum = 1;
    desc.shaderStages = kCompute;
    desc.flags = nri::PipelineLayoutBit::IGNORE_GLOBAL_SPIRV_OFFSETS;
    nri::PipelineLayout* layout = nullptr;
    if (core.CreatePipelineLayout(device, desc, layout) != nri::Result::SUCCESS) return nullptr;
    return layout;
}

// One contact set per frame; failures leave the frame without contact shadows.
void CreateContactDescriptors(const nri::CoreInterface& core, nri::Device* device, nri::PipelineLayout& layout,
                              FrameDescriptors& frame) {
    nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = 1;
    poolDesc.samplerMaxNum = 1;
    poolDesc.textureMaxNum = 1;
    poolDesc.storageTextureMaxNum = 1;
    if (core.CreateDescriptorPool(device, poolDesc, frame.contactPool) != nri::Result::SUCCESS ||
        frame.contactPool == nullptr) {
        frame.contactPool = nullptr;
        return;
    }
    // Sized before the call because the allocation writes its result into this array.
    frame.contactSets.assign(1, nullptr);
    if (core.AllocateDescriptorSets(*frame.contactPool, layout, 0, frame.contactSets.data(), 1, 0) !=
            nri::Result::SUCCESS ||
        frame.contactSets[0] == nullptr) {
        // A pool without its set is of no use, so both are dropped together: the frame has either
        // a pool and a set or neither.
        core.DestroyDescriptorPool(frame.contactPool);
        frame.contactPool = nullptr;
        frame.contactSets.clear();
    }
}

// Comparison stays off through the zeroed struct, so a shader reads plain depth values. Nearest
// filtering avoids blending neighbouring depths, and asks for no linear filtering support, which
// Initialize does not check for the depth format.
VkSampler CreateReceiverSampler(VkDevice device) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_NEAREST;
    info.minFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.minLod = 0.0f;
    info.maxLod = 0.0f;
    VkSampler sampler = VK_NULL_HANDLE;
    if (vkCreateSampler(device, &info, nullptr, &sampler) != VK_SUCCESS) return VK_NULL_HANDLE;
    return sampler;
}

// Empty on success, else the failure's message.
const char* CreateFrameDescriptors(const nri::CoreInterface& core, nri::Device* device, nri::PipelineLayout& layout,
                                   std::uint64_t alignment, FrameDescriptors& frame) {
    // Guards the division below against a zero alignment.
    if (alignment == 0) alignment = 1;
    // Rounds the slot size up to a multiple of the alignment, since each view's offset must be
    // aligned. For example, 300 bytes at an alignment of 256 become (300 + 255) / 256 = 2 units, a
    // stride of 512.
    frame.stride = (kShadowArenaSlotBytes + alignment - 1) / alignment * alignment;
    nri::BufferDesc bufferDesc;
    // One slot per descriptor set, all in one buffer.
    bufferDesc.size = frame.stride * kShadowFrameSets;
    bufferDesc.usage = nri::BufferUsage::CONSTANT_BUFFER;
    if (core.CreateCommittedBuffer(device, nri::MemoryLocation::HOST_UPLOAD, 0.0f, bufferDesc, frame.arena) !=
            nri::Result::SUCCESS ||
        frame.arena == nullptr) {
        frame.arena = nullptr;
        return "NRI directional shadow uniform arena creation failed";
    }
    // Stays mapped for the arena's whole life; Shutdown unmaps it. On this and later failures the
    // function returns without cleaning up, because its caller's failure path runs Shutdown, which
    // frees whatever was made.
    frame.mapped = static_cast<std::uint8_t*>(core.MapBuffer(*frame.arena, 0, bufferDesc.size));
    if (frame.mapped == nullptr) return "NRI directional shadow uniform arena mapping failed";
    // Filled with nulls first, so that after a failure halfway Shutdown can tell the views that
    // exist from those that don't.
    frame.views.assign(kShadowFrameSets, nullptr);
    for (std::uint32_t i = 0; i < kShadowFrameSets; ++i) {
        nri::BufferViewDesc view;
        view.buffer = frame.arena;
        view.viewType = nri::BufferViewType::CONSTANT;
        view.offset = i * frame.stride;
        // The view covers the slot's own bytes, not the padding that the stride adds.
        view.size = kShadowArenaSlotBytes;
        if (core.CreateBufferView(view, frame.views[i]) != nri::Result::SUCCESS || frame.views[i] == nullptr) {
            frame.views[i] = nullptr;
            return "NRI directional shadow uniform view creation failed";
        }
    }
    nri::DescriptorPoolDesc poolDesc;
    // Room for every set to be allocated at once; the factors are the per-set counts of the caster
    // layout.
    poolDesc.descriptorSetMaxNum = kShadowFrameSets;
    poolDesc.samplerMaxNum = 4 * kShadowFrameSets;
    poolDesc.constantBufferMaxNum = 3 * kShadowFrameSets;
    poolDesc.textureMaxNum = 4 * kShadowFrameSets;
    if (core.CreateDescriptorPool(device, poolDesc, frame.pool) != nri::Result::SUCCESS || frame.pool == nullptr) {
        frame.pool = nullptr;
        return "NRI directional shadow caster descriptors failed";
    }
    frame.sets.assign(kShadowFrameSets, nullptr);
    if (core.AllocateDescriptorSets(*frame.pool, layout, 0, frame.sets.data(), kShadowFrameSets, 0) !=
        nri::Result::SUCCESS) {
        frame.sets.clear();
        return "NRI directional shadow caster descriptors failed";
    }
    return "";
}

}  // namespace

// One round of 64-bit FNV-1a over the value's eight bytes, lowest first. Taking bytes by shifting
// makes the result independent of the machine's byte order. Pass the result as the next seed to
// chain values; their order then matters.
std::uint64_t HashValue(std::uint64_t seed, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) seed = (seed ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    return seed;
}

NriDirectionalShadowPass::NriDirectionalShadowPass() : impl_(std::make_unique<Impl>()) {}

NriDirectionalShadowPass::~NriDirectionalShadowPass() {
    Impl& impl = *impl_;
    if (impl.casterTrace) {
        // The trace has to be flushed before Shutdown, which replaces the Impl that holds it.
        impl.traceLines.clear();
        impl.casterTrace->Flush(impl.traceLines);
        for (const std::string& line : impl.traceLines) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fputc('\n', stderr);
        }
        std::fflush(stderr);
    }
    Shutdown();
}

bool NriDirectionalShadowPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                          NriInteropContext& context) {
    // Releases what an earlier Initialize made. The reference is taken only afterwards, since
    // Shutdown replaces the object it would refer to.
    Shutdown();
    Impl& impl = *impl_;
    impl.physicalDevice = physicalDevice;
    impl.device = device;
    impl.interop = &context;
    // The refusals from here to the dynamic rendering test return directly, as nothing has been
    // created yet that would need tearing down.
    if (ExactlyZero(std::getenv("TAVRO_GRAPHICS_NRI_DIRECTIONAL_SHADOWS"))) {
        impl.unavailableReason = "NRI directional shadows disabled by environment";
        return false;
    }
    if (!context.Available()) {
        impl.unavailableReason = context.UnavailableReason();
        return false;
    }
    if (!context.DynamicRenderingAvailable()) {
        impl.unavailableReason = "NRI directional shadows require dynamic rendering";
        return false;
    }

    // The message is stored after Shutdown, which sets a reason of its own. It goes through
    // `impl_` because `impl` dangles once Shutdown has replaced the object, so every caller must
    // return at once and not touch `impl` or `core` again.
    const auto fail = [this](const char* message) {
        Shutdown();
        impl_->unavailableReason = message;
        return false;
    };
    if (!FormatSupports(physicalDevice, VK_FORMAT_D32_SFLOAT,
                        VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
        return fail("D32 sampled depth attachments are unavailable");
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    // EnsureTarget compares this limit with three times the resolution to decide on keyframing.
    impl.maxImageDimension2D = properties.limits.maxImageDimension2D;

    nri::Device* nriDevice = NriInteropAccess::Device(context);
    impl.core = NriInteropAccess::Core(context);
    if (nriDevice == nullptr || impl.core == nullptr) return fail("NRI directional shadow device is unavailable");
    const nri::CoreInterface& core = *impl.core;
    impl.casterLayout = CreateCasterLayout(core, nriDevice);
    if (impl.casterLayout == nullptr) return fail("NRI directional shadow layout creation failed");
    // Made with Vulkan directly rather than through NRI, so Shutdown destroys it with the Vulkan
    // call, outside the block that needs the core interface.
    impl.receiverSampler = CreateReceiverSampler(device);
    if (impl.receiverSampler == nullptr) return fail("directional shadow receiver sampler creation failed");
    // Contact shadows are optional: without their format, layout or sampler they are absent.
    if (FormatSupports(physicalDevice, VK_FORMAT_R8_UNORM,
                       VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT |
                           VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT)) {
        impl.contactLayout = CreateContactLayout(core, nriDevice);
    }
    if (impl.contactLayout != nullptr) {
        nri::SamplerDesc sampler;
        // Lookups beyond the depth image's edge return the border value instead of repeating the
        // edge's depth.
        sampler.addressU = sampler.addressV = sampler.addressW = nri::AddressMode::CLAMP_TO_BORDER;
        if (core.CreateSampler(nriDevice, sampler, impl.contactSampler) != nri::Result::SUCCESS) {
            impl.contactSampler = nullptr;
        }
    }
    for (FrameDescriptors& frame : impl.frames) {
        // An empty message means success, hence the test of its first character. Each frame gets
        // its own arena and sets, so writing one frame's uniforms leaves another's alone.
        const char* message = CreateFrameDescriptors(core, nriDevice, *impl.casterLayout,
                                                     properties.limits.minUniformBufferOffsetAlignment, frame);
        if (message[0] != '\0') return fail(message);
        if (impl.contactLayout != nullptr && impl.contactSampler != nullptr) {
            CreateContactDescriptors(core, nriDevice, *impl.contactLayout, frame);
        }
    }
    // Unlike the contact objects, the one-texel texture and its sampler are required: if either is
    // missing, initialization fails.
    NriOwnedTexture2DDesc placeholder;
    placeholder.width = placeholder.height = 1;
    placeholder.format = VK_FORMAT_R8G8B8A8_UNORM;
    placeholder.usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    if (context.CreateOwnedTexture2D(placeholder, impl.placeholderTexture)) {
        impl.placeholderView = NriInteropAccess::TextureView(context, impl.placeholderTexture.image, false);
    }
    if (core.CreateSampler(nriDevice, nri::SamplerDesc{}, impl.placeholderSampler) != nri::Result::SUCCESS) {
        impl.placeholderSampler = nullptr;
    }
    if (impl.placeholderView == nullptr || impl.placeholderSampler == nullptr) {
        return fail("NRI directional shadow caster descriptors failed");
    }
    // Cleared only once every required object exists.
    impl.unavailableReason.clear();
    return true;
}

// Also runs on a pass that was never initialized or was already shut down: the handles are null,
// so each step is skipped and only the Impl is replaced.
void NriDirectionalShadowPass::Shutdown() {
    Impl& impl = *impl_;
    // Frames may still be in flight; nothing below may outlive their use.
    if (impl.device != nullptr && impl.interop != nullptr &&
        (impl.core != nullptr || !impl.histories.empty() || !impl.retired.empty())) {
        impl.interop->WaitForDeviceIdle();
    }
    // Must come while the interop pointer is still set, as the images are destroyed through it.
    impl.DestroyOwnedTextures();
    if (impl.interop != nullptr && impl.placeholderTexture.image != nullptr) {
        impl.interop->DestroyOwnedTexture(impl.placeholderTexture.image);
    }
    if (impl.core != nullptr) {
        const nri::CoreInterface& core = *impl.core;
        for (FrameDescriptors& frame : impl.frames) {
            // Views go before the arena they may refer to, and the arena is unmapped before it is
            // destroyed. The descriptor sets need no call of their own, because destroying a pool
            // frees them.
            for (nri::Descriptor* view : frame.transient) core.DestroyDescriptor(view);
            if (frame.arena != nullptr && frame.mapped != nullptr) core.UnmapBuffer(*frame.arena);
            for (nri::Descriptor* view : frame.views) {
                if (view != nullptr) core.DestroyDescriptor(view);
            }
            if (frame.arena != nullptr) core.DestroyBuffer(frame.arena);
            if (frame.pool != nullptr) core.DestroyDescriptorPool(frame.pool);
            if (frame.contactPool != nullptr) core.DestroyDescriptorPool(frame.contactPool);
        }
        impl.DestroyPipelines();
        if (impl.placeholderSampler != nullptr) core.DestroyDescriptor(impl.placeholderSampler);
        if (impl.casterLayout != nullptr) core.DestroyPipelineLayout(impl.casterLayout);
        for (nri::Pipeline* pipeline : impl.contactPipelines) {
            if (pipeline != nullptr) core.DestroyPipeline(pipeline);
        }
        if (impl.contactSampler != nullptr) core.DestroyDescriptor(impl.contactSampler);
        if (impl.contactLayout != nullptr) core.DestroyPipelineLayout(impl.contactLayout);
    }
    if (impl.device != nullptr && impl.receiverSampler != nullptr) {
        vkDestroySampler(impl.device, impl.receiverSampler, nullptr);
    }
    // A fresh Impl clears all handles, counters and telemetry in one step, so no member can be
    // forgotten.
    impl_ = std::make_unique<Impl>();
    impl_->unavailableReason = kNotInitialized;
}

bool NriDirectionalShadowPass::Available() const { return impl_->Available(); }
// Refers into the current Impl, like the telemetry getters below that return references; copy the
// value if it is needed after Initialize or Shutdown.
const std::string& NriDirectionalShadowPass::UnavailableReason() const { return impl_->unavailableReason; }

void NriDirectionalShadowPass::InvalidateScreenResources() {
    // A device-wide wait, not the recorded-work boundary, which would submit the frame recorded so far.
    if (impl_->device != nullptr && impl_->interop != nullptr) impl_->interop->WaitForDeviceIdle();
    // Drops all histories, point atlases and retired images, but keeps layouts, samplers, arenas
    // and the placeholder, so the pass needs no new Initialize. EnsureTarget builds a target again
    // when it is next asked for.
    impl_->DestroyOwnedTextures();
}

bool NriDirectionalShadowPass::LastExecutionUsedNativeLight() const { return impl_->lastUsedNativeLight; }
std::uint32_t NriDirectionalShadowPass::LastCasterCount() const { return impl_->lastCasterCount; }
std::uint32_t NriDirectionalShadowPass::LastAlphaCasterCount() const { return impl_->lastAlphaCasterCount; }
const DirectionalShadowLightTelemetry& NriDirectionalShadowPass::LastLightTelemetry() const { return impl_->lastLight; }
const DirectionalShadowKeyframeTelemetry& NriDirectionalShadowPass::LastKeyframeTelemetry() const {
    return impl_->lastKeyframe;
}
std::uint8_t NriDirectionalShadowPass::LastExecutionStage() const { return impl_->lastStage; }
const NriPointShadowTelemetry& NriDirectionalShadowPass::LastPointTelemetry() const {
    return impl_->lastPointTelemetry;
}
const EffectPassBarrierExecution& NriDirectionalShadowPass::LastShadowMapBarrierExecution() const {
    return impl_->lastBarrierExecution;
}

// The first call with a new frame id empties the slot, and later calls with the same id do
// nothing. A slot last used by frame 10 keeps its counters for every further call in frame 10, so
// those calls go on to unused sets; frame 12 starts again at set 0. The GPU must have finished the
// slot's previous frame, because its views are destroyed here.
void NriDirectionalShadowPass::Impl::ResetFrame(FrameDescriptors& frame, std::uint64_t frameId) {
    if (frame.frameId == frameId) return;
    if (core != nullptr) {
        for (nri::Descriptor* view : frame.transient) core->DestroyDescriptor(view);
    }
    frame.transient.clear();
    frame.frameId = frameId;
    frame.nextSet = 0;
    frame.nextContactSet = 0;
}

}  // namespace Fast::Tavro
