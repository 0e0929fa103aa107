#include "fast/tavro/interop/passes/upscaler_guide_pass.h"

#include <vulkan/vulkan.h>

#include "fast/nri/nri.h"
#include "fast/tavro/effects/post/upscaler_guides.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/sampled_storage_format.h"

namespace Fast::Tavro {

namespace {

constexpr std::array<std::uint32_t, 3> kOutputFormats = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT,
                                                         VK_FORMAT_R16_SFLOAT};
constexpr std::uint32_t kGuideSamplerRange = 6;

// The program's block and the layout's 32 bytes of root constants.
struct GuidePush {
    GuideState state;
    std::uint32_t padding[2] = {0, 0};
};
static_assert(sizeof(GuidePush) == 32);

struct Failure {
    const char* reason;
};

}  // namespace

UpscalerGuidePass::UpscalerGuidePass() : frame_("upscaler guide", "upscaler guide resampling is not initialized") {}

UpscalerGuidePass::~UpscalerGuidePass() { Shutdown(); }

bool UpscalerGuidePass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                   NriInteropContext& context) {
    Shutdown();
    if (context.Available()) {
        for (std::uint32_t format : kOutputFormats) {
            if (!SampledStorageFormat(physicalDevice, format)) {
                return frame_.Fail("upscaler guides require sampled/storage R32F, RGBA16F and R16F");
            }
        }
    }
    PostEffectPassProgram program;
    program.ranges = {PostEffectPassRange::SampledTexture, PostEffectPassRange::SampledTexture,
                      PostEffectPassRange::SampledTexture, PostEffectPassRange::StorageTexture,
                      PostEffectPassRange::StorageTexture, PostEffectPassRange::StorageTexture,
                      PostEffectPassRange::Sampler};
    program.rootConstantBytes = sizeof(GuidePush);
    program.glsl = BuildUpscalerGuideResampleShader();
    program.shaderName = "tavro_upscaler_guides.comp";
    program.sampler = PostEffectPassSampler::Point;
    program.twoDescriptorSets = false;
    program.deviceFailure = "upscaler guide NRI device unavailable";
    program.layoutFailure = "upscaler guide pipeline layout failed";
    program.pipelineFailure = "upscaler guide pipeline failed";
    program.samplerFailure = "upscaler guide sampler failed";
    available_ = frame_.Initialize(physicalDevice, device, context, program);
    return available_;
}

bool UpscalerGuidePass::Rebuild(const Guides& guides, std::uint32_t width, std::uint32_t height) {
    NriInteropContext& context = *frame_.Context();
    if (width_ != 0 && !context.CompleteRecordedWork()) return false;
    InvalidateScreenResources();
    try {
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            if (!context.CreateOwnedTexture2D(width, height, kOutputFormats[i], outputs_[i], 1, true)) {
                throw Failure{"upscaler guide allocation failed"};
            }
        }
        const std::array<std::pair<VkImage_T*, std::uint32_t>, 3> inputs = {
            {{guides.depth, guides.depthFormat}, {guides.motion, guides.motionFormat},
             {guides.reactive, guides.reactiveFormat}}};
        std::array<const nri::Descriptor*, 7> views{};
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (!context.WrapTexture(inputs[i].first, inputs[i].second, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT,
                                     guides.sourceWidth, guides.sourceHeight, 1, 1, 1)) {
                throw Failure{"upscaler guide input wrapping failed"};
            }
            views[i] = NriInteropAccess::TextureView(context, inputs[i].first, false);
            if (views[i] == nullptr) throw Failure{"upscaler guide input view unavailable"};
        }
        for (std::size_t i = 0; i < outputs_.size(); ++i) {
            views[3 + i] = NriInteropAccess::TextureView(context, outputs_[i].image, true);
            if (views[3 + i] == nullptr) throw Failure{"upscaler guide output view unavailable"};
        }
        views[kGuideSamplerRange] = frame_.Sampler();
        const nri::CoreInterface* core = frame_.Core();
        nri::DescriptorPoolDesc poolDesc;
        poolDesc.descriptorSetMaxNum = 1;
        poolDesc.samplerMaxNum = 1;
        poolDesc.textureMaxNum = 3;
        poolDesc.storageTextureMaxNum = 3;
        if (core->CreateDescriptorPool(frame_.NriDevice(), poolDesc, pool_) != nri::Result::SUCCESS) {
            pool_ = nullptr;
            throw Failure{"upscaler guide descriptor allocation failed"};
        }
        if (core->AllocateDescriptorSets(*pool_, *frame_.Layout(), 0, &set_, 1, 0) != nri::Result::SUCCESS) {
            set_ = nullptr;
            throw Failure{"upscaler guide descriptor allocation failed"};
        }
        for (std::uint32_t i = 0; i < views.size(); ++i) {
            const nri::DescriptorRangeUpdateDesc update{&views[i], 1, 0};
            core->UpdateDescriptorRanges(*set_, i, 1, &update);
        }
    } catch (const Failure& failure) {
        InvalidateScreenResources();
        return frame_.Fail(failure.reason);
    }
    guides_ = guides;
    width_ = width;
    height_ = height;
    ++rebuilds_;
    return true;
}

