/*
 * Computes ambient occlusion in two compute dispatches, a half-size multiscale pass into a scratch
 * image and a resolve into the effect graph's output. On request, two more dispatches reduce the
 * result to a 1x1 image that can be copied. Initialize makes the pipelines, Configure the images
 * and descriptor sets for one output and input pair, and Execute records the work;
 * RecordNearestDepth may follow and reuses the constants of that Execute. The four programs share
 * one pipeline layout, so each set has the same five ranges. Image states are tracked per image,
 * and every barrier goes through Transition.
 */
#include "fast/tavro/interop/passes/ambient_occlusion_pass.h"

#include <vulkan/vulkan.h>

#include <bit>
#include <exception>
#include <vector>

#include "fast/nri/nri.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/image_state_key.h"
#include "fast/tavro/interop/passes/sampled_storage_format.h"
#include "fast/tavro/settings/effects_settings.h"

namespace Fast::Tavro {

namespace {

constexpr std::uint32_t kOutputFormat = VK_FORMAT_R32_SFLOAT;
constexpr std::uint32_t kScratchFormat = VK_FORMAT_R16G16_SFLOAT;
constexpr std::uint32_t kUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// The output must be a single-mip, single-layer, single-sample R32 float image that can be both
// sampled and written. One tracker must cover it, which is why per-mip trackers are refused.
bool UsableOutput(const NriEffectGraphTransientImageBinding& b) {
    return b.resource == EffectResource::AmbientOcclusionOutput && b.texture.image != nullptr &&
           b.format == kOutputFormat && b.width != 0 && b.height != 0 && b.mipCount == 1 && b.layerCount == 1 &&
           b.samples == 1 && (b.usage & kUsage) == kUsage && b.slot != 255 && b.texture.sampledView != nullptr &&
           b.texture.storageView != nullptr && b.tracker != nullptr && b.mipTrackers == nullptr;
}

}  // namespace

// Gives a squared length, to match squared differences. The 8-bit value is about 6.15e-5. For half
// floats, 2^-20 is the square of 2^-10, the step just above 1.0. Other formats get 0, meaning no
// tolerance.
float GtaoNormalEpsilonSquared(std::uint32_t normalFormat) {
    switch (normalFormat) {
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_UNORM: return std::bit_cast<float>(0x38810183u);  // (2 / 255)^2
        case VK_FORMAT_R16G16B16A16_SFLOAT: return 0x1p-20f;
        default: return 0.0f;
    }
}

Renderer::GtaoState BuildGtaoState(std::uint32_t width, std::uint32_t height,
                                   const Renderer3ds::PicaPerspectiveCameraState& camera, bool linearDepth,
                                   const EffectsSettings& settings, PicaSurfaceCoordinates coordinates,
                                   std::uint32_t normalFormat) {
    const AmbientOcclusionSettings& ao = settings.AO;
    // p00 and p11 are divisors below, so the projection must have both non-zero.
    const float p00 = camera.projection[0];
    const float p11 = camera.projection[5];
    const float p20 = camera.projection[8];
    const float p21 = camera.projection[9];
    // The screen's x runs along the surface's v (reversed when flipped), its y along u.
    const float s = (coordinates.value & 1u) != 0 ? -1.0f : 1.0f;
    Renderer::GtaoState state;
    state.extent = {width, height};
    state.padding = 0;
    state.quality = ao.Quality;
    // Each vector holds factors for u and v and then a constant. With p00 = 2, p20 = 0 and s = 1,
    // view_x is {0, 1, -0.5, 0}, so x runs from -0.5 at v = 0 to 0.5 at v = 1. With s = -1 it is
    // {0, -1, 0.5, 0} and runs the other way.
    state.view_x = {0.0f, 2.0f * s / p00, (p20 - s) / p00, 0.0f};
    state.view_y = {2.0f / p11, 0.0f, (p21 - 1.0f) / p11, 0.0f};
    // The last value tells the two depth kinds apart, and the first changes with it. Near 0.5 and
    // far 100 give {0.5, 100, 99.5, 1} for linear depth and {50, 100, 99.5, 0} otherwise.
    state.depth = {linearDepth ? camera.near : camera.near * camera.far, camera.far, camera.far - camera.near,
                   linearDepth ? 1.0f : 0.0f};
    state.radius_fade = {ao.DetailRadius, ao.Radius, ao.FadeOutFrom, ao.FadeOutTo};
    state.response = {ao.DetailStrength, ao.Strength, ao.ShadowPower, ao.ShadowClamp};
    state.edge_filter = {ao.Sharpness, GtaoNormalEpsilonSquared(normalFormat), 0.0f, 0.0f};
    return state;
}

AmbientOcclusionPass::AmbientOcclusionPass() : frame_("AO", "NRI ambient occlusion is not initialized") {}

AmbientOcclusionPass::~AmbientOcclusionPass() { Shutdown(); }

// Starts from a full Shutdown, so it can be called again with another device or context.
bool AmbientOcclusionPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                      NriInteropContext& context) {
    Shutdown();
    // With an unavailable context the format check is skipped, and frame_.Initialize is left to
    // report the failure.
    if (context.Available()) {
        if (!SampledStorageFormat(physicalDevice, kScratchFormat)) {
            return frame_.Fail("NRI AO requires sampled/storage RG16F");
        }
    }
    PostEffectPassProgram program;
    // The order fixes the range indices: 0 to 2 are sampled textures, 3 is the storage texture and
    // 4 the sampler. The table in Rebuild must follow the same order.
    program.ranges = {PostEffectPassRange::SampledTexture, PostEffectPassRange::SampledTexture,
                      PostEffectPassRange::SampledTexture, PostEffectPassRange::StorageTexture,
                      PostEffectPassRange::Sampler};
    // All four programs take the whole GtaoState as root constants, so its size and layout must
    // match what the shaders declare.
    program.rootConstantBytes = sizeof(Renderer::GtaoState);
    program.glsl = Renderer::BuildMultiscaleGtaoShader();
    program.shaderName = "multiscale_gtao.comp";
    program.sampler = PostEffectPassSampler::Point;
    program.twoDescriptorSets = false;
    program.ignoreGlobalSpirvOffsets = true;
    program.deviceFailure = "NRI AO device unavailable";
    program.layoutFailure = "NRI AO pipeline layout failed";
    program.pipelineFailure = "NRI AO pipeline failed";
    program.samplerFailure = "NRI AO sampler failed";
    if (!frame_.Initialize(physicalDevice, device, context, program)) return false;

    // These three pipelines belong to this pass and are destroyed in Shutdown; the multiscale one
    // belongs to frame_.
    resolvePipeline_ =
        frame_.CreateProgram(Renderer::BuildMultiscaleGtaoResolveShader(), "multiscale_gtao_resolve.comp");
    reachTilesPipeline_ = frame_.CreateProgram(Renderer::BuildGtaoReachTilesShader(), "gtao_reach_tiles.comp");
    nearestPipeline_ = frame_.CreateProgram(Renderer::BuildGtaoReachShader(), "gtao_reach.comp");
    if (resolvePipeline_ == nullptr || reachTilesPipeline_ == nullptr || nearestPipeline_ == nullptr) {
        // The reason is set after Shutdown, so that the cleanup cannot replace it.
        Shutdown();
        return frame_.Fail("NRI AO pipeline failed");
    }
    return true;
}

