/*
 * Computes camera motion vectors and a reactive mask in one dispatch from a depth image and two
 * guide images. Initialize builds the pipeline plus two uniform buffers and descriptor sets, one
 * per frame-slot parity; Configure writes the screen images into both sets; Execute fills the
 * parity's uniform buffer and records barriers around the dispatch. Configure needs a successful
 * Initialize, and Execute needs a successful Configure since the last invalidation. Failure text
 * and the shared compute objects live in the frame object, which has to outlast the objects built
 * here.
 */
#include "fast/tavro/interop/passes/motion_vector_pass.h"

#include <vulkan/vulkan.h>

#include <cmath>
#include <cstring>

#include "fast/nri/nri.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/temporal/camera_motion_shader.h"
#include "fast/tavro/effects/temporal/temporal_view.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/image_state_key.h"

namespace Fast::Tavro {

namespace {

constexpr std::uint32_t kMotionFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr std::uint32_t kReactiveFormat = VK_FORMAT_R16_SFLOAT;
constexpr std::uint32_t kUniformRange = 3;
constexpr std::uint32_t kMotionSamplerRange = 6;
constexpr std::uint32_t kMotionUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// Both views and both usage bits are required, since the image is written here and sampled
// elsewhere. Execute moves the image as a whole through one tracker, so a binding with several
// mips or with per-mip trackers is turned away.
bool UsableStorage(const NriEffectGraphTransientImageBinding& b, EffectResource resource, std::uint32_t format) {
    return b.resource == resource && b.format == format && b.texture.image != nullptr &&
           b.texture.sampledView != nullptr && b.texture.storageView != nullptr &&
           (b.usage & kMotionUsage) == kMotionUsage && b.width != 0 && b.height != 0 && b.mipCount == 1 &&
           b.layerCount != 0 && b.slot != 255 && b.tracker != nullptr && b.mipTrackers == nullptr;
}

// With a null device the properties stay zeroed, so the format counts as unsupported.
bool StorageSupported(VkPhysicalDevice_T* physicalDevice, std::uint32_t format) {
    VkFormatProperties properties{};
    if (physicalDevice != nullptr) {
        vkGetPhysicalDeviceFormatProperties(physicalDevice, static_cast<VkFormat>(format), &properties);
    }
    return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) != 0;
}

}  // namespace

// Fills the shader's constants from the temporal view and the camera. The view direction is the
// normalised step from eye to target: eye (0,0,0) and target (0,0,-10) have length 10 and give
// forward (0,0,-1). When eye and target nearly coincide there is no direction, and the function
// returns false with out unchanged.
bool BuildMotionVectorState(const TemporalViewState& view, const Renderer3ds::PicaPerspectiveCameraState& camera,
                            DepthConvention convention, std::uint32_t width, std::uint32_t height,
                            std::optional<PicaSurfaceCoordinates> coordinates, MotionVectorState& out) {
    float forward[3];
    for (int i = 0; i < 3; ++i) forward[i] = camera.target[i] - camera.eye[i];
    const float length = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    // Written as a negated comparison so that a NaN length is refused too; length <= 1e-6f would
    // let it through to the division.
    if (!(length > 1e-6f)) return false;
    out = MotionVectorState{};
    // Each matrix is 64 bytes, sixteen floats, copied in the order the view stores them.
    std::memcpy(out.inverse_current_world_to_clip, view.inverse_current_world_to_clip.data(), 64);
    std::memcpy(out.previous_world_to_clip, view.previous_world_to_clip.data(), 64);
    for (int i = 0; i < 3; ++i) {
        out.eye[i] = camera.eye[i];
        out.forward[i] = forward[i] / length;
    }
    out.eye[3] = 1.0f;
    out.forward[3] = 0.0f;
    out.depth_state[0] = camera.near;
    out.depth_state[1] = camera.far;
    out.depth_state[2] = static_cast<float>(static_cast<std::uint8_t>(convention));
    // History validity travels as a float flag, 1 or 0, beside near, far and the depth convention.
    out.depth_state[3] = view.history_valid ? 1.0f : 0.0f;
    out.jitter_state[0] = view.current_jitter_uv[0];
    out.jitter_state[1] = view.current_jitter_uv[1];
    out.jitter_state[2] = view.previous_jitter_uv[0];
    out.jitter_state[3] = view.previous_jitter_uv[1];
    // The third extent word holds the orientation bits: no coordinates give 0, a coordinate value
    // of 0 gives 1, and a value of 1 gives 2 * 1 + 1 = 3, which sets both bits.
    out.extent[0] = width;
    out.extent[1] = height;
    // Bit 0: stored rotated; bit 1: rotated and flipped.
    out.extent[2] = coordinates ? static_cast<std::uint8_t>(2u * coordinates->value + 1u) : 0u;
    out.extent[3] = 0;
    return true;
}

