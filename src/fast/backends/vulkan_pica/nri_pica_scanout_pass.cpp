/*
 * Draws the scanout picture from eleven source images into either the swap chain or an offscreen
 * canvas, using NRI on the caller's Vulkan images. Initialize builds the layout, sampler and
 * descriptor rings, Configure or ConfigureOffscreen then fixes a target format, and only after
 * that can Execute record a frame. Programs exist per set of effect switches and are built on
 * first use, or ahead of time through Prepare on a queue. The reason string is the shared gate:
 * while it holds text, no target can be configured. The outline helper records through the same
 * recorder, tracker and execution record.
 */
#include "fast/backends/vulkan_pica/nri_pica_scanout_pass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "fast/backends/vulkan_pica/environment_switch.h"
#include "fast/backends/vulkan_pica/nri_pica_scanout_outline.h"
#include "fast/backends/vulkan_pica/nri_pica_scanout_recorder.h"
#include "fast/nri/nri.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/display/pica_guide_diagnostic_shader_library.h"
#include "fast/tavro/effects/display/pica_scanout_policy.h"
#include "fast/tavro/effects/display/pica_scanout_program_switches.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {
namespace {

constexpr const char* kScanoutNotInitialized = "NRI PICA scanout is not initialized";
// Each scanout consumes one set, so a frame can record eight on its ring: used runs from 0 to 7,
// and with used at 8 a further call in that frame is refused.
constexpr std::uint32_t kSetsPerRing = 8;
constexpr std::uint32_t kSourceCount = 11;
constexpr std::uint32_t kRootBytes = 128;
// Marks a ring that no frame has claimed. It differs from a real frame identity, so the next
// scanout resets the count.
constexpr std::uint64_t kNoIdentity = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t kTargetUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
constexpr std::uint32_t kSourceUsage = VK_IMAGE_USAGE_SAMPLED_BIT;
// Range 11 is the sampler; range 12 the packed outline surface guide, 13 the outline window guide.
constexpr std::uint32_t kSamplerRange = kSourceCount;
constexpr std::uint32_t kSurfaceRange = kSourceCount + 1;
constexpr std::uint32_t kWindowRange = kSourceCount + 2;
// Textures per set: 11 sources plus the 2 outline guides make 13. The sampler comes on top, which
// gives the layout 14 ranges.
constexpr std::uint32_t kGuideTextureCount = kSourceCount + 2;

// Throwing lets Build stop at the first failed step; Initialize catches it and keeps the message
// as the reason.
void Require(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

// The extent a reciprocal stands for: the nearest integer, since 1 / (1 / 240.0f) falls just short of
// 240 in single precision; 1 for a word that is not positive.
std::uint32_t ExtentOfReciprocal(const std::array<std::uint8_t, 128>& push, std::size_t offset) {
    float reciprocal = 0.0f;
    std::memcpy(&reciprocal, push.data() + offset, sizeof(reciprocal));
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (!(reciprocal > 0.0f)) return 1;
    const double extent = std::nearbyint(1.0 / static_cast<double>(reciprocal));
    // The clamp keeps the cast in range: a reciprocal of 4.0 rounds to 0 and becomes 1, and one of
    // 0.000001 gives a million and becomes 65535.
    return extent < 1.0 ? 1u : extent > 65535.0 ? 65535u : static_cast<std::uint32_t>(extent);
}

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would turn it into a
// negative offset.
std::int16_t Saturate16(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

}  // namespace

// The recorder points at the tracker and lastExecution in this object, and the outline points at
// the recorder. An initialized Impl must therefore stay at its address; moving the pass moves only
// the owning pointer.
struct NriPicaScanoutPass::Impl {
    struct Ring {
        nri::DescriptorPool* pool = nullptr;
        std::array<nri::DescriptorSet*, kSetsPerRing> sets{};
        std::uint64_t serial = kNoIdentity;
        std::uint32_t used = 0;
    };

    VkDevice device = VK_NULL_HANDLE;
    VkFormat baseFormat = VK_FORMAT_UNDEFINED;
    ResourceStateTracker tracker;
    EffectPassBarrierExecution lastExecution;
    // Starts with text so that a pass that was never initialized refuses to be configured. Empty
    // means usable; a failed program build fills it again.
    std::string reason = kScanoutNotInitialized;
    std::uint8_t solid = 0;
    // The interop context, its core interface and the layout every scanout program shares, which the
    // outline records with too.
    NriPicaScanoutRecorder recorder;
    // The whole scanout program; a masked outline draws with its own.
    NriPicaScanoutPipelines pipelines{};
    nri::Descriptor* sampler = nullptr;
    VkFormat offscreenFormat = VK_FORMAT_UNDEFINED;
    std::array<Ring, 2> rings{};
    int diagnosticMode = 0;
    NriPicaScanoutOutline outline;

    // A program made on the preparation queue: its pipelines land in `staged` and join `pipelines` when
    // taken.
    struct Background {
        std::shared_ptr<Renderer3ds::PicaPreparationTask> task;
        Renderer3ds::PicaPreparationQueue* queue = nullptr;
        bool offscreen = false;
        std::size_t variant = 0;
        NriPicaScanoutPipelines staged{};
        // Kept apart from the pass's own reason, so a failed background build does not disable the
        // pass.
        std::string reason;
    };
    // At most one build is pending. It lives on the heap because the queued task holds a reference
    // to it, and it may be released only after that task has finished.
    std::unique_ptr<Background> background;

    // Takes a finished background program in, waiting for it with `wait`; true when none is left.
    bool TakeBackground(bool wait);

    void Build(nri::Device* kitDevice);
    // Relies on slot 0 being the one ConfigureTarget fills from default switches, so it tells
    // whether the swap chain has been configured.
    bool TargetPipelinesReady() const { return pipelines.Ready(false, 0); }
    // The whole program's pipelines for the switches, built when missing.
    bool EnsureWhole(bool offscreen, VkFormat format, PicaScanoutProgramSwitches switches) {
        const std::size_t variant = switches.Index();
        return pipelines.Ready(offscreen, variant) ||
               recorder.BuildProgram(pipelines, offscreen, format, variant,
                                     NriPicaScanoutFragmentShader(offscreen, switches), reason);
    }
    // The canvas's, or the swap chain's, pipelines with every effect off in `format`.
    bool ConfigureTarget(bool offscreen, VkFormat format);
};

// Each object is stored in the state as soon as it is made. If a later step throws, the earlier
// ones stay there for the next Shutdown to release.
void NriPicaScanoutPass::Impl::Build(nri::Device* kitDevice) {
    const nri::CoreInterface* core = recorder.core;
    std::array<nri::DescriptorRangeDesc, kGuideTextureCount + 1> ranges{};
    for (std::uint32_t i = 0; i < kSourceCount; ++i) {
        // One range per binding, with range index and binding number equal, so Execute can address
        // ranges by binding.
        ranges[i] = {i, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER};
    }
    ranges[kSamplerRange] = {kSamplerRange, 1, nri::DescriptorType::SAMPLER, nri::Stage::FRAGMENT_SHADER};
    ranges[kSurfaceRange] = {kSurfaceRange, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER};
    ranges[kWindowRange] = {kWindowRange, 1, nri::DescriptorType::TEXTURE, nri::Stage::FRAGMENT_SHADER};
    const nri::DescriptorSetDesc set{0, ranges.data(), static_cast<std::uint32_t>(ranges.size())};
    const nri::RootConstantDesc constants{0, kRootBytes, nri::Stage::FRAGMENT_SHADER};
    nri::PipelineLayoutDesc layoutDesc;
    layoutDesc.rootConstants = &constants;
    layoutDesc.rootConstantNum = 1;
    layoutDesc.descriptorSets = &set;
    layoutDesc.descriptorSetNum = 1;
    layoutDesc.shaderStages = nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER;
    Require(core->CreatePipelineLayout(kitDevice, layoutDesc, recorder.layout) == nri::Result::SUCCESS,
            "NRI scanout layout creation failed");

    nri::SamplerDesc samplerDesc;
    samplerDesc.magnification = nri::Filter::LINEAR;
    samplerDesc.minification = nri::Filter::LINEAR;
    samplerDesc.mip = nri::Filter::NEAREST;
    samplerDesc.mipMax = 1000.0f;
    // Clamping keeps linear filtering at the border from blending in texels of the opposite edge.
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = nri::AddressMode::CLAMP_TO_EDGE;
    Require(core->CreateSampler(kitDevice, samplerDesc, sampler) == nri::Result::SUCCESS,
            "NRI scanout sampler creation failed");

    const nri::Descriptor* samplers[] = {sampler};
    const nri::DescriptorRangeUpdateDesc samplerUpdate{samplers, 1, 0};
    for (Ring& ring : rings) {
        nri::DescriptorPoolDesc poolDesc;
        poolDesc.descriptorSetMaxNum = kSetsPerRing;
        // Room for every set at once: 8 sets of 13 textures, 104 in each pool.
        poolDesc.textureMaxNum = kSetsPerRing * kGuideTextureCount;
        poolDesc.samplerMaxNum = kSetsPerRing;
        Require(core->CreateDescriptorPool(kitDevice, poolDesc, ring.pool) == nri::Result::SUCCESS,
                "NRI scanout descriptor pool creation failed");
        Require(core->AllocateDescriptorSets(*ring.pool, *recorder.layout, 0, ring.sets.data(), kSetsPerRing, 0) ==
                    nri::Result::SUCCESS,
                "NRI scanout descriptor allocation failed");
        for (nri::DescriptorSet* descriptorSet : ring.sets) {
            // The sampler never changes, so it is written once here and Execute rewrites only the
            // texture ranges around it.
            core->UpdateDescriptorRanges(*descriptorSet, kSamplerRange, 1, &samplerUpdate);
        }
    }
}

bool NriPicaScanoutPass::Impl::TakeBackground(bool wait) {
    if (background == nullptr) return true;
    Background& build = *background;
    // The staged pipelines are written by the task, so they are not touched until the queue
    // reports it finished or Complete has returned.
    if (!build.queue->Finished(*build.task)) {
        if (!wait) return false;
        build.queue->Complete(*build.task);
    }
    // A failed build leaves nothing: the frame that needs the program builds it and keeps the reason.
    const auto take = [&](NriPicaScanoutVariants& into, NriPicaScanoutVariants& from) {
        // If the slot was filled in the meantime, the pipeline there is kept, since recorded
        // commands may already use it, and the staged one is destroyed. Clearing the staged entry
        // leaves a single owner.
        nri::Pipeline*& made = from[build.variant];
        if (into[build.variant] == nullptr) {
            into[build.variant] = made;
        } else {
            recorder.core->DestroyPipeline(made);
        }
        made = nullptr;
    };
    if (build.offscreen) {
        take(pipelines.offscreen, build.staged.offscreen);
    } else if (build.staged.base[build.variant] != nullptr && build.staged.overlay[build.variant] != nullptr) {
        take(pipelines.base, build.staged.base);
        take(pipelines.overlay, build.staged.overlay);
    } else {
        recorder.DestroyPrograms(build.staged, false);
    }
    // Drops the storage the task's closure refers to, so it has to come after the finish check
    // above.
    background.reset();
    return true;
}

bool NriPicaScanoutPass::Impl::ConfigureTarget(bool offscreen, VkFormat format) {
    // Another format retires every program of the target, the outline's draws too, which recorded work may
    // still use; the same format keeps them.
    VkFormat& configured = offscreen ? offscreenFormat : baseFormat;
    if (configured != format) {
        // A program still being made for the old format goes with the others.
        TakeBackground(true);
        // Leaving here keeps the old programs together with the old format, so the target still
        // matches what is configured.
        if (configured != VK_FORMAT_UNDEFINED && !recorder.context->CompleteRecordedWork()) return false;
        recorder.DestroyPrograms(pipelines, offscreen);
        outline.DestroyDraws(offscreen);
        // Cleared before the build, so a failure below leaves the target unconfigured instead of
        // pairing the old format with programs that are gone. Execute and Prepare compare against
        // this value.
        configured = VK_FORMAT_UNDEFINED;
    }
    if (!EnsureWhole(offscreen, format, {})) return false;
    configured = format;
    return true;
}

NriPicaScanoutPass::NriPicaScanoutPass() : impl_(std::make_unique<Impl>()) {}

NriPicaScanoutPass::~NriPicaScanoutPass() {
    // A pass that has been moved from has no state, and Shutdown dereferences it.
    if (impl_) Shutdown();
}

// The state keeps its heap address, so its internal pointers and a pending task's reference remain
// valid.
NriPicaScanoutPass::NriPicaScanoutPass(NriPicaScanoutPass&&) noexcept = default;

NriPicaScanoutPass& NriPicaScanoutPass::operator=(NriPicaScanoutPass&& other) noexcept {
    if (this != &other) {
        if (impl_) Shutdown();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

// Can be called again: earlier objects are released first. On false the reason says why, and the
// pass stays unusable until a later call succeeds.
bool NriPicaScanoutPass::Initialize(VkDevice device, NriInteropContext& context) {
    if (!impl_) impl_ = std::make_unique<Impl>();
    Shutdown();
    Impl& state = *impl_;
    state.device = device;
    // The two null members are the core interface and the layout, filled in further down. Shutdown
    // keys on the core, so the early returns below leave it nothing to destroy.
    state.recorder = {&context, nullptr, nullptr, &state.tracker, &state.lastExecution};
    // The outline keeps the recorder's address and not a copy, so it sees the core and layout once
    // they are set.
    state.outline.Bind(state.recorder);
    state.diagnosticMode = ResolvePicaGuideDiagnosticMode(std::nullopt);
    // Only the exact value 1 turns this on. Execute then clears the swap chain to green and draws
    // nothing, while offscreen canvases are drawn as usual.
    if (const char* solid = std::getenv("CORVANE_VULKAN_SCANOUT_SOLID"); solid != nullptr && std::strcmp(solid, "1") == 0) {
        state.solid = 1;
        std::fputs("CORVANE_VULKAN_SCANOUT_SOLID enabled=1 color=green\n", stderr);
    }
    if (Renderer3ds::DisabledByEnvironment("TAVRO_GRAPHICS_NRI_SCANOUT")) {
        state.reason = "NRI PICA scanout disabled by environment";
        return false;
    }
    if (!context.Available()) {
        state.reason = context.UnavailableReason();
        return false;
    }
    if (!context.DynamicRenderingAvailable()) {
        state.reason = "NRI PICA scanout requires VK_KHR_dynamic_rendering";
        return false;
    }
    if (device == VK_NULL_HANDLE) {
        state.reason = "NRI PICA scanout device is invalid";
        return false;
    }
    try {
        nri::Device* kitDevice = NriInteropAccess::Device(context);
        state.recorder.core = NriInteropAccess::Core(context);
        Require(kitDevice != nullptr && state.recorder.core != nullptr, "NRI scanout device unavailable");
        state.Build(kitDevice);
    } catch (const std::exception& failure) {
        state.reason = failure.what();
        return false;
    }
    state.reason.clear();
    return true;
}

void NriPicaScanoutPass::Shutdown() {
    Impl& state = *impl_;
    if (const nri::CoreInterface* core = state.recorder.core; core != nullptr) {
        // The pending task uses the core and the layout, so it has to end before either is
        // destroyed.
        state.TakeBackground(true);
        for (Impl::Ring& ring : state.rings) core->DestroyDescriptorPool(ring.pool);
        state.recorder.DestroyPrograms(state.pipelines, false);
        state.recorder.DestroyPrograms(state.pipelines, true);
        // The outline releases its objects through the recorder and tracker, so this must precede
        // the reset at the end.
        state.outline.Destroy();
        core->DestroyDescriptor(state.sampler);
        core->DestroyPipelineLayout(state.recorder.layout);
    }
    // Returns every field to its starting value, including the reason text and both formats, so
    // the pass needs Initialize and Configure again.
    state = Impl{};
}

bool NriPicaScanoutPass::Configure(VkFormat format) {
    Impl& state = *impl_;
    // The undefined format is refused because the state uses it to mark a target that is not
    // configured.
    if (format == VK_FORMAT_UNDEFINED || !state.reason.empty()) return false;
    return state.ConfigureTarget(false, format);
}

bool NriPicaScanoutPass::ConfigureOffscreen(VkFormat format) {
    Impl& state = *impl_;
    if (format == VK_FORMAT_UNDEFINED || !state.reason.empty()) return false;
    return state.ConfigureTarget(true, format);
}

// True means there is nothing to wait for, which includes a disabled pass or a format other than
// the configured one. False means a build is under way, so ask again: the first call submits the
// task, and a later one takes the finished pipelines in and finds them ready.
bool NriPicaScanoutPass::Prepare(bool offscreen, VkFormat format, const PicaScanoutProgramSwitches& switches,
                                 Renderer3ds::PicaPreparationQueue& queue) {
    Impl& state = *impl_;
    if (!state.reason.empty() || (offscreen ? state.offscreenFormat : state.baseFormat) != format) return true;
    state.TakeBackground(false);
    const std::size_t variant = switches.Index();
    if (state.pipelines.Ready(offscreen, variant)) return true;
    // One build at a time: a request for other switches waits until the pending one has been
    // collected.
    if (state.background != nullptr) return false;
    state.background = std::make_unique<Impl::Background>();
    Impl::Background& build = *state.background;
    build.queue = &queue;
    build.offscreen = offscreen;
    build.variant = variant;
    // The recorder is captured by value and the results by reference. The task writes only to the
    // staged storage, so the pipelines Execute reads change only in TakeBackground.
    build.task = queue.Submit([&build, recorder = state.recorder, offscreen, format, variant, switches] {
        recorder.BuildProgram(build.staged, offscreen, format, variant,
                              NriPicaScanoutFragmentShader(offscreen, switches), build.reason);
    });
    return false;
}

bool NriPicaScanoutPass::PreparationDone(bool wait) { return impl_ == nullptr || impl_->TakeBackground(wait); }

// Checks the request, settles the programs, wraps the images, moves the target into its write
// state, draws, and moves it to its final state. The target must have been configured with exactly
// the format named in the description.
bool NriPicaScanoutPass::Execute(const NriPicaScanoutDesc& desc, const EffectPassBarrierPlan& plan) {
    Impl& state = *impl_;
    const bool offscreen = desc.offscreen != 0;
    const bool overlay = desc.overlay_presentation != 0;
    const EffectPassOutputBarrier* entry =
        plan.Find(offscreen ? EffectResource::SceneCompositionOutput : EffectResource::PresentationTarget);
    if (offscreen) {
        // An overlay is refused here because overlay pipelines exist only for the swap chain.
        if (!state.pipelines.Ready(true, 0) || overlay || desc.target_format != state.offscreenFormat) {
            return false;
        }
    } else if (!state.TargetPipelinesReady() || desc.target_format != state.baseFormat) {
        return false;
    }
    if (desc.command_buffer == VK_NULL_HANDLE || desc.target_image == VK_NULL_HANDLE ||
        desc.target_view == VK_NULL_HANDLE || desc.target_width == 0 || desc.target_height == 0) {
        return false;
    }
    if (!plan.Valid() || entry == nullptr || entry->write_state == ResourceAccess::Undefined) return false;
    // All eleven sources are bound whichever effects are on, so a single missing image refuses the
    // scanout.
    if (std::any_of(desc.source_images.begin(), desc.source_images.end(),
                    [](VkImage image) { return image == VK_NULL_HANDLE; })) {
        return false;
    }
    const bool solid = state.solid != 0 && !offscreen;
    // The switches come from the same bytes the shader receives, so the chosen program always
    // agrees with its constants.
    const PicaScanoutProgramSwitches switches = PicaScanoutProgramSwitchesOf(desc.push_constants.data());
    const std::size_t variant = switches.Index();
    const NriPicaOutlinePlan outline = PlanNriPicaOutline(solid, switches, desc.push_constants, state.diagnosticMode);
    const int maskRadius = outline.maskRadius;
    const bool masked = outline.Masked();
    // The first scanout with these switches builds their programs (in the configured format, checked
    // above); a failure disables the pass.
    const VkFormat format = desc.target_format;
    // The program being made in the background is taken in, and waited for when this frame needs it.
    state.TakeBackground(state.background != nullptr && state.background->offscreen == offscreen &&
                         state.background->variant == variant);
    // A solid frame only clears and needs no program. A masked frame needs its inside and outside
    // pair in place of the whole program, so just the kind that will be drawn is built.
    if (!solid && !(masked ? state.outline.EnsureDraws(offscreen, format, switches, maskRadius, state.reason)
                           : state.EnsureWhole(offscreen, format, switches))) {
        return false;
    }
    NriInteropContext& context = *state.recorder.context;
    const nri::CoreInterface& core = *state.recorder.core;
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, desc.frame_slot);
    if (commands == nullptr) return false;
    // The lowest bit of the slot picks the ring: slots 0 and 2 share ring 0, slots 1 and 3 ring 1.
    Impl::Ring& ring = state.rings[desc.frame_slot & 1u];
    if (ring.pool == nullptr) return false;
    // A new identity starts again at set 0 and overwrites descriptors, so the ring's previous
    // frame must have finished on the GPU by then. Further scanouts of the same frame go on to the
    // next set.
    if (ring.serial != desc.frame_identity) {
        ring.serial = desc.frame_identity;
        ring.used = 0;
    } else if (ring.used >= kSetsPerRing) {
        return false;
    }

    if (!context.WrapTexture(desc.target_image, static_cast<std::uint32_t>(desc.target_format), VK_IMAGE_TYPE_2D,
                             kTargetUsage, desc.target_width, desc.target_height, 1, 1, 1)) {
        return false;
    }
    nri::Descriptor* attachment = NriInteropAccess::ColorAttachmentView(context, desc.target_image);
    if (attachment == nullptr) return false;
    // The source size is recovered from the constants: reciprocals of 400 and 240 give 400 by 240.
    // Every source is wrapped at this one size, so they must all share it.
    const std::uint32_t sourceWidth = ExtentOfReciprocal(desc.push_constants, offsetof(ScanoutState, inverse_size));
    const std::uint32_t sourceHeight =
        ExtentOfReciprocal(desc.push_constants, offsetof(ScanoutState, inverse_size) + sizeof(float));
    std::array<const nri::Descriptor*, kSourceCount> views{};
    for (std::uint32_t i = 0; i < kSourceCount; ++i) {
        if (!context.WrapTexture(desc.source_images[i], static_cast<std::uint32_t>(desc.source_formats[i]),
                                 VK_IMAGE_TYPE_2D, kSourceUsage, sourceWidth, sourceHeight, 1, 1, 1)) {
            return false;
        }
        views[i] = NriInteropAccess::TextureView(context, desc.source_images[i], false);
        if (views[i] == nullptr) return false;
    }

    const std::uint64_t key = NriPicaScanoutRecorder::Key(desc.target_image);
    if (overlay) {
        // An overlay draws over what is already there, so a target without a tracked state is
        // taken to be in the present state, which preserves its contents. Any other scanout
        // forgets the state and lets the contents go.
        if (!state.tracker.Find(key)) state.tracker.Commit({key, {}, {ResourceAccess::Present}});
    } else {
        state.tracker.Forget(key);
    }
    // Starts a fresh record, so it has to come before the first transition is logged, including
    // those the outline adds.
    state.lastExecution = plan.BeginExecution(1);
    NriTextureTransitionDesc before{desc.target_image, state.tracker.PlanTransition(key, {entry->write_state})};
    // A forgotten target's contents are dropped, but not its earlier users: an offscreen canvas
    // composed again in the same command buffer may still be read by the copy that sampled it.
    if (before.transition.before.access == ResourceAccess::Undefined) before.sourceStageMask = nri::Stage::ALL;
    if (!NriInteropAccess::CmdTextureBarriers(context, desc.frame_slot, &before, 1)) return false;
    state.lastExecution.RecordGraphTransition(before.transition);
    state.tracker.Commit(before.transition);

    // The outline's guides at the extent every source has (the wraps above), its mask's depth at the
    // target's; without them bindings 12 and 13 name the geometry guide, source 10.
    state.outline.Track(desc.frame_identity, outline);
    // This can replace guides whose extent changed, so it runs before their views are fetched and
    // written into the set.
    if (!state.outline.Prepare(outline, sourceWidth, sourceHeight, desc.target_width, desc.target_height,
                               state.reason)) {
        return false;
    }
    NriPicaScanoutOutline::Views guides;
    if (!state.outline.ViewsOf(outline, views[10], guides)) return false;

    // A set is taken only once everything it will name exists, so the refusals above do not use
    // one up.
    nri::DescriptorSet& set = *ring.sets[ring.used++];
    std::array<nri::DescriptorRangeUpdateDesc, kSourceCount> updates{};
    for (std::uint32_t i = 0; i < kSourceCount; ++i) updates[i] = {&views[i], 1, 0};
    core.UpdateDescriptorRanges(set, 0, kSourceCount, updates.data());
    const std::array<nri::DescriptorRangeUpdateDesc, 2> guideUpdates{{{&guides.surface, 1, 0}, {&guides.window, 1, 0}}};
    // Ranges 12 and 13 are written apart from 0 to 10, which skips the sampler in range 11.
    core.UpdateDescriptorRanges(set, kSurfaceRange, 2, guideUpdates.data());

    core.CmdSetDescriptorPool(*commands, *ring.pool);
    // The outline opens renderings of its own and these cannot nest, so it records before the
    // target's rendering begins. The pool is already set because its draws use the same descriptor
    // set.
    if (!state.outline.Record(outline, desc, *commands, set)) return false;
    nri::AttachmentDesc color;
    color.descriptor = attachment;
    // Only a drawn overlay keeps the existing picture; a solid frame clears even when it is an
    // overlay.
    color.loadOp = overlay && !solid ? nri::LoadOp::LOAD : nri::LoadOp::CLEAR;
    if (solid) {
        color.clearValue.color32f[0] = 0.0f;
        color.clearValue.color32f[1] = 1.0f;
        color.clearValue.color32f[2] = 0.0f;
        color.clearValue.color32f[3] = 1.0f;
    } else {
        std::copy(desc.clear_color.begin(), desc.clear_color.end(), color.clearValue.color32f);
    }
    nri::RenderingDesc rendering;
    rendering.colors = &color;
    rendering.colorNum = 1;
    if (masked) {
        rendering.depth.descriptor = guides.depth;
        rendering.depth.loadOp = nri::LoadOp::CLEAR;
        // The depth matters only between the two draws of this rendering, so it is not stored.
        rendering.depth.storeOp = nri::StoreOp::DONT_CARE;
        rendering.depth.clearValue.depthStencil.depth = 1.0f;
    }
    core.CmdBeginRendering(*commands, rendering);
    if (!solid) {
        nri::Viewport viewport;
        viewport.x = desc.viewport.x;
        viewport.y = desc.viewport.y;
        viewport.width = desc.viewport.width;
        viewport.height = desc.viewport.height;
        // Scissor offsets are signed and may lie far off the target; saturating keeps them on the
        // same side.
        const nri::Rect scissor{Saturate16(desc.scissor.x), Saturate16(desc.scissor.y),
                                static_cast<nri::Dim_t>(desc.scissor.width),
                                static_cast<nri::Dim_t>(desc.scissor.height)};
        const auto draw = [&](const nri::Pipeline& pipeline) {
            state.recorder.RecordFullScreenDraw(*commands, pipeline, set, desc.push_constants, viewport, scissor);
        };
        if (masked) {
            for (const nri::Pipeline* pipeline : state.outline.Draws(offscreen, overlay, variant, maskRadius)) {
                draw(*pipeline);
            }
        } else {
            draw(*state.pipelines.Of(offscreen, overlay)[variant]);
        }
    }
    core.CmdEndRendering(*commands);

    // Planned from the write state committed above, and issued after the rendering has ended.
    const NriTextureTransitionDesc after{desc.target_image, state.tracker.PlanTransition(key, {entry->final_state})};
    if (!NriInteropAccess::CmdTextureBarriers(context, desc.frame_slot, &after, 1)) return false;
    state.lastExecution.RecordGraphTransition(after.transition);
    state.tracker.Commit(after.transition);
    return true;
}

// Forgets image states and ring use but keeps programs and formats. The outline's images lose
// their tracked state too, so their next transition waits on all stages.
void NriPicaScanoutPass::ResetTargets() {
    Impl& state = *impl_;
    state.tracker.Clear();
    state.lastExecution = EffectPassBarrierExecution{};
    for (Impl::Ring& ring : state.rings) {
        ring.serial = kNoIdentity;
        ring.used = 0;
    }
}

// Stricter than the pipeline check below: a variant that failed to build leaves text in the
// reason, which makes this false even though the swap chain's first program still exists.
bool NriPicaScanoutPass::Available() const { return impl_->reason.empty() && impl_->TargetPipelinesReady(); }

bool NriPicaScanoutPass::PipelineOwnedByNri() const { return impl_->TargetPipelinesReady(); }

bool NriPicaScanoutPass::DescriptorsOwnedByNri() const {
    const Impl& state = *impl_;
    return state.sampler != nullptr && state.rings[0].pool != nullptr && state.rings[1].pool != nullptr;
}

// The reference follows the live state, so the next Execute that gets as far as its barriers
// replaces what it shows.
const EffectPassBarrierExecution& NriPicaScanoutPass::LastBarrierExecution() const { return impl_->lastExecution; }

const std::string& NriPicaScanoutPass::UnavailableReason() const { return impl_->reason; }

}  // namespace Fast::Tavro