// Cheap when nothing changed: the same output image, size and tracker with the same inputs and
// formats return at once. Anything else rebuilds all screen resources. False means that the pass
// cannot run with these images.
bool AmbientOcclusionPass::Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth,
                                     std::uint32_t depthFormat, VkImage_T* normals, std::uint32_t normalFormat) {
    if (!frame_.Available() || resolvePipeline_ == nullptr || !UsableOutput(output) || depth == nullptr ||
        normals == nullptr) {
        return false;
    }
    const std::array<VkImage_T*, 2> inputs = {depth, normals};
    const std::array<std::uint32_t, 2> formats = {depthFormat, normalFormat};
    if (pool_ != nullptr && output_.width == output.width && output_.height == output.height &&
        output_.texture.image == output.texture.image && output_.tracker == output.tracker && inputs_ == inputs &&
        formats_ == formats) {
        return true;
    }
    // The sets are bound by recorded work that may still run.
    if (pool_ != nullptr && !frame_.Context()->CompleteRecordedWork()) return false;
    InvalidateScreenResources();
    if (!Rebuild(output, depth, depthFormat, normals, normalFormat)) {
        // Rebuild returns at its first failure with some members already filled; this drops them,
        // so a non-null pool_ always stands for a complete set of resources.
        InvalidateScreenResources();
        return false;
    }
    inputs_ = inputs;
    formats_ = formats;
    ++rebuilds_;
    // An empty reason replaces any left by an earlier failed attempt.
    frame_.Fail({});
    return true;
}