MotionVectorPass::MotionVectorPass() : frame_("motion", "motion vector pass is not initialized") {}

MotionVectorPass::~MotionVectorPass() { Shutdown(); }

// Releases what Initialize built on top of the frame object. Each handle is tested, so a
// half-finished Initialize can be undone, and the members are cleared afterwards, so a second call
// finds nothing to destroy. The core interface comes from the frame object, which is why this runs
// before the frame's own shutdown.
void MotionVectorPass::DestroyObjects() {
    InvalidateScreenResources();
    const nri::CoreInterface* core = frame_.Core();
    if (core != nullptr) {
        // Destroying the pool also frees its descriptor sets, so sets_ is just cleared.
        if (pool_ != nullptr) core->DestroyDescriptorPool(pool_);
        for (std::size_t i = 0; i < uniforms_.size(); ++i) {
            // Unmapping needs a live buffer and the view refers to it, so the buffer goes last.
            if (uniforms_[i] != nullptr && mapped_[i] != nullptr) core->UnmapBuffer(*uniforms_[i]);
            if (uniformViews_[i] != nullptr) core->DestroyDescriptor(uniformViews_[i]);
            if (uniforms_[i] != nullptr) core->DestroyBuffer(uniforms_[i]);
        }
    }
    pool_ = nullptr;
    sets_ = {};
    ready_ = false;
    uniforms_ = {};
    uniformViews_ = {};
    mapped_ = {};
}

