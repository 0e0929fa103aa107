/*
 * Drives the context's NIS, FSR and DLSS dispatches into an output image that belongs to the
 * effect graph. Initialize stores the context, Configure binds the output with its state tracker,
 * and an execute call then records a barrier to the plan's write state, the dispatch and a barrier
 * to the plan's final state. The temporal path can first turn its inputs upright, let the provider
 * write a turned intermediate image and turn the result back into the output. The graph's tracker
 * is shared, so each recorded barrier has to be committed to it.
 */
#include "fast/tavro/interop/passes/nri_upscaler_pass.h"

#include <vulkan/vulkan.h>

#include <array>
#include <utility>

#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {

namespace {

constexpr const char* kUpscalerNotInitialized = "NRI upscaler is not initialized";
constexpr EffectResource kUpscalerOutput = EffectResource::UpscaledOutput;
constexpr std::uint32_t kUpscalerRgba16f = VK_FORMAT_R16G16B16A16_SFLOAT;

// Accepts only a binding that the dispatches can write and later passes can sample: the
// upscaled-output resource, RGBA16F, both usages and both views present, and a non-empty size.
bool UsableBinding(const NriEffectGraphTransientImageBinding& b) {
    // Both bits must be set; the masked comparison rejects an image that has just one of them.
    constexpr std::uint32_t usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    if (b.resource != kUpscalerOutput || b.texture.image == nullptr || b.format != kUpscalerRgba16f ||
        (b.usage & usage) != usage) {
        return false;
    }
    if (b.texture.sampledView == nullptr || b.texture.storageView == nullptr || b.width == 0 || b.height == 0 ||
        b.mipCount == 0 || b.layerCount == 0 || b.slot == 255) {
        return false;
    }
    // The output is written whole: one tracker for a single mip.
    return b.mipCount == 1 && b.tracker != nullptr && b.mipTrackers == nullptr;
}

// Returns the plan's entry for the output, or null if the plan is invalid or gives no state to
// write in. The pointer leads into the plan, so it is good only as long as the plan.
const EffectPassOutputBarrier* UsableEntry(const EffectPassBarrierPlan& plan) {
    const EffectPassOutputBarrier* entry = plan.Find(kUpscalerOutput);
    if (!plan.Valid() || entry == nullptr || entry->resource == EffectResource::None ||
        entry->write_state == ResourceAccess::Undefined) {
        return nullptr;
    }
    return entry;
}

}  // namespace

NriUpscalerPass::NriUpscalerPass() : reason_(kUpscalerNotInitialized) {}

NriUpscalerPass::~NriUpscalerPass() { Shutdown(); }

// The result speaks for NIS alone. On false the device and context stay set, so FSR or DLSS can
// still be configured and executed if the context offers them.
bool NriUpscalerPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context) {
    Shutdown();
    device_ = device;
    context_ = &context;
    // Without it only the upright dispatch is lost.
    orientation_.Initialize(physicalDevice, device, context);
    if (context.NisAvailable()) {
        reason_.clear();
        return true;
    }
    reason_ = context.NisUnavailableReason();
    return false;
}

// Binds the graph's image without taking ownership. Needed before any execute call, and again
// after InvalidateScreenResources, which clears the binding.
bool NriUpscalerPass::Configure(const NriEffectGraphTransientImageBinding& output) {
    if (device_ == nullptr || context_ == nullptr) return false;
    // A non-empty reason means that NIS is unavailable; the binding is refused only when neither
    // temporal provider can stand in.
    if (!reason_.empty() && !FsrAvailable() && !DlssAvailable()) return false;
    if (!UsableBinding(output)) return false;
    // An unchanged binding returns early, which keeps the last execution record and encoding that
    // ForgetOutput would clear.
    if (output.texture.image == outputImage_ && output.width == width_ && output.height == height_ &&
        output.tracker == tracker_) {
        return true;
    }
    // Nothing recorded refers to the binding, so no wait is needed.
    ForgetOutput();
    outputImage_ = output.texture.image;
    outputView_ = output.texture.sampledView;
    width_ = output.width;
    height_ = output.height;
    tracker_ = output.tracker;
    return true;
}

