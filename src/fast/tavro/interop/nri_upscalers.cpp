/*
 * Runs DLSS for the interop context through a separately loaded module, and answers for NIS and
 * FSR, which always refuse. InitializeDlss creates the module's context, and features are then
 * made on demand per output size, quality, encoding and preset, and cached in dlssFeatures.
 * DispatchDlss wraps the images, obtains the feature and its views, and evaluates on the frame
 * slot's command buffer, so WrapFrameCommandBuffer must have run for that slot. dlssReason is
 * shared state: any text in it turns DLSS off until it is emptied.
 */
#include <vulkan/vulkan.h>

#include <chrono>
#include <cstdio>

#include "fast/tavro/interop/dlss_error_text.h"
#include "fast/tavro/interop/dlss_vendor_id.h"
#include "fast/tavro/interop/nri_interop_state.h"

namespace Fast::Tavro {
namespace {

constexpr std::uint32_t kImageType2D = VK_IMAGE_TYPE_2D;
constexpr std::uint32_t kSampledUsage = VK_IMAGE_USAGE_SAMPLED_BIT;
constexpr std::uint32_t kOutputUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Values 0 to 5 pass through as they are; 6 and above fall back to Quality, so a bad enum value
// never reaches the module.
std::uint32_t ModeFor(UpscalerQuality quality) {
    const auto value = static_cast<std::uint32_t>(quality);
    return value < 6 ? value : static_cast<std::uint32_t>(UpscalerQuality::Quality);
}

}  // namespace

// NIS and FSR run through an NRI upscaler interface, which this layer does not offer: both stay
// unavailable with the reasons Initialize gave them.
bool NriInteropContext::NisAvailable() const { return false; }

const std::string& NriInteropContext::NisUnavailableReason() const { return impl_->nisReason; }

// Records nothing and returns false whatever the arguments, so a caller handles it like any failed
// dispatch.
bool NriInteropContext::DispatchNis(std::uint32_t, VkImage_T*, std::uint32_t, std::uint32_t, std::uint32_t,
                                    VkImage_T*, std::uint32_t, std::uint32_t, std::uint32_t, UpscalerQuality, float,
                                    SceneColorEncoding) {
    return NisAvailable();
}

bool NriInteropContext::FsrAvailable() const { return false; }

const std::string& NriInteropContext::FsrUnavailableReason() const { return impl_->fsrReason; }

bool NriInteropContext::DispatchFsr(const NriTemporalUpscaleDispatchDesc&) { return FsrAvailable(); }

// A context alone is not enough: a failed feature creation leaves the context in place but fills
// dlssReason, and that also ends availability.
bool NriInteropContext::DlssAvailable() const {
    return Available() && impl_->dlssContext != nullptr && impl_->dlssReason.empty();
}

const std::string& NriInteropContext::DlssUnavailableReason() const { return impl_->dlssReason; }

// The checks run from module to GPU vendor to context, and each early return leaves its own
// reason. The reason becomes empty only when the module returns a context.
void NriInteropContext::Impl::InitializeDlss(VkInstance instance, VkPhysicalDevice physicalDevice) {
    dlssModule = DlssModule();
    if (dlssModule == nullptr) {
        dlssReason = DlssModuleUnavailableReason();
        return;
    }
    if (DlssPhysicalDeviceVendorId(physicalDevice) != kNvidiaVendorId) {
        dlssReason = "DLSS needs an NVIDIA GPU";
        return;
    }
    DlssVulkanDevice vulkan;
    vulkan.instance = instance;
    vulkan.physicalDevice = physicalDevice;
    vulkan.device = vkDevice;
    // The casts give both loader functions one void* signature; they rely on VkInstance and
    // VkDevice being pointer handles.
    vulkan.getInstanceProcAddr = reinterpret_cast<DlssVoidFunction (*)(void*, const char*)>(&vkGetInstanceProcAddr);
    vulkan.getDeviceProcAddr = reinterpret_cast<DlssVoidFunction (*)(void*, const char*)>(&vkGetDeviceProcAddr);
    DlssErrorText error;
    dlssContext = dlssModule->createContext(&vulkan, error.data(), error.size());
    dlssReason = dlssContext != nullptr ? std::string() : error.Text("the DLSS module could not create its context");
}

// Features are released before the context they were created from. The reason is then filled
// again, so DlssAvailable stays false until a new context is made.
void NriInteropContext::Impl::ShutdownUpscalers() {
    const DlssModuleInterface* module = dlssModule;
    dlssFeatures.DestroyAll([module](void* feature) { module->releaseFeature(feature); });
    if (dlssContext != nullptr) module->destroyContext(dlssContext);
    dlssContext = nullptr;
    dlssReason = "the DLSS module is unavailable";
}

// Creates the feature ahead of its first dispatch, so that a DispatchDlss with an equal key finds
// it in the cache and skips the creation. A zero output size is refused here because
// EnsureDlssFeature does not check it.
bool NriInteropContext::PrepareDlss(std::uint32_t frameSlot, const NriDlssFeatureKey& key) {
    const Impl& state = *impl_;
    if (!Available() || state.dlssContext == nullptr || !state.dlssReason.empty() || key.outputWidth == 0 ||
        key.outputHeight == 0) {
        return false;
    }
    return EnsureDlssFeature(frameSlot, key);
}

bool NriInteropContext::EnsureDlssFeature(std::uint32_t frameSlot, const NriDlssFeatureKey& key) {
    Impl& state = *impl_;
    // A cached feature returns at once, without needing a command buffer for the slot.
    if (state.dlssFeatures.Find(key) != nullptr) return true;
    nri::CommandBuffer* commandBuffer = state.FrameCommandBuffer(frameSlot);
    if (commandBuffer == nullptr || state.dlssContext == nullptr) return false;

    const auto start = std::chrono::steady_clock::now();
    const DlssModuleInterface* module = state.dlssModule;
    // MakeRoom gets the means both to drain the GPU and to release features, since a feature may
    // still be used by submitted work. If it fails, nothing new is created and dlssReason stays
    // empty, so a later call can try again.
    if (!state.dlssFeatures.MakeRoom(key, [&state] { return state.DrainGpu(); },
                                     [module](void* feature) { module->releaseFeature(feature); })) {
        return false;
    }
    DlssFeatureParameters parameters;
    parameters.outputWidth = key.outputWidth;
    parameters.outputHeight = key.outputHeight;
    parameters.qualityMode = ModeFor(key.quality);
    parameters.preset = key.preset;
    // Any encoding other than sRGB is treated as HDR input.
    parameters.hdr = key.srgb ? 0 : 1;
    DlssErrorText error;
    // The creation receives the frame's native command buffer, so that buffer must be recording
    // when a feature is first needed.
    void* feature = module->createFeature(state.dlssContext, state.core.GetCommandBufferNativeObject(commandBuffer),
                                          &parameters, error.data(), error.size());
    if (feature == nullptr) {
        // Sticky until the next Initialize.
        state.dlssReason = error.Text("the DLSS module could not create the feature");
        return false;
    }
    // Only a created feature enters the cache; Find never has to tell a failed entry from a good
    // one.
    state.dlssFeatures.Add(key, feature);
    std::fprintf(stderr, "CORVANE_DLSS_FEATURE_CREATED output=%ux%u quality=%u srgb=%d preset=%u live=%zu ms=%.1f\n",
                 key.outputWidth, key.outputHeight, static_cast<unsigned>(key.quality), key.srgb ? 1 : 0,
                 static_cast<unsigned>(key.preset), state.dlssFeatures.Size(), MillisecondsSince(start));
    return true;
}

// Returns false at the first step that fails, and nothing is evaluated in that case, though images
// wrapped or a feature created by then remain. It records no barriers itself, so the caller has to
// bring the images into the right states.
bool NriInteropContext::DispatchDlss(const NriTemporalUpscaleDispatchDesc& desc) {
    Impl& state = *impl_;
    if (!DlssAvailable() || desc.renderWidth == 0 || desc.renderHeight == 0 || desc.outputWidth == 0 ||
        desc.outputHeight == 0 || !KnownSceneColorEncoding(desc.encoding)) {
        return false;
    }
    nri::CommandBuffer* commandBuffer = state.FrameCommandBuffer(desc.frameSlot);
    if (commandBuffer == nullptr) return false;

    // The four inputs share the render size and need only sampled usage; the output has its own
    // size and also needs storage usage. An image already wrapped keeps its first description,
    // because WrapTexture then returns early.
    auto wrapInput = [&](VkImage_T* image, std::uint32_t format) {
        return WrapTexture(image, format, kImageType2D, kSampledUsage, desc.renderWidth, desc.renderHeight, 1, 1, 1);
    };
    if (!wrapInput(desc.color, desc.colorFormat) || !wrapInput(desc.depth, desc.depthFormat) ||
        !wrapInput(desc.motionVectors, desc.motionVectorsFormat) ||
        !wrapInput(desc.reactiveMask, desc.reactiveMaskFormat) ||
        !WrapTexture(desc.output, desc.outputFormat, kImageType2D, kOutputUsage, desc.outputWidth, desc.outputHeight,
                     1, 1, 1)) {
        return false;
    }

    // The render size is not part of the key, so changing only the render resolution keeps the
    // same feature. A new output size, quality, sRGB flag or preset selects another one.
    const NriDlssFeatureKey key{desc.outputWidth, desc.outputHeight, desc.quality,
                                desc.encoding == SceneColorEncoding::Srgb, desc.dlssPreset};
    if (!EnsureDlssFeature(desc.frameSlot, key)) return false;
    void* feature = state.dlssFeatures.Find(key);

    bool viewsMade = true;
    auto image = [&](VkImage_T* handle, std::uint32_t format, std::uint32_t width, std::uint32_t height,
                     NriRecordView kind) {
        // Record cannot be null here, since every image was wrapped above. A missing view is
        // remembered in viewsMade, so one check after the last image covers all five.
        nri::Descriptor* view = state.View(*state.Record(handle), kind);
        viewsMade = viewsMade && view != nullptr;
        return DlssImage{handle, state.core.GetDescriptorNativeObject(view), format, width, height};
    };
    DlssEvaluation evaluation;
    evaluation.color = image(desc.color, desc.colorFormat, desc.renderWidth, desc.renderHeight, NriRecordView::Sampled);
    evaluation.output =
        image(desc.output, desc.outputFormat, desc.outputWidth, desc.outputHeight, NriRecordView::Storage);
    evaluation.depth = image(desc.depth, desc.depthFormat, desc.renderWidth, desc.renderHeight, NriRecordView::Sampled);
    evaluation.motionVectors = image(desc.motionVectors, desc.motionVectorsFormat, desc.renderWidth,
                                     desc.renderHeight, NriRecordView::Sampled);
    evaluation.reactiveMask = image(desc.reactiveMask, desc.reactiveMaskFormat, desc.renderWidth, desc.renderHeight,
                                    NriRecordView::Sampled);
    if (!viewsMade) return false;
    evaluation.renderWidth = desc.renderWidth;
    evaluation.renderHeight = desc.renderHeight;
    evaluation.jitter[0] = desc.jitter[0];
    evaluation.jitter[1] = desc.jitter[1];
    // The scale is the render size, so a stored x of 0.01 at a width of 1280 counts as 12.8.
    evaluation.motionVectorScale[0] = static_cast<float>(desc.renderWidth);
    evaluation.motionVectorScale[1] = static_cast<float>(desc.renderHeight);
    // History carries on for the same frame or the one right after the last success. If frame 10
    // succeeded and 11 failed or was skipped, frame 12 is neither 10 nor 11 and resets.
    const bool continues = desc.frame == state.dlssEvaluatedFrame || desc.frame == state.dlssEvaluatedFrame + 1;
    // Switching to another feature resets too, because its history does not come from the previous
    // dispatch. The comparison must come before SetCurrent, which would make the two equal.
    evaluation.reset = (feature != state.dlssFeatures.Current() || desc.resetHistory || !continues) ? 1 : 0;
    state.dlssFeatures.SetCurrent(feature);
    const bool evaluated =
        state.dlssModule->evaluate(feature, state.core.GetCommandBufferNativeObject(commandBuffer), &evaluation) != 0;
    // A failed evaluation leaves the frame number alone, so the gap shows up at the next frame.
    if (evaluated) state.dlssEvaluatedFrame = desc.frame;
    return evaluated;
}

std::vector<NriDlssFeatureKey> NriInteropContext::DlssFeatures() const { return impl_->dlssFeatures.Keys(); }

std::uint64_t NriInteropContext::DlssFeatureGeneration() const { return impl_->dlssFeatures.Generation(); }

}  // namespace Fast::Tavro