bool AmbientOcclusionPass::Rebuild(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth,
                                   std::uint32_t depthFormat, VkImage_T* normals, std::uint32_t normalFormat) {
    NriInteropContext& context = *frame_.Context();
    const nri::CoreInterface* core = frame_.Core();
    // Half size, rounded up so that an odd last column or row is still covered: 401x240 gives
    // 201x120.
    scratchWidth_ = (output.width + 1) / 2;
    scratchHeight_ = (output.height + 1) / 2;
    if (!context.CreateOwnedTexture2D(scratchWidth_, scratchHeight_, kScratchFormat, scratch_, 1, true)) {
        // Reset so that InvalidateScreenResources does not try to destroy a texture that was never
        // made. The same holds for the two images below.
        scratch_ = {};
        return frame_.Fail("NRI AO scratch allocation failed");
    }
    // Rounded up as well: one pixel beyond a whole number of tiles adds another tile.
    reachTiles_ = {(output.width + Renderer::kGtaoReachTile - 1) / Renderer::kGtaoReachTile,
                   (output.height + Renderer::kGtaoReachTile - 1) / Renderer::kGtaoReachTile};
    if (!context.CreateOwnedTexture2D(reachTiles_[0], reachTiles_[1], VK_FORMAT_R32G32_SFLOAT, reachPartial_, 1,
                                      true)) {
        reachPartial_ = {};
        return frame_.Fail("NRI AO scratch allocation failed");
    }
    if (!context.CreateOwnedTexture2D(1, 1, VK_FORMAT_R32G32_SFLOAT, nearest_, 1, true)) {
        nearest_ = {};
        return frame_.Fail("NRI AO scratch allocation failed");
    }
    output_ = output;
    for (const auto& [image, format] : {std::pair{depth, depthFormat}, std::pair{normals, normalFormat}}) {
        // The inputs are wrapped with the output's size, so depth and normals must have the same
        // dimensions as the output.
        if (!context.WrapTexture(image, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, output.width,
                                 output.height, 1, 1, 1)) {
            return frame_.Fail("NRI AO input wrapping failed");
        }
    }
    const nri::Descriptor* depthView = NriInteropAccess::TextureView(context, depth, false);
    const nri::Descriptor* normalView = NriInteropAccess::TextureView(context, normals, false);
    if (depthView == nullptr || normalView == nullptr) return frame_.Fail("NRI AO input view unavailable");

    // Four sets, each with three sampled textures, one storage texture and one sampler, give the
    // totals 12, 4 and 4.
    nri::DescriptorPoolDesc poolDesc;
    poolDesc.descriptorSetMaxNum = 4;
    poolDesc.samplerMaxNum = 4;
    poolDesc.textureMaxNum = 12;
    poolDesc.storageTextureMaxNum = 4;
    if (core->CreateDescriptorPool(frame_.NriDevice(), poolDesc, pool_) != nri::Result::SUCCESS) {
        pool_ = nullptr;
        return frame_.Fail("NRI AO descriptor allocation failed");
    }
    if (core->AllocateDescriptorSets(*pool_, *frame_.Layout(), 0, sets_.data(), 4, 0) != nri::Result::SUCCESS) {
        sets_ = {};
        return frame_.Fail("NRI AO descriptor allocation failed");
    }
    // All views are fetched and checked before any set is written, so no set ever receives a null
    // view.
    const nri::Descriptor* scratchSampled = NriInteropAccess::TextureView(context, scratch_.image, false);
    const nri::Descriptor* scratchStorage = NriInteropAccess::TextureView(context, scratch_.image, true);
    const nri::Descriptor* outputStorage = NriInteropAccess::TextureView(context, output.texture.image, true);
    const nri::Descriptor* nearestStorage = NriInteropAccess::TextureView(context, nearest_.image, true);
    const nri::Descriptor* partialStorage = NriInteropAccess::TextureView(context, reachPartial_.image, true);
    const nri::Descriptor* partialSampled = NriInteropAccess::TextureView(context, reachPartial_.image, false);
    const nri::Descriptor* outputSampled = NriInteropAccess::TextureView(context, output.texture.image, false);
    if (scratchSampled == nullptr || scratchStorage == nullptr || outputStorage == nullptr ||
        nearestStorage == nullptr || partialStorage == nullptr || partialSampled == nullptr ||
        outputSampled == nullptr) {
        return frame_.Fail("NRI AO output view unavailable");
    }
    const nri::Descriptor* sampler = frame_.Sampler();
    // The multiscale stage does not read binding 2; it holds the depth so that the set is complete.
    const std::array<std::array<const nri::Descriptor*, 5>, 4> ranges = {
        {{depthView, normalView, depthView, scratchStorage, sampler},
         {depthView, normalView, scratchSampled, outputStorage, sampler},
         {depthView, normalView, outputSampled, partialStorage, sampler},
         {depthView, normalView, partialSampled, nearestStorage, sampler}}};
    for (std::size_t set = 0; set < sets_.size(); ++set) {
        for (std::uint32_t range = 0; range < 5; ++range) {
            const nri::DescriptorRangeUpdateDesc update{&ranges[set][range], 1, 0};
            core->UpdateDescriptorRanges(*sets_[set], range, 1, &update);
        }
    }
    return true;
}

