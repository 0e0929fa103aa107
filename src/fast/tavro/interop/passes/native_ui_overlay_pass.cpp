/*
 * Records one compute dispatch that reads two display-sized images and one output-sized image and
 * writes an RGBA16F texture held by the pass. Initialize builds the layout, pipeline, sampler,
 * pool and descriptor sets once; Execute remakes the texture when the output size changes, picks a
 * set not yet used under the current frame serial, then records a write barrier, the dispatch and
 * a read barrier. All state sits in one Impl that Shutdown replaces whole, so Initialize has to
 * succeed again before Execute does any work.
 */
#include "fast/tavro/interop/passes/native_ui_overlay_pass.h"

#include <vulkan/vulkan.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "fast/nri/nri.h"
#include "fast/tavro/effects/post/native_ui_overlay.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/image_state_key.h"
#include "fast/tavro/interop/passes/nri_compute_pass_pipeline.h"
#include "fast/tavro/interop/passes/sampled_storage_format.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {

namespace {

constexpr const char* kOverlayNotInitialized = "native UI overlay is not initialized";
constexpr std::uint32_t kOverlayRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr std::uint32_t kSetsPerParity = 4;
// Two groups of four, one for even and one for odd frame slots: the third execution under one
// serial in an odd slot takes set 4 * 1 + 2 = 6.
constexpr std::uint32_t kOverlaySetCount = 2 * kSetsPerParity;
// Index of the sampler's entry in the range table that Build declares; it must follow that table
// if ranges are added or moved.
constexpr std::uint32_t kOverlaySamplerRange = 4;

}  // namespace

// Everything the pass holds. The device, core interface and context are borrowed; the layout,
// pipeline, sampler, pool and output texture are released by Shutdown, so a handle must be null
// unless its creation succeeded.
struct NativeUiOverlayPass::Impl {
    VkDevice_T* vkDevice = nullptr;
    NriInteropContext* context = nullptr;
    const nri::CoreInterface* core = nullptr;
    nri::Device* device = nullptr;
    nri::PipelineLayout* layout = nullptr;
    nri::Pipeline* pipeline = nullptr;
    nri::Descriptor* sampler = nullptr;
    nri::DescriptorPool* pool = nullptr;
    std::array<nri::DescriptorSet*, kOverlaySetCount> sets{};
    // Per slot parity, the frame serial last seen and how many sets that serial has used. Starting
    // at zero is harmless for a first serial of 0, since the count is zero as well.
    std::array<std::uint64_t, 2> serials{};
    std::array<std::uint32_t, 2> used{};
    NriOwnedTexture2D output;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool available = false;
    // Holds the last committed access state of the output texture, from which the next barrier is
    // planned.
    ResourceStateTracker tracker;
    EffectPassBarrierExecution lastExecution;
    std::uint32_t lastSet = 0;
    std::string reason = kOverlayNotInitialized;