// Starts from a full Shutdown, so calling it again rebuilds the pass. A failure partway returns
// with ready_ still false, which makes Configure and Execute refuse; the objects made so far stay
// in the members until the next Shutdown releases them.
bool MotionVectorPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context) {
    Shutdown();
    if (context.Available()) {
        // Checked ahead of the frame, which would word the reactive format's failure as the motion's.
        const char* missing = !StorageSupported(physicalDevice, kMotionFormat)     ? "RGBA16F motion storage is unavailable"
                              : !StorageSupported(physicalDevice, kReactiveFormat) ? "R16F reactive storage is unavailable"
                                                                                     : nullptr;
        if (missing != nullptr) return frame_.Fail(missing);
    }
    PostEffectPassProgram program;
    // A range's position here is its index in later descriptor updates: 0 depth, 1 material guide,
    // 2 motion, 3 uniforms, 4 rigid guide, 5 reactive, 6 sampler. kUniformRange,
    // kMotionSamplerRange and the table in Configure must move along with any reordering.
    program.ranges = {PostEffectPassRange::SampledTexture, PostEffectPassRange::SampledTexture,
                      PostEffectPassRange::StorageTexture, PostEffectPassRange::ConstantBuffer,
                      PostEffectPassRange::SampledTexture, PostEffectPassRange::StorageTexture,
                      PostEffectPassRange::Sampler};
    program.glsl = BuildCameraMotionComputeShader();
    program.shaderName = "tavro_motion_vectors.comp";
    program.sampler = PostEffectPassSampler::Point;
    // Textures, uniforms and sampler share one set, so the allocation below asks for set index 0
    // and the sampler is written into that same set.
    program.twoDescriptorSets = false;
    program.ignoreGlobalSpirvOffsets = true;
    program.deviceFailure = "NRI motion compute device is unavailable";
    program.layoutFailure = "NRI motion pipeline layout creation failed";
    if (!frame_.Initialize(physicalDevice, device, context, program)) return false;

    const nri::CoreInterface* core = frame_.Core();
    nri::Device* nriDevice = frame_.NriDevice();
    // One host-visible buffer per parity, mapped until DestroyObjects, lets Execute update the
    // constants with a plain copy while the neighbouring slot's dispatch reads the other buffer.
    for (std::size_t i = 0; i < uniforms_.size(); ++i) {
        nri::BufferDesc desc;
        desc.size = sizeof(MotionVectorState);
        desc.usage = nri::BufferUsage::CONSTANT_BUFFER;
        if (core->CreateCommittedBuffer(nriDevice, nri::MemoryLocation::HOST_UPLOAD, 0.0f, desc, uniforms_[i]) !=
            nri::Result::SUCCESS) {
            // Nulling the handle after a failed call keeps DestroyObjects from releasing something
            // that was not created.
            uniforms_[i] = nullptr;
            return frame_.Fail("NRI motion uniform creation failed");
        }
        nri::BufferViewDesc view;
        view.buffer = uniforms_[i];
        view.viewType = nri::BufferViewType::CONSTANT;
        view.size = sizeof(MotionVectorState);
        if (core->CreateBufferView(view, uniformViews_[i]) != nri::Result::SUCCESS) {
            uniformViews_[i] = nullptr;
            return frame_.Fail("NRI motion uniform view creation failed");
        }
        mapped_[i] = core->MapBuffer(*uniforms_[i], 0, sizeof(MotionVectorState));
        if (mapped_[i] == nullptr) return frame_.Fail("NRI motion uniform mapping failed");
    }
    // Sized for exactly two sets. Each holds three sampled textures, two storage textures, one
    // constant buffer and one sampler, hence 6, 4, 2 and 2; a new range in the program needs its
    // share here.
    nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = 2;
    poolDesc.samplerMaxNum = 2;
    poolDesc.constantBufferMaxNum = 2;
    poolDesc.textureMaxNum = 6;
    poolDesc.storageTextureMaxNum = 4;
    if (core->CreateDescriptorPool(nriDevice, poolDesc, pool_) != nri::Result::SUCCESS) {
        pool_ = nullptr;
        return frame_.Fail("NRI motion descriptor pool creation failed");
    }
    if (core->AllocateDescriptorSets(*pool_, *frame_.Layout(), 0, sets_.data(), 2, 0) != nri::Result::SUCCESS) {
        sets_ = {};
        return frame_.Fail("NRI motion descriptor allocation failed");
    }
    const nri::Descriptor* sampler[] = {frame_.Sampler()};
    // Uniform buffer and sampler do not depend on the screen size, so they are written once here.
    // Configure later rewrites just the image ranges.
    for (std::size_t i = 0; i < sets_.size(); ++i) {
        const nri::Descriptor* uniform[] = {uniformViews_[i]};
        const nri::DescriptorRangeUpdateDesc uniformUpdate{uniform, 1, 0};
        const nri::DescriptorRangeUpdateDesc samplerUpdate{sampler, 1, 0};
        core->UpdateDescriptorRanges(*sets_[i], kUniformRange, 1, &uniformUpdate);
        core->UpdateDescriptorRanges(*sets_[i], kMotionSamplerRange, 1, &samplerUpdate);
    }
    ready_ = true;
    frame_.Fail({});  // available: no reason
    return true;
}

