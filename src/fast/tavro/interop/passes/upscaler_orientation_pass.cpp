#include "fast/tavro/interop/passes/upscaler_orientation_pass.h"

#include <vulkan/vulkan.h>

#include "fast/nri/nri.h"
#include "fast/tavro/effects/post/upscaler_guides.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/sampled_storage_format.h"

namespace Fast::Tavro {

namespace {

constexpr std::array<std::uint32_t, 4> kUprightFormats = {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R32_SFLOAT,
                                                          VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16_SFLOAT};
constexpr std::uint32_t kSetsPerPool = 8;

// The programs read the first 20 bytes; the layouts carry 32.
struct OrientationPush {
    OrientationState state;
    std::uint32_t padding[3] = {0, 0, 0};
};
static_assert(sizeof(OrientationPush) == 32);

bool SrgbColor(std::uint32_t format) {
    return format == VK_FORMAT_R8G8B8A8_SRGB || format == VK_FORMAT_B8G8R8A8_SRGB ||
           format == VK_FORMAT_A8B8G8R8_SRGB_PACK32;
}

PostEffectPassProgram Program(std::uint32_t sampled, std::uint32_t storage, std::string glsl, const char* name,
                              bool sampler) {
    PostEffectPassProgram program;
    program.ranges.assign(sampled, PostEffectPassRange::SampledTexture);
    program.ranges.insert(program.ranges.end(), storage, PostEffectPassRange::StorageTexture);
    program.ranges.push_back(PostEffectPassRange::Sampler);
    program.rootConstantBytes = sizeof(OrientationPush);
    program.glsl = std::move(glsl);
    program.shaderName = name;
    // One sampler serves both programs.
    program.sampler = sampler ? PostEffectPassSampler::Point : PostEffectPassSampler::None;
    program.twoDescriptorSets = false;
    program.deviceFailure = "upscaler orientation NRI device unavailable";
    program.layoutFailure = "upscaler orientation pipeline layout failed";
    program.pipelineFailure = "upscaler orientation pipeline failed";
    program.samplerFailure = "upscaler orientation sampler failed";
    return program;
}

}  // namespace

std::optional<std::vector<std::uint64_t>> BuildUpscalerDescriptorKey(
    bool inputTurn, std::span<const UpscalerDescriptorBinding> bindings) {
    if (bindings.empty()) return std::nullopt;
    std::vector<std::uint64_t> key;
    key.reserve(1 + 3 * bindings.size());
    key.push_back(inputTurn ? 1u : 0u);
    for (const UpscalerDescriptorBinding& binding : bindings) {
        if (binding.image == 0 || binding.generation == 0) return std::nullopt;
        key.insert(key.end(), {binding.image, binding.generation, binding.storage ? 1u : 0u});
    }
    return key;
}

UpscalerOrientationPass::UpscalerOrientationPass()
    : input_("upscaler orientation", "upscaler orientation is not initialized"),
      output_frame_("upscaler orientation", "upscaler orientation is not initialized") {}

UpscalerOrientationPass::~UpscalerOrientationPass() { Shutdown(); }

bool UpscalerOrientationPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                         NriInteropContext& context) {
    Shutdown();
    if (context.Available()) {
        for (std::uint32_t format : {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16_SFLOAT}) {
            if (!SampledStorageFormat(physicalDevice, format)) {
                return input_.Fail("upscaler orientation requires sampled/storage R32F, RGBA16F and R16F");
            }
        }
    }
    if (!input_.Initialize(physicalDevice, device, context,
                           Program(4, 4, BuildUpscalerUprightInputShader(), "tavro_upscaler_upright_inputs.comp",
                                   true))) {
        return false;
    }
    if (!output_frame_.Initialize(physicalDevice, device, context,
                                  Program(1, 1, BuildUpscalerUprightOutputShader(),
                                          "tavro_upscaler_upright_output.comp", false))) {
        return input_.Fail(output_frame_.UnavailableReason());
    }
    available_ = true;
    return true;
}

bool UpscalerOrientationPass::DropPool() {
    // Recorded work may still bind a set of the pool.
    if (!cache_.empty() && !input_.Context()->CompleteRecordedWork()) return false;
    if (pool_ != nullptr) input_.Core()->DestroyDescriptorPool(pool_);
    pool_ = nullptr;
    cache_.clear();
    return true;
}