// Plans the change, records the barrier and commits only then. Committing first would leave the
// tracker claiming a state the image never reached when the barrier fails. The graph flag only
// decides whether the change is counted as a graph or a private transition.
bool AmbientOcclusionPass::Transition(std::uint32_t frameSlot, VkImage_T* image, ResourceStateTracker& tracker,
                                      ResourceAccess target, bool graph) {
    const ResourceTransition transition = tracker.PlanTransition(ImageStateKey(image), {target, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*frame_.Context(), frameSlot, image, transition, 0, 0)) return false;
    tracker.Commit(transition);
    if (graph) {
        lastExecution_.RecordGraphTransition(transition);
    } else {
        lastExecution_.RecordPrivateTransition(transition);
    }
    return true;
}

bool AmbientOcclusionPass::Execute(std::uint32_t frameSlot, const Renderer3ds::PicaPerspectiveCameraState& camera,
                                   bool linearDepth, const EffectsSettings& settings,
                                   const EffectPassBarrierPlan& plan, PicaSurfaceCoordinates coordinates) {
    lastExecution_ = {};
    const EffectPassOutputBarrier* entry = plan.Find(EffectResource::AmbientOcclusionOutput);
    // The plan must ask for exactly what is recorded below: compute writes, then shader reads by a
    // later pass. The negated camera test also turns away NaN, since any comparison with NaN is
    // false. Null sets mean that Configure has not succeeded.
    if (!plan.Valid() || entry == nullptr || entry->resource == EffectResource::None ||
        entry->write_state != ResourceAccess::ComputeStorage || entry->final_state != ResourceAccess::ShaderRead ||
        !entry->read_later || output_.tracker == nullptr || sets_[0] == nullptr || sets_[1] == nullptr ||
        !(camera.near > 0.0f && camera.near < camera.far)) {
        return false;
    }
    NriInteropContext& context = *frame_.Context();
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commands == nullptr) return false;
    // Kept as a member, because RecordNearestDepth has to use the same constants.
    executedState_ =
        BuildGtaoState(output_.width, output_.height, camera, linearDepth, settings, coordinates, formats_[1]);
    const Renderer::GtaoState& state = executedState_;

    // Stays false until the last barrier is recorded, so a failure partway keeps
    // RecordNearestDepth from using a half-made result.
    barriersOwned_ = false;
    lastExecution_ = plan.BeginOutputExecution(EffectResource::AmbientOcclusionOutput, 1);
    // Only the scratch and the output get barriers; depth and normals must already be readable by
    // compute shaders.
    if (!Transition(frameSlot, scratch_.image, scratchTracker_, ResourceAccess::ComputeStorage, false) ||
        !Transition(frameSlot, output_.texture.image, *output_.tracker, entry->write_state, true)) {
        return false;
    }
    const nri::CoreInterface* core = frame_.Core();
    core->CmdSetDescriptorPool(*commands, *pool_);
    core->CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *frame_.Layout());
    // Groups of 8x8 scratch texels, rounded up: a scratch of 201x120 takes 26x15 groups.
    multiscaleGroups_ = {(scratchWidth_ + 7) / 8, (scratchHeight_ + 7) / 8};
    core->CmdSetPipeline(*commands, *frame_.Pipeline());
    core->CmdSetDescriptorSet(*commands, 0, *sets_[0], nri::BindPoint::COMPUTE);
    core->CmdSetComputeRootConstants(*commands, 0, &state, sizeof(state));
    core->CmdDispatch(*commands, {multiscaleGroups_[0], multiscaleGroups_[1], 1});
    // Besides changing the state, this makes the resolve wait for the multiscale writes that it
    // samples.
    if (!Transition(frameSlot, scratch_.image, scratchTracker_, ResourceAccess::ShaderRead, false)) return false;
    // Groups here cover 16x8 output pixels: 400x240 takes 25x30 groups, and a width of 401 would
    // take 26.
    resolveGroups_ = {(output_.width + 15) / 16, (output_.height + 7) / 8};
    core->CmdSetPipeline(*commands, *resolvePipeline_);
    core->CmdSetDescriptorSet(*commands, 0, *sets_[1], nri::BindPoint::COMPUTE);
    core->CmdSetComputeRootConstants(*commands, 0, &state, sizeof(state));
    core->CmdDispatch(*commands, {resolveGroups_[0], resolveGroups_[1], 1});
    if (!Transition(frameSlot, output_.texture.image, *output_.tracker, entry->final_state, true)) return false;
    barriersOwned_ = true;
    return true;
}