// Moves the output from its tracked state to the target. On failure neither the record nor the
// tracker changes, so both list only barriers that reached the command buffer.
bool NriUpscalerPass::Transition(std::uint32_t frameSlot, ResourceAccess target) {
    const ResourceTransition transition =
        tracker_->PlanTransition(reinterpret_cast<std::uint64_t>(outputImage_), {target, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*context_, frameSlot, outputImage_, transition, 0, 0)) return false;
    lastExecution_.RecordGraphTransition(transition);
    tracker_->Commit(transition);
    return true;
}

// The NIS path. It requires an empty reason, unlike the temporal path. The unnamed command buffer
// is not used; recording goes through the context by frame slot.
bool NriUpscalerPass::Execute(VkCommandBuffer_T*, std::uint32_t frameSlot, VkImage_T* input, std::uint32_t inputFormat,
                              std::uint32_t inputWidth, std::uint32_t inputHeight, UpscalerQuality quality,
                              float sharpness, const EffectPassBarrierPlan& plan, SceneColorEncoding encoding) {
    const EffectPassOutputBarrier* entry = UsableEntry(plan);
    if (device_ == nullptr || context_ == nullptr || !reason_.empty() || outputImage_ == nullptr ||
        !KnownSceneColorEncoding(encoding) || input == nullptr || tracker_ == nullptr || entry == nullptr) {
        return false;
    }
    // Cleared before the first barrier, so leaving early on a failed transition does not claim
    // that the output reached its final state.
    barriersOwned_ = false;
    lastExecution_ = plan.BeginExecution(1);
    if (!Transition(frameSlot, entry->write_state)) return false;
    const bool dispatched = context_->DispatchNis(frameSlot, input, inputFormat, inputWidth, inputHeight, outputImage_,
                                                  kUpscalerRgba16f, width_, height_, quality, sharpness, encoding);
    // The output reaches its final state whatever the dispatch did.
    const bool ended = Transition(frameSlot, entry->final_state);
    // Depends on the closing barrier alone: a failed dispatch still leaves the output in the
    // planned state, and callers can tell the two cases apart by the return value.
    barriersOwned_ = ended;
    if (!dispatched || !ended) return false;
    encoding_ = encoding;
    return true;
}

bool NriUpscalerPass::ExecuteFsr(VkCommandBuffer_T*, NriTemporalUpscaleDispatchDesc desc,
                                 const EffectPassBarrierPlan& plan) {
    // Without surface coordinates the shared path skips the turning step, so FSR dispatches on the
    // images as given.
    return ExecuteTemporal(Provider::Fsr, desc, plan, std::nullopt);
}

bool NriUpscalerPass::ExecuteDlss(VkCommandBuffer_T*, NriTemporalUpscaleDispatchDesc desc,
                                  const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates) {
    return ExecuteTemporal(Provider::Dlss, desc, plan, coordinates);
}