nri::DescriptorSet* UpscalerOrientationPass::FindOrBuildSet(bool inputTurn, std::span<const Binding> bindings) {
    NriInteropContext& context = *input_.Context();
    std::vector<UpscalerDescriptorBinding> identities;
    for (const Binding& binding : bindings) {
        identities.push_back({reinterpret_cast<std::uint64_t>(binding.image), context.TextureGeneration(binding.image),
                              binding.storage});
    }
    const std::optional<std::vector<std::uint64_t>> key = BuildUpscalerDescriptorKey(inputTurn, identities);
    if (!key) return nullptr;
    if (const auto found = cache_.find(*key); found != cache_.end()) return found->second;

    const nri::CoreInterface* core = input_.Core();
    if (pool_ != nullptr && cache_.size() >= kSetsPerPool && !DropPool()) return nullptr;
    if (pool_ == nullptr) {
        cache_.clear();
        nri::DescriptorPoolDesc poolDesc;
        poolDesc.descriptorSetMaxNum = kSetsPerPool;
        poolDesc.samplerMaxNum = kSetsPerPool;
        poolDesc.textureMaxNum = kSetsPerPool * 4;
        poolDesc.storageTextureMaxNum = kSetsPerPool * 4;
        if (core->CreateDescriptorPool(input_.NriDevice(), poolDesc, pool_) != nri::Result::SUCCESS) {
            pool_ = nullptr;
            return nullptr;
        }
        ++poolsCreated_;
    }
    // The views come first: the pool cannot take back a set, so one allocated for a failed build is lost.
    std::vector<const nri::Descriptor*> views;
    for (const Binding& binding : bindings) {
        const nri::Descriptor* view = NriInteropAccess::TextureView(context, binding.image, binding.storage);
        if (view == nullptr) return nullptr;
        views.push_back(view);
    }
    views.push_back(input_.Sampler());
    const PostEffectPassFrame& frame = inputTurn ? input_ : output_frame_;
    nri::DescriptorSet* set = nullptr;
    if (core->AllocateDescriptorSets(*pool_, *frame.Layout(), 0, &set, 1, 0) != nri::Result::SUCCESS) return nullptr;
    for (std::uint32_t i = 0; i < views.size(); ++i) {
        const nri::DescriptorRangeUpdateDesc update{&views[i], 1, 0};
        core->UpdateDescriptorRanges(*set, i, 1, &update);
    }
    cache_.emplace(*key, set);
    ++setsBuilt_;
    return set;
}

bool UpscalerOrientationPass::Transition(std::uint32_t frameSlot, VkImage_T* image, ResourceAccess target,
                                         EffectPassBarrierExecution& execution) {
    const ResourceTransition transition = tracker_.PlanTransition(reinterpret_cast<std::uint64_t>(image), {target, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*input_.Context(), frameSlot, image, transition, 0, 0)) return false;
    tracker_.Commit(transition);
    execution.RecordPrivateTransition(transition);
    return true;
}

void UpscalerOrientationPass::DestroyUpright() {
    NriInteropContext* context = input_.Context();
    for (NriOwnedTexture2D& image : upright_) {
        if (image.image != nullptr) {
            tracker_.Forget(reinterpret_cast<std::uint64_t>(image.image));
            if (context != nullptr) context->DestroyOwnedTexture(image.image);
        }
        image = {};
    }
    inputExtent_ = {};
}

void UpscalerOrientationPass::DestroyOutput() {
    if (output_.image != nullptr) {
        tracker_.Forget(reinterpret_cast<std::uint64_t>(output_.image));
        if (NriInteropContext* context = input_.Context()) context->DestroyOwnedTexture(output_.image);
    }
    output_ = {};
    outputExtent_ = {};
}

bool UpscalerOrientationPass::TurnInputs(std::uint32_t frameSlot, const Inputs& inputs,
                                         const PicaSurfaceCoordinates& coordinates,
                                         EffectPassBarrierExecution& execution) {
    const std::uint32_t w = inputs.surfaceWidth;
    const std::uint32_t h = inputs.surfaceHeight;
    if (!available_ || inputs.color == nullptr || inputs.depth == nullptr || inputs.motion == nullptr ||
        inputs.reactive == nullptr || w == 0 || h == 0 || SrgbColor(inputs.colorFormat)) {
        return false;
    }
    NriInteropContext& context = *input_.Context();
    const std::array<std::uint32_t, 2> extent = {h, w};
    if (inputExtent_ != extent) {
        const bool allocated = upright_[0].image != nullptr;
        if ((allocated || !cache_.empty()) && !context.CompleteRecordedWork()) return false;
        DestroyUpright();
        if (pool_ != nullptr) input_.Core()->DestroyDescriptorPool(pool_);
        pool_ = nullptr;
        cache_.clear();
        for (std::size_t i = 0; i < upright_.size(); ++i) {
            if (!context.CreateOwnedTexture2D(h, w, kUprightFormats[i], upright_[i], 1, true)) {
                DestroyUpright();
                return input_.Fail("upscaler orientation allocation failed");
            }
        }
        inputExtent_ = extent;
    }
    const std::array<std::pair<VkImage_T*, std::uint32_t>, 4> sources = {{{inputs.color, inputs.colorFormat},
                                                                         {inputs.depth, inputs.depthFormat},
                                                                         {inputs.motion, inputs.motionFormat},
                                                                         {inputs.reactive, inputs.reactiveFormat}}};
    for (const auto& source : sources) {
        if (!context.WrapTexture(source.first, source.second, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, w, h, 1, 1,
                                 1)) {
            return false;
        }
    }
    const std::array<Binding, 8> bindings = {{{inputs.color, false},
                                              {inputs.depth, false},
                                              {inputs.motion, false},
                                              {inputs.reactive, false},
                                              {upright_[0].image, true},
                                              {upright_[1].image, true},
                                              {upright_[2].image, true},
                                              {upright_[3].image, true}}};
    nri::DescriptorSet* set = FindOrBuildSet(true, bindings);
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (set == nullptr || commands == nullptr) return false;
    for (const NriOwnedTexture2D& image : upright_) {
        if (!Transition(frameSlot, image.image, ResourceAccess::ComputeStorage, execution)) return false;
    }
    OrientationPush push;
    push.state.extent[0] = h;
    push.state.extent[1] = w;
    push.state.source_extent[0] = w;
    push.state.source_extent[1] = h;
    push.state.flip_y = coordinates.Flipped() ? 1u : 0u;
    input_.Dispatch(*commands, *pool_, *set, {}, &push, sizeof(push), h, w);
    lastGroups_ = {(h + 7) / 8, (w + 7) / 8, 1};
    for (const NriOwnedTexture2D& image : upright_) {
        if (!Transition(frameSlot, image.image, ResourceAccess::ShaderRead, execution)) return false;
    }
    return true;
}