    // Creates the objects that do not depend on the screen size and throws at the first failure.
    // Objects made before the throw stay in their members, and a failing step nulls its own
    // handle, so Shutdown can release exactly what exists.
    void Build(VkPhysicalDevice_T* physicalDevice) {
        if (!SampledStorageFormat(physicalDevice, kOverlayRgba16f)) {
            throw std::runtime_error("native UI overlay requires sampled/storage RGBA16F");
        }
        device = NriInteropAccess::Device(*context);
        core = NriInteropAccess::Core(*context);
        if (device == nullptr || core == nullptr) {
            // Shutdown takes a non-null core as leave to destroy objects, so it is cleared when
            // the device is missing.
            core = nullptr;
            throw std::runtime_error("native UI overlay NRI device unavailable");
        }
        // A range's position here is the index used for descriptor updates: 0 to 2 are the sampled
        // inputs, 3 the storage output, 4 the sampler. Execute's view array has to keep the same
        // order.
        const nri::DescriptorRangeDesc ranges[] = {
            {0, 1, nri::DescriptorType::TEXTURE, nri::Stage::COMPUTE_SHADER},
            {1, 1, nri::DescriptorType::TEXTURE, nri::Stage::COMPUTE_SHADER},
            {2, 1, nri::DescriptorType::TEXTURE, nri::Stage::COMPUTE_SHADER},
            {3, 1, nri::DescriptorType::STORAGE_TEXTURE, nri::Stage::COMPUTE_SHADER},
            {4, 1, nri::DescriptorType::SAMPLER, nri::Stage::COMPUTE_SHADER},
        };
        if (!CreateNriComputePassLayout(*core, device, ranges, 5, sizeof(OverlayState), layout)) {
            throw std::runtime_error("native UI overlay pipeline layout failed");
        }
        if (!CreateNriComputePassPipeline(*context, *core, device, layout, BuildNativeUiOverlayShader(),
                                          "tavro_native_ui_overlay.comp", pipeline)) {
            throw std::runtime_error("native UI overlay pipeline failed");
        }
        nri::SamplerDesc samplerDesc;
        samplerDesc.minification = samplerDesc.magnification = samplerDesc.mip = nri::Filter::NEAREST;
        samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = nri::AddressMode::CLAMP_TO_EDGE;
        if (core->CreateSampler(device, samplerDesc, sampler) != nri::Result::SUCCESS) {
            sampler = nullptr;
            throw std::runtime_error("native UI overlay sampler failed");
        }
        nri::DescriptorPoolDesc poolDesc;
        poolDesc.descriptorSetMaxNum = kOverlaySetCount;
        poolDesc.samplerMaxNum = kOverlaySetCount;
        // Three sampled inputs per set, so 8 sets need 24 texture descriptors.
        poolDesc.textureMaxNum = kOverlaySetCount * 3;
        poolDesc.storageTextureMaxNum = kOverlaySetCount;
        if (core->CreateDescriptorPool(device, poolDesc, pool) != nri::Result::SUCCESS) {
            pool = nullptr;
            throw std::runtime_error("native UI overlay descriptors failed");
        }
        if (core->AllocateDescriptorSets(*pool, *layout, 0, sets.data(), kOverlaySetCount, 0) != nri::Result::SUCCESS) {
            sets = {};
            throw std::runtime_error("native UI overlay descriptors failed");
        }
        const nri::Descriptor* samplers[] = {sampler};
        const nri::DescriptorRangeUpdateDesc update{samplers, 1, 0};
        // The sampler is the same for every execution, so it is written into all sets once here
        // and Execute updates only ranges 0 to 3.
        for (nri::DescriptorSet* set : sets) core->UpdateDescriptorRanges(*set, kOverlaySamplerRange, 1, &update);
    }

    // Releases the output and forgets its size and tracked state, so a new texture does not
    // inherit the old one's access state. No wait happens here; Execute completes recorded work
    // before it gets here on a resize.
    void DropOutput() {
        if (context != nullptr && output.image != nullptr) context->DestroyOwnedTexture(output.image);
        output = {};
        width = 0;
        height = 0;
        tracker.Clear();
        lastExecution = {};
    }

    // Returns false so that a caller can store the reason and leave in one statement.
    bool Refuse(const char* why) {
        reason = why;
        return false;
    }

    // Commits only a recorded barrier.
    bool Transition(std::uint32_t frameSlot, ResourceAccess target) {
        // Planning comes before the barrier and committing after it, so when recording fails the
        // tracker still describes the state the image is really in.
        const ResourceTransition transition = tracker.PlanTransition(ImageStateKey(output.image), {target, 0});
        if (!NriInteropAccess::CmdTextureBarrier(*context, frameSlot, output.image, transition, 0, 0)) return false;
        tracker.Commit(transition);
        lastExecution.RecordPrivateTransition(transition);
        return true;
    }
};

NativeUiOverlayPass::NativeUiOverlayPass() : impl_(std::make_unique<Impl>()) {}

NativeUiOverlayPass::~NativeUiOverlayPass() { Shutdown(); }