// Shared body of the FSR and DLSS calls. The description is taken by value because the upright
// path rewrites its images, sizes and jitter, which must not reach the caller's copy.
bool NriUpscalerPass::ExecuteTemporal(Provider provider, NriTemporalUpscaleDispatchDesc desc,
                                      const EffectPassBarrierPlan& plan,
                                      std::optional<PicaSurfaceCoordinates> coordinates) {
    const EffectPassOutputBarrier* entry = UsableEntry(plan);
    // The reason string is not consulted, as it tells only about NIS.
    const bool providerAvailable = provider == Provider::Fsr ? FsrAvailable() : DlssAvailable();
    if (!providerAvailable || outputImage_ == nullptr || tracker_ == nullptr || desc.color == nullptr ||
        !KnownSceneColorEncoding(desc.encoding) || entry == nullptr) {
        return false;
    }
    const std::uint32_t frameSlot = desc.frameSlot;
    barriersOwned_ = false;
    lastExecution_ = plan.BeginExecution(1);
    lastUpright_ = false;

    bool upright = false;
    if (coordinates.has_value() && orientation_.Available()) {
        const UpscalerOrientationPass::Inputs inputs{desc.color,         desc.colorFormat,   desc.depth,
                                                     desc.depthFormat,   desc.motionVectors, desc.motionVectorsFormat,
                                                     desc.reactiveMask,  desc.reactiveMaskFormat,
                                                     desc.renderWidth,   desc.renderHeight};
        // The order matters: the intermediate output is prepared first, and the inputs are turned
        // only if that worked. If either step fails, the description is still untouched and the
        // dispatch runs on the original images.
        upright = orientation_.BeginOutput(frameSlot, width_, height_, lastExecution_) &&
                  orientation_.TurnInputs(frameSlot, inputs, *coordinates, lastExecution_);
    }
    if (upright) {
        desc.color = orientation_.ColorImage();
        desc.colorFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
        desc.depth = orientation_.DepthImage();
        desc.depthFormat = VK_FORMAT_R32_SFLOAT;
        desc.motionVectors = orientation_.MotionImage();
        desc.motionVectorsFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
        desc.reactiveMask = orientation_.ReactiveImage();
        desc.reactiveMaskFormat = VK_FORMAT_R16_SFLOAT;
        // A quarter turn exchanges the sides: inputs of 240 x 400 are described to the provider as
        // 400 x 240.
        std::swap(desc.renderWidth, desc.renderHeight);
        // The jitter is a vector in the same plane as the motion, so it gets the same turn; left
        // as it was, it would disagree with the turned images.
        const std::array<float, 2> jitter = UprightMotionFromSurface({desc.jitter[0], desc.jitter[1]}, *coordinates);
        desc.jitter[0] = jitter[0];
        desc.jitter[1] = jitter[1];
        // The graph's output enters its write state here although the provider writes the
        // intermediate image, because TurnOutput writes the graph's output afterwards.
        if (!Transition(frameSlot, entry->write_state)) return false;
        desc.output = orientation_.OutputImage();
        desc.outputFormat = kUpscalerRgba16f;
        // Width and height are crossed for the turned target: an output of 480 x 800 is dispatched
        // as 800 x 480.
        desc.outputWidth = height_;
        desc.outputHeight = width_;
    } else {
        if (!Transition(frameSlot, entry->write_state)) return false;
        desc.output = outputImage_;
        desc.outputFormat = kUpscalerRgba16f;
        desc.outputWidth = width_;
        desc.outputHeight = height_;
    }
    // Stored after the rewriting and before the dispatch, so it shows what the provider was really
    // given, even if the dispatch then fails.
    lastDispatch_ = desc;
    bool dispatched = provider == Provider::Fsr ? context_->DispatchFsr(desc) : context_->DispatchDlss(desc);
    if (upright && dispatched) {
        // Runs only after a successful dispatch, and its result takes over: if turning back fails,
        // the whole call fails and the upright flag stays false.
        dispatched = orientation_.TurnOutput(frameSlot, outputImage_, width_, height_, *coordinates, lastExecution_);
        lastUpright_ = dispatched;
    }
    // Recorded after a failed dispatch too, so that the graph's tracker ends in the state the plan
    // promises to later passes.
    const bool ended = Transition(frameSlot, entry->final_state);
    barriersOwned_ = ended;
    if (!dispatched || !ended) return false;
    encoding_ = desc.encoding;
    return true;
}

// Drops borrowed pointers and the results tied to them; nothing is destroyed, since the image,
// view and tracker belong to the graph.
void NriUpscalerPass::ForgetOutput() {
    outputImage_ = nullptr;
    outputView_ = nullptr;
    width_ = 0;
    height_ = 0;
    tracker_ = nullptr;
    barriersOwned_ = false;
    lastExecution_ = {};
    encoding_ = {};
    lastUpright_ = false;
}

// Also releases the orientation pass's screen-sized resources, which Configure leaves alone when
// it only changes the binding.
void NriUpscalerPass::InvalidateScreenResources() {
    ForgetOutput();
    orientation_.InvalidateScreenResources();
}

// Returns to the state after construction, so it can be called repeatedly; Initialize relies on
// that when it starts over.
void NriUpscalerPass::Shutdown() {
    ForgetOutput();
    orientation_.Shutdown();
    device_ = nullptr;
    context_ = nullptr;
    lastDispatch_ = {};
    reason_ = kUpscalerNotInitialized;
}

// Answers for NIS only: it can be false while FsrAvailable or DlssAvailable is true.
bool NriUpscalerPass::Available() const { return device_ != nullptr && context_ != nullptr && reason_.empty(); }

bool NriUpscalerPass::FsrAvailable() const {
    return device_ != nullptr && context_ != nullptr && context_->FsrAvailable();
}

bool NriUpscalerPass::DlssAvailable() const {
    return device_ != nullptr && context_ != nullptr && context_->DlssAvailable();
}

// Asks the context about the bound image, so it is false whenever no output is configured.
bool NriUpscalerPass::OutputOwnedByNri() const {
    return context_ != nullptr && outputImage_ != nullptr && context_->OwnsTexture(outputImage_);
}

}  // namespace Fast::Tavro