bool UpscalerGuidePass::Transition(std::uint32_t frameSlot, ResourceAccess target) {
    NriInteropContext& context = *frame_.Context();
    for (const NriOwnedTexture2D& output : outputs_) {
        const ResourceTransition transition =
            tracker_.PlanTransition(reinterpret_cast<std::uint64_t>(output.image), {target, 0});
        if (!NriInteropAccess::CmdTextureBarrier(context, frameSlot, output.image, transition, 0, 0)) return false;
        tracker_.Commit(transition);
        frame_.Execution().RecordPrivateTransition(transition);
    }
    return true;
}

bool UpscalerGuidePass::Execute(std::uint32_t frameSlot, const Guides& guides, std::uint32_t width,
                                std::uint32_t height, const std::array<float, 2>& motionCorrection) {
    if (frame_.Context() != nullptr) frame_.Execution() = EffectPassBarrierExecution{};
    if (!available_ || guides.depth == nullptr || guides.motion == nullptr || guides.reactive == nullptr ||
        guides.sourceWidth == 0 || guides.sourceHeight == 0 || width == 0 || height == 0) {
        return false;
    }
    const bool reuse = set_ != nullptr && width == width_ && height == height_ && guides == guides_;
    if (!reuse && !Rebuild(guides, width, height)) return false;
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(*frame_.Context(), frameSlot);
    if (commands == nullptr) return false;
    if (!Transition(frameSlot, ResourceAccess::ComputeStorage)) return false;
    GuidePush push;
    push.state.extent[0] = width;
    push.state.extent[1] = height;
    push.state.source_extent[0] = guides.sourceWidth;
    push.state.source_extent[1] = guides.sourceHeight;
    push.state.motion_correction[0] = motionCorrection[0];
    push.state.motion_correction[1] = motionCorrection[1];
    frame_.Dispatch(*commands, *pool_, *set_, {}, &push, sizeof(push), width, height);
    return Transition(frameSlot, ResourceAccess::ShaderRead);
}

void UpscalerGuidePass::InvalidateScreenResources() {
    const nri::CoreInterface* core = frame_.Core();
    if (core != nullptr && pool_ != nullptr) core->DestroyDescriptorPool(pool_);
    pool_ = nullptr;
    set_ = nullptr;
    if (NriInteropContext* context = frame_.Context()) {
        for (const NriOwnedTexture2D& output : outputs_) {
            if (output.image != nullptr) context->DestroyOwnedTexture(output.image);
        }
    }
    outputs_ = {};
    guides_ = {};
    width_ = 0;
    height_ = 0;
    tracker_.Clear();
    frame_.InvalidateScreenResources();
}

void UpscalerGuidePass::Shutdown() {
    InvalidateScreenResources();
    frame_.Shutdown();
    available_ = false;
}

}  // namespace Fast::Tavro