// Returns false with a reason when the context is unavailable or a build step throws; no exception
// derived from std::exception leaves this method.
bool NativeUiOverlayPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                     NriInteropContext& context) {
    Shutdown();
    // Taken after Shutdown on purpose: Shutdown replaces the Impl, and a reference bound earlier
    // would dangle.
    Impl& s = *impl_;
    s.vkDevice = device;
    s.context = &context;
    if (!context.Available()) {
        s.reason = context.UnavailableReason();
        return false;
    }
    try {
        s.Build(physicalDevice);
    } catch (const std::exception& failure) {
        // What was made stays until Shutdown.
        s.reason = failure.what();
        return false;
    }
    s.available = true;
    s.reason.clear();
    return true;
}

// Checks and fetches everything that can be refused before the first barrier, so those refusals
// leave the command buffer without commands from this call. The output size comes from the inputs,
// not from an earlier configure step.
bool NativeUiOverlayPass::Execute(std::uint32_t frameSlot, std::uint64_t frameSerial, const Inputs& in) {
    Impl& s = *impl_;
    // Cleared ahead of every check, so a refused call does not report the barriers of the call
    // before it.
    s.lastExecution = {};
    // Leaves the reason alone, which keeps the explanation given by Initialize.
    if (!s.available) return false;
    if (in.displayUi == nullptr || in.displayScene == nullptr || in.upscaled == nullptr) {
        return s.Refuse("native UI overlay inputs are missing");
    }
    if (in.displayWidth == 0 || in.displayHeight == 0 || in.outputWidth == 0 || in.outputHeight == 0) {
        return s.Refuse("native UI overlay extent is empty");
    }
    NriInteropContext& context = *s.context;
    if (s.output.image == nullptr || in.outputWidth != s.width || in.outputHeight != s.height) {
        // Recorded work may still read or write the old output.
        if (s.output.image != nullptr && !context.CompleteRecordedWork()) {
            return s.Refuse("native UI overlay resize wait failed");
        }
        // Also resets the stored size and the tracker. The size is set again only after the
        // allocation succeeds, so after a failure the image is null and the next call tries again.
        InvalidateScreenResources();
        if (!context.CreateOwnedTexture2D(in.outputWidth, in.outputHeight, kOverlayRgba16f, s.output, 1, true)) {
            s.output = {};
            return s.Refuse("native UI overlay allocation failed");
        }
        s.width = in.outputWidth;
        s.height = in.outputHeight;
    }

    // Describes a foreign image to the context as a sampled 2D texture, which has to happen before
    // its view is asked for below.
    const auto wrap = [&](VkImage_T* image, std::uint32_t format, std::uint32_t w, std::uint32_t h) {
        return context.WrapTexture(image, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, w, h, 1, 1, 1);
    };
    if (!wrap(in.displayUi, in.displayUiFormat, in.displayWidth, in.displayHeight) ||
        !wrap(in.displayScene, in.displaySceneFormat, in.displayWidth, in.displayHeight) ||
        !wrap(in.upscaled, in.upscaledFormat, in.outputWidth, in.outputHeight)) {
        return s.Refuse("native UI overlay input wrapping failed");
    }
    // Element i goes into descriptor range i. The last argument picks the storage view, needed
    // only for the output that the shader writes.
    const std::array<const nri::Descriptor*, 4> views = {
        NriInteropAccess::TextureView(context, in.displayUi, false),
        NriInteropAccess::TextureView(context, in.displayScene, false),
        NriInteropAccess::TextureView(context, in.upscaled, false),
        NriInteropAccess::TextureView(context, s.output.image, true)};
    for (const nri::Descriptor* view : views) {
        if (view == nullptr) return s.Refuse("native UI overlay views are unavailable");
    }
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commands == nullptr) return s.Refuse("native UI overlay NRI command buffer is unavailable");

    // Slots 0 and 1 get separate groups of sets, so writing descriptors for one does not touch
    // sets bound in the other.
    const std::uint32_t parity = frameSlot & 1u;
    std::uint32_t n = 0;
    // A new serial starts again at the group's first set; a repeated serial goes on counting.
    // Three calls under serial 7 in slot 0 take sets 0, 1 and 2, and serial 8 in that slot starts
    // at 0 again.
    if (frameSerial != s.serials[parity]) {
        s.serials[parity] = frameSerial;
        s.used[parity] = 0;
    } else {
        n = s.used[parity];
    }
    // A fifth call under one serial is refused here, because reusing a set would rewrite
    // descriptors that an earlier dispatch of this frame still needs.
    if (n >= kSetsPerParity) return s.Refuse("native UI overlay ran out of descriptor sets for this frame");
    const std::uint32_t index = kSetsPerParity * parity + n;
    nri::DescriptorSet& set = *s.sets[index];

    if (!s.Transition(frameSlot, ResourceAccess::ComputeStorage)) {
        return s.Refuse("native UI overlay write transition failed");
    }
    // The set counts as used once this recording may bind it.
    s.used[parity] = n + 1;
    for (std::uint32_t range = 0; range < views.size(); ++range) {
        const nri::DescriptorRangeUpdateDesc update{&views[range], 1, 0};
        s.core->UpdateDescriptorRanges(set, range, 1, &update);
    }
    OverlayState push;
    push.extent[0] = s.width;
    push.extent[1] = s.height;
    push.display_extent[0] = in.displayWidth;
    push.display_extent[1] = in.displayHeight;
    push.linear_output = in.linearOutput ? 1u : 0u;
    s.core->CmdSetDescriptorPool(*commands, *s.pool);
    s.core->CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *s.layout);
    s.core->CmdSetPipeline(*commands, *s.pipeline);
    s.core->CmdSetDescriptorSet(*commands, 0, set, nri::BindPoint::COMPUTE);
    s.core->CmdSetComputeRootConstants(*commands, 0, &push, sizeof(push));
    // Group counts are rounded up so that partial groups at the right and bottom edges are
    // covered: 1920 x 1080 gives 240 x 135 groups, and a width of 1921 gives 241.
    s.core->CmdDispatch(*commands, {(s.width + 7) / 8, (s.height + 7) / 8, 1});
    // Leaves the output ready for sampling by whoever reads it next, and gives the next execution
    // a known state to start from.
    if (!s.Transition(frameSlot, ResourceAccess::ShaderRead)) {
        return s.Refuse("native UI overlay read transition failed");
    }
    // Set only at the end, so after a refusal it still names the set of the last success.
    s.lastSet = index;
    s.reason.clear();
    return true;
}