// Points both descriptor sets at the given images. Repeating a call with the same bindings is
// cheap, so it can precede each frame.
bool MotionVectorPass::Configure(const NriEffectGraphTransientImageBinding& motion,
                                 const NriEffectGraphTransientImageBinding& reactive, VkImage_T* depth,
                                 std::uint32_t depthFormat, VkImage_T* materialGuide,
                                 std::uint32_t materialGuideFormat, VkImage_T* rigidGuide,
                                 std::uint32_t rigidGuideFormat) {
    if (!ready_) return false;
    // One dispatch writes both outputs texel for texel, so they must match in size and be distinct
    // images. A refusal here leaves the previous configuration in place.
    if (!UsableStorage(motion, EffectResource::MotionVectors, kMotionFormat) ||
        !UsableStorage(reactive, EffectResource::ReactiveMask, kReactiveFormat) || motion.width != reactive.width ||
        motion.height != reactive.height || depth == nullptr || materialGuide == nullptr || rigidGuide == nullptr ||
        motion.texture.image == reactive.texture.image) {
        return false;
    }
    const std::array<VkImage_T*, 3> inputs = {depth, materialGuide, rigidGuide};
    // With the bindings unchanged the sets are still right, which spares completing recorded work
    // and rewriting descriptors. The trackers are compared too because Execute plans its barriers
    // through the stored ones.
    if (motion_.width == motion.width && motion_.height == motion.height &&
        motion_.texture.image == motion.texture.image && reactive_.texture.image == reactive.texture.image &&
        motion_.tracker == motion.tracker && reactive_.tracker == reactive.tracker && inputs_ == inputs) {
        return true;
    }
    NriInteropContext& context = *frame_.Context();
    // The sets are bound by recorded work that may still run.
    if (motion_.width != 0 && !context.CompleteRecordedWork()) return false;
    // Forgetting the old images first means that a failure further down leaves null trackers:
    // Execute then refuses, and a retry cannot take the early return above.
    InvalidateScreenResources();

    const std::array<std::uint32_t, 3> formats = {depthFormat, materialGuideFormat, rigidGuideFormat};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The inputs are wrapped with the motion image's width and height, so depth and both
        // guides have to share the output's extent.
        if (!context.WrapTexture(inputs[i], formats[i], VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, motion.width,
                                 motion.height, 1, 1, 1)) {
            return frame_.Fail("NRI motion input wrapping failed");
        }
    }
    const nri::Descriptor* depthView = NriInteropAccess::TextureView(context, depth, false);
    const nri::Descriptor* materialView = NriInteropAccess::TextureView(context, materialGuide, false);
    const nri::Descriptor* rigidView = NriInteropAccess::TextureView(context, rigidGuide, false);
    const nri::Descriptor* motionView = NriInteropAccess::TextureView(context, motion.texture.image, true);
    const nri::Descriptor* reactiveView = NriInteropAccess::TextureView(context, reactive.texture.image, true);
    if (depthView == nullptr || materialView == nullptr || rigidView == nullptr || motionView == nullptr ||
        reactiveView == nullptr) {
        return frame_.Fail("NRI motion texture views are unavailable");
    }
    const std::array<std::pair<std::uint32_t, const nri::Descriptor*>, 5> ranges = {
        {{0, depthView}, {1, materialView}, {2, motionView}, {4, rigidView}, {5, reactiveView}}};
    const nri::CoreInterface* core = frame_.Core();
    // Both sets receive the same images; they differ in the uniform buffer bound at Initialize.
    for (nri::DescriptorSet* set : sets_) {
        for (const auto& range : ranges) {
            const nri::DescriptorRangeUpdateDesc update{&range.second, 1, 0};
            core->UpdateDescriptorRanges(*set, range.first, 1, &update);
        }
    }
    ++descriptorRewrites_;
    // Stored once the sets are complete, since these members are what the early return and Execute
    // rely on.
    motion_ = motion;
    reactive_ = reactive;
    inputs_ = inputs;
    frame_.Fail({});
    return true;
}