// Needs a completed Execute, which leaves the output readable for the tile dispatch. Returns the
// 1x1 image in the copy-source state, ready for a copy on the same command buffer, or null when a
// step failed.
VkImage_T* AmbientOcclusionPass::RecordNearestDepth(std::uint32_t frameSlot) {
    if (!barriersOwned_ || reachTilesPipeline_ == nullptr || nearestPipeline_ == nullptr || sets_[3] == nullptr ||
        reachPartial_.image == nullptr || nearest_.image == nullptr) {
        return nullptr;
    }
    NriInteropContext& context = *frame_.Context();
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(context, frameSlot);
    if (commands == nullptr) return nullptr;
    if (!Transition(frameSlot, reachPartial_.image, reachPartialTracker_, ResourceAccess::ComputeStorage, false)) {
        return nullptr;
    }
    const nri::CoreInterface* core = frame_.Core();
    // Pool and layout are bound again, since other work may have been recorded on this command
    // buffer after Execute.
    core->CmdSetDescriptorPool(*commands, *pool_);
    core->CmdSetPipelineLayout(*commands, nri::BindPoint::COMPUTE, *frame_.Layout());
    core->CmdSetPipeline(*commands, *reachTilesPipeline_);
    core->CmdSetDescriptorSet(*commands, 0, *sets_[2], nri::BindPoint::COMPUTE);
    core->CmdSetComputeRootConstants(*commands, 0, &executedState_, sizeof(executedState_));
    core->CmdDispatch(*commands, {reachTiles_[0], reachTiles_[1], 1});
    // The tiles must be finished and readable before the final dispatch samples them.
    if (!Transition(frameSlot, reachPartial_.image, reachPartialTracker_, ResourceAccess::ShaderRead, false) ||
        !Transition(frameSlot, nearest_.image, nearestTracker_, ResourceAccess::ComputeStorage, false)) {
        return nullptr;
    }
    core->CmdSetPipeline(*commands, *nearestPipeline_);
    core->CmdSetDescriptorSet(*commands, 0, *sets_[3], nri::BindPoint::COMPUTE);
    core->CmdSetComputeRootConstants(*commands, 0, &executedState_, sizeof(executedState_));
    // A single group is enough, as the target has one texel.
    core->CmdDispatch(*commands, {1, 1, 1});
    if (!Transition(frameSlot, nearest_.image, nearestTracker_, ResourceAccess::CopySource, false)) return nullptr;
    return nearest_.image;
}