bool UpscalerOrientationPass::BeginOutput(std::uint32_t frameSlot, std::uint32_t surfaceWidth,
                                          std::uint32_t surfaceHeight, EffectPassBarrierExecution& execution) {
    if (!available_ || surfaceWidth == 0 || surfaceHeight == 0) return false;
    NriInteropContext& context = *input_.Context();
    const std::array<std::uint32_t, 2> extent = {surfaceHeight, surfaceWidth};
    if (outputExtent_ != extent) {
        if ((output_.image != nullptr || !cache_.empty()) && !context.CompleteRecordedWork()) return false;
        DestroyOutput();
        if (pool_ != nullptr) input_.Core()->DestroyDescriptorPool(pool_);
        pool_ = nullptr;
        cache_.clear();
        if (!context.CreateOwnedTexture2D(surfaceHeight, surfaceWidth, VK_FORMAT_R16G16B16A16_SFLOAT, output_, 1,
                                          true)) {
            DestroyOutput();
            return input_.Fail("upscaler orientation output allocation failed");
        }
        outputExtent_ = extent;
    }
    return Transition(frameSlot, output_.image, ResourceAccess::ComputeStorage, execution);
}

bool UpscalerOrientationPass::TurnOutput(std::uint32_t frameSlot, VkImage_T* surfaceOutput,
                                         std::uint32_t surfaceWidth, std::uint32_t surfaceHeight,
                                         const PicaSurfaceCoordinates& coordinates,
                                         EffectPassBarrierExecution& execution) {
    const std::array<std::uint32_t, 2> extent = {surfaceHeight, surfaceWidth};
    if (!available_ || surfaceOutput == nullptr || output_.image == nullptr || outputExtent_ != extent) return false;
    NriInteropContext& context = *input_.Context();
    if (!context.WrapTexture(surfaceOutput, VK_FORMAT_R16G16B16A16_SFLOAT, VK_IMAGE_TYPE_2D,
                             VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, surfaceWidth, surfaceHeight, 1, 1,
                             1)) {
        return false;
    }
    const std::array<Binding, 2> bindings = {{{output_.image, false}, {surfaceOutput, true}}};
    nri::DescriptorSet* set = FindOrBuildSet(false, bindings);
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (set == nullptr || commands == nullptr) return false;
    if (!Transition(frameSlot, output_.image, ResourceAccess::ShaderRead, execution)) return false;
    OrientationPush push;
    push.state.extent[0] = surfaceWidth;
    push.state.extent[1] = surfaceHeight;
    push.state.source_extent[0] = surfaceHeight;
    push.state.source_extent[1] = surfaceWidth;
    push.state.flip_y = coordinates.Flipped() ? 1u : 0u;
    output_frame_.Dispatch(*commands, *pool_, *set, {}, &push, sizeof(push), surfaceWidth, surfaceHeight);
    lastGroups_ = {(surfaceWidth + 7) / 8, (surfaceHeight + 7) / 8, 1};
    return true;
}

void UpscalerOrientationPass::InvalidateScreenResources() {
    if (pool_ != nullptr && input_.Core() != nullptr) input_.Core()->DestroyDescriptorPool(pool_);
    pool_ = nullptr;
    cache_.clear();
    DestroyUpright();
    DestroyOutput();
    tracker_.Clear();
}

void UpscalerOrientationPass::Shutdown() {
    InvalidateScreenResources();
    output_frame_.Shutdown();
    input_.Shutdown();
    available_ = false;
}

}  // namespace Fast::Tavro