// Records one frame: constants, transition to the write states, dispatch, transition to the final
// states. The inputs get no barrier here, so depth and guides must already be readable by the
// compute shader.
bool MotionVectorPass::Execute(VkCommandBuffer_T*, std::uint32_t frameSlot, const TemporalViewState& view,
                               const Renderer3ds::PicaPerspectiveCameraState& camera, DepthConvention convention,
                               const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates) {
    const EffectPassOutputBarrier* motionEntry = plan.Find(EffectResource::MotionVectors);
    const EffectPassOutputBarrier* reactiveEntry = plan.Find(EffectResource::ReactiveMask);
    // Slots 0 and 2 share buffer and set 0, slots 1 and 3 share number 1. The work last recorded
    // with a parity must be finished before that parity is written again.
    const std::uint32_t parity = frameSlot & 1u;
    if (!ready_ || !plan.Valid() || motionEntry == nullptr || reactiveEntry == nullptr ||
        motionEntry->resource == EffectResource::None || reactiveEntry->resource == EffectResource::None ||
        motionEntry->write_state == ResourceAccess::Undefined ||
        reactiveEntry->write_state == ResourceAccess::Undefined || motion_.tracker == nullptr ||
        reactive_.tracker == nullptr || sets_[parity] == nullptr || mapped_[parity] == nullptr) {
        return false;
    }
    NriInteropContext& context = *frame_.Context();
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commands == nullptr) return false;
    MotionVectorState state;
    if (!BuildMotionVectorState(view, camera, convention, motion_.width, motion_.height, coordinates, state)) {
        return false;
    }
    // The copy comes after the last check on the inputs, so a degenerate camera leaves the mapped
    // constants as they were.
    std::memcpy(mapped_[parity], &state, sizeof(state));

    frame_.BeginExecution(plan);
    EffectPassBarrierExecution& execution = frame_.Execution();
    // Moves both outputs in a single barrier call. Planning reads the tracked states without
    // settling them; the commits follow once the barriers are recorded, so a failed call does not
    // leave the trackers claiming a state the images never reached.
    const auto transition = [&](ResourceAccess motionTarget, ResourceAccess reactiveTarget) {
        const ResourceTransition m =
            motion_.tracker->PlanTransition(ImageStateKey(motion_.texture.image), {motionTarget, 0});
        const ResourceTransition r =
            reactive_.tracker->PlanTransition(ImageStateKey(reactive_.texture.image), {reactiveTarget, 0});
        const std::array<NriTextureTransitionDesc, 2> barriers = {{{motion_.texture.image, m, 0, 0},
                                                                  {reactive_.texture.image, r, 0, 0}}};
        if (!NriInteropAccess::CmdTextureBarriers(context, frameSlot, barriers.data(), 2)) return false;
        execution.RecordGraphTransition(m);
        execution.RecordGraphTransition(r);
        motion_.tracker->Commit(m);
        reactive_.tracker->Commit(r);
        return true;
    };
    if (!transition(motionEntry->write_state, reactiveEntry->write_state)) return false;
    // The empty view list and null constants reflect that this pass binds its own set, where
    // images and uniforms already sit.
    frame_.Dispatch(*commands, *pool_, *sets_[parity], {}, nullptr, 0, motion_.width, motion_.height);
    if (!transition(motionEntry->final_state, reactiveEntry->final_state)) return false;
    if (!frame_.Finish()) return false;
    // Updated for fully recorded frames; after a failure it still holds the last successful state.
    lastState_ = state;
    return true;
}

// Drops the image bindings while pool, sets and uniform buffers survive, so Configure alone makes
// the pass usable again. The cleared tracker pointers stop Execute until then.
void MotionVectorPass::InvalidateScreenResources() {
    motion_ = {};
    reactive_ = {};
    inputs_ = {};
    frame_.InvalidateScreenResources();
}

void MotionVectorPass::Shutdown() {
    DestroyObjects();
    frame_.Shutdown();
}

// True when the context owns both output images; without a context or a configuration it is false.
bool MotionVectorPass::OutputsOwnedByNri() const {
    const NriInteropContext* context = frame_.Context();
    return context != nullptr && motion_.texture.image != nullptr && reactive_.texture.image != nullptr &&
           context->OwnsTexture(motion_.texture.image) && context->OwnsTexture(reactive_.texture.image);
}

bool MotionVectorPass::ComputeOwnedByNri() const {
    return ready_ && frame_.ComputeOwnedByNri() && pool_ != nullptr && uniforms_[0] != nullptr;
}

}  // namespace Fast::Tavro