// Does not wait for the GPU, so recorded work that uses these resources must be complete;
// Configure sees to that before calling. The output is only forgotten, as it belongs to the graph.
void AmbientOcclusionPass::InvalidateScreenResources() {
    const nri::CoreInterface* core = frame_.Core();
    // The pool goes before the textures, because its sets refer to their views.
    if (core != nullptr && pool_ != nullptr) core->DestroyDescriptorPool(pool_);
    NriInteropContext* context = frame_.Context();
    if (context != nullptr && scratch_.image != nullptr) context->DestroyOwnedTexture(scratch_.image);
    if (context != nullptr && nearest_.image != nullptr) context->DestroyOwnedTexture(nearest_.image);
    if (context != nullptr && reachPartial_.image != nullptr) context->DestroyOwnedTexture(reachPartial_.image);
    pool_ = nullptr;
    sets_ = {};
    scratch_ = {};
    nearest_ = {};
    // Trackers are keyed by image handle. Without clearing, a new texture that gets an old handle
    // would inherit a state it is not in, and its first barrier would be wrong.
    nearestTracker_.Clear();
    reachPartial_ = {};
    reachPartialTracker_.Clear();
    reachTiles_ = {};
    scratchWidth_ = scratchHeight_ = 0;
    scratchTracker_.Clear();
    output_ = {};
    inputs_ = {};
    formats_ = {};
    barriersOwned_ = false;
    lastExecution_ = {};
}

void AmbientOcclusionPass::Shutdown() {
    // Comes first because it still needs the core interface and context that frame_ gives up at
    // the end.
    InvalidateScreenResources();
    const nri::CoreInterface* core = frame_.Core();
    if (core != nullptr && resolvePipeline_ != nullptr) core->DestroyPipeline(resolvePipeline_);
    if (core != nullptr && reachTilesPipeline_ != nullptr) core->DestroyPipeline(reachTilesPipeline_);
    if (core != nullptr && nearestPipeline_ != nullptr) core->DestroyPipeline(nearestPipeline_);
    resolvePipeline_ = nullptr;
    reachTilesPipeline_ = nullptr;
    nearestPipeline_ = nullptr;
    frame_.Shutdown();
}

bool AmbientOcclusionPass::OutputOwnedByNri() const {
    const NriInteropContext* context = frame_.Context();
    return context != nullptr && output_.texture.image != nullptr && context->OwnsTexture(output_.texture.image);
}

// True only after both Initialize and a successful Configure, since pool_ exists only between
// Configure and the next invalidation.
bool AmbientOcclusionPass::ComputeOwnedByNri() const {
    return frame_.Available() && frame_.ComputeOwnedByNri() && resolvePipeline_ != nullptr && pool_ != nullptr;
}

}  // namespace Fast::Tavro