// Keeps the pipeline, sampler and descriptor sets; the next Execute finds no image and allocates
// one.
void NativeUiOverlayPass::InvalidateScreenResources() { impl_->DropOutput(); }

// May run on a pass that was not initialized or only half built, since each handle is checked. The
// output goes first because releasing it needs the context pointer, which is lost with the old
// Impl.
void NativeUiOverlayPass::Shutdown() {
    Impl& s = *impl_;
    s.DropOutput();
    if (s.core != nullptr) {
        // The sets are not released one by one; they come from this pool and go with it.
        if (s.pool != nullptr) s.core->DestroyDescriptorPool(s.pool);
        if (s.sampler != nullptr) s.core->DestroyDescriptor(s.sampler);
        if (s.pipeline != nullptr) s.core->DestroyPipeline(s.pipeline);
        if (s.layout != nullptr) s.core->DestroyPipelineLayout(s.layout);
    }
    // A fresh Impl resets the serials, set counts and reason together and leaves the pass
    // unavailable.
    impl_ = std::make_unique<Impl>();
}

bool NativeUiOverlayPass::Available() const { return impl_->available; }
const std::string& NativeUiOverlayPass::UnavailableReason() const { return impl_->reason; }
VkImage_T* NativeUiOverlayPass::OutputImage() const { return impl_->output.image; }
VkImageView_T* NativeUiOverlayPass::OutputView() const { return impl_->output.sampledView; }
std::uint32_t NativeUiOverlayPass::OutputWidth() const { return impl_->width; }
std::uint32_t NativeUiOverlayPass::OutputHeight() const { return impl_->height; }
const EffectPassBarrierExecution& NativeUiOverlayPass::LastBarrierExecution() const { return impl_->lastExecution; }
std::uint32_t NativeUiOverlayPass::LastSetIndex() const { return impl_->lastSet; }

}  // namespace Fast::Tavro
