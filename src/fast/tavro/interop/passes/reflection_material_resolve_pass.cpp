/*
 * Runs a compute pass that combines a radiance image, normal and material guides and a BRDF table
 * into one RGBA16F reflection output, or clears that output to zero. Initialize describes the
 * program to a shared frame helper, Configure binds the output image, and after that Execute or
 * ClearOutput can be called for a frame. Both take the output's entry from the barrier plan,
 * transition the image for writing, do their work and leave it in the entry's final state.
 * Failures go through the frame helper, which holds the reason.
 */
#include "fast/tavro/interop/passes/reflection_material_resolve_pass.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstring>

#include "fast/nri/nri.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/reflections/reflection_material_resolve_shader.h"
#include "fast/tavro/effects/temporal/temporal_math.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

namespace {

constexpr std::uint32_t kResolveOutputFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr std::uint32_t kResolveUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

// An entry without a resource or with an undefined write state gives no state to transition to, so
// callers treat it like a missing one.
bool UsableEntry(const EffectPassOutputBarrier* entry) {
    return entry != nullptr && entry->resource != EffectResource::None &&
           entry->write_state != ResourceAccess::Undefined;
}

}  // namespace

// Packs the optional into one integer for the shader: 0 means absent, and a present value is
// doubled plus one. A value of 0 gives 1 and 3 gives 7, so the low bit marks presence and a
// present zero stays distinct from none.
std::uint32_t ReflectionResolveOrientation(std::optional<PicaSurfaceCoordinates> coordinates) {
    return coordinates ? static_cast<std::uint8_t>(2u * coordinates->value + 1u) : 0u;
}

ReflectionMaterialResolvePass::ReflectionMaterialResolvePass()
    : frame_("reflection material resolve", "reflection material resolve pass is not initialized") {}

ReflectionMaterialResolvePass::~ReflectionMaterialResolvePass() { Shutdown(); }

bool ReflectionMaterialResolvePass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                               NriInteropContext& context) {
    Shutdown();
    PostEffectPassProgram program;
    // The order is a contract with the views array in Execute: four sampled inputs, then the
    // storage output. The sampler comes last and is not among those views, as it is chosen through
    // program.sampler.
    program.ranges = {PostEffectPassRange::SampledTexture, PostEffectPassRange::SampledTexture,
                      PostEffectPassRange::SampledTexture, PostEffectPassRange::SampledTexture,
                      PostEffectPassRange::StorageTexture, PostEffectPassRange::Sampler};
    program.rootConstantBytes = sizeof(ReflectionResolveState);
    program.glsl = BuildReflectionMaterialResolveComputeShader();
    program.shaderName = "tavro_reflection_material_resolve.comp";
    program.storageFormats = {{kResolveOutputFormat, "RGBA16F"}};
    program.sampler = PostEffectPassSampler::Linear;
    program.ignoreGlobalSpirvOffsets = true;
    program.storageFailure = "reflection material resolve RGBA16F storage is unavailable";
    program.deviceFailure = "reflection material resolve NRI device is unavailable";
    program.layoutFailure = "reflection material resolve layout creation failed";
    program.pipelineFailure = "reflection material resolve pipeline creation failed";
    program.samplerFailure = "reflection material resolve sampler creation failed";
    program.descriptorPoolFailure = "reflection material resolve descriptor pool failed";
    program.descriptorSetsFailure = "reflection material resolve descriptor allocation failed";
    program.resizeWaitFailure = "reflection material resolve resize wait failed";
    if (!frame_.Initialize(physicalDevice, device, context, program)) {
        // The reason is copied before Shutdown tears down the helper that holds it, then recorded
        // again through Fail, so the caller sees the original cause.
        const std::string reason = frame_.UnavailableReason();
        Shutdown();
        return frame_.Fail(reason);
    }
    // ClearOutput depends on this second helper, so the pass counts as initialized when both are
    // ready; if this one fails, the frame helper is shut down as well.
    if (!clear_.Initialize(context)) {
        const std::string reason = clear_.UnavailableReason();
        Shutdown();
        return frame_.Fail(reason);
    }
    return true;
}

// The fixed format and usage state what the output binding has to be: RGBA16F, both sampled and
// written as storage.
bool ReflectionMaterialResolvePass::Configure(const NriEffectGraphTransientImageBinding& output) {
    return frame_.Configure(output, {EffectResource::ReflectionOutput, kResolveOutputFormat, kResolveUsage});
}

bool ReflectionMaterialResolvePass::Execute(std::uint32_t frameSlot, VkImage_T* radiance, std::uint32_t radianceFormat,
                                            VkImage_T* normalGuide, std::uint32_t normalGuideFormat,
                                            VkImage_T* materialGuide, std::uint32_t materialGuideFormat,
                                            VkImage_T* brdfTable, std::uint32_t brdfTableFormat,
                                            const Renderer3ds::PicaPerspectiveCameraState& camera, float roughnessBias,
                                            const EffectPassBarrierPlan& plan,
                                            std::optional<PicaSurfaceCoordinates> coordinates,
                                            ReflectionResolveLayering layering) {
    // The plan is searched only when valid; an invalid plan and a missing entry both end as null
    // and fail the check below.
    const EffectPassOutputBarrier* entry = plan.Valid() ? plan.Find(EffectResource::ReflectionOutput) : nullptr;
    const NriEffectGraphTransientImageBinding& output = frame_.Output();
    if (!frame_.Configured() || radiance == nullptr || normalGuide == nullptr || materialGuide == nullptr ||
        brdfTable == nullptr || output.tracker == nullptr || !UsableEntry(entry)) {
        return frame_.Fail("reflection material resolve inputs are unavailable");
    }
    // The context is dereferenced after the Configured check, so this must stay below it.
    nri::CommandBuffer* commands = NriInteropAccess::CommandBuffer(*frame_.Context(), frameSlot);
    if (commands == nullptr) return frame_.Fail("reflection material resolve NRI command is unavailable");

    ReflectionResolveState state{};
    std::array<float, 16> inverse{};
    // The shader receives the inverse projection, so a singular camera matrix ends the call before
    // any barrier is recorded.
    if (!InvertTemporalMatrix(camera.projection, inverse)) {
        return frame_.Fail("reflection material resolve projection is not invertible");
    }
    std::memcpy(state.inverse_projection, inverse.data(), sizeof(state.inverse_projection));
    state.extent[0] = output.width;
    state.extent[1] = output.height;
    state.roughness_bias = roughnessBias;
    state.surface_orientation = ReflectionResolveOrientation(coordinates);
    // Booleans are widened to 32-bit values because the state block is copied to the shader byte
    // for byte.
    state.fill_screen_space_misses = layering.fillScreenSpaceMisses ? 1u : 0u;
    state.fallback_scale = layering.fallbackScale;
    state.output_srgb = layering.outputSrgb ? 1u : 0u;

    NriInteropContext& context = *frame_.Context();
    // Inputs are wrapped as plain 2D images for sampling. The radiance and guides must have the
    // output's size, as no separate sizes are passed in.
    const auto wrap = [&](VkImage_T* image, std::uint32_t format, std::uint32_t width, std::uint32_t height) {
        return context.WrapTexture(image, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width, height, 1, 1,
                                   1);
    };
    if (!wrap(radiance, radianceFormat, output.width, output.height) ||
        !wrap(normalGuide, normalGuideFormat, output.width, output.height) ||
        !wrap(materialGuide, materialGuideFormat, output.width, output.height) ||
        !wrap(brdfTable, brdfTableFormat, 64, 64)) {
        return frame_.Fail("reflection material resolve input wrapping failed");
    }
    const std::array<const nri::Descriptor*, 5> views = {
        NriInteropAccess::TextureView(context, radiance, false),
        NriInteropAccess::TextureView(context, normalGuide, false),
        NriInteropAccess::TextureView(context, materialGuide, false),
        NriInteropAccess::TextureView(context, brdfTable, false),
        NriInteropAccess::TextureView(context, output.texture.image, true)};
    for (const nri::Descriptor* view : views) {
        if (view == nullptr) return frame_.Fail("reflection material resolve views are unavailable");
    }

    // All inputs and views have been checked by now, so a bad input returns without touching the
    // output's state.
    frame_.BeginOutputExecution(plan, EffectResource::ReflectionOutput);
    if (!frame_.TransitionOutput(frameSlot, entry->write_state, "reflection material resolve write transition failed")) {
        return false;
    }
    frame_.Dispatch(*commands, frameSlot, views, &state, sizeof(state), output.width, output.height);
    // The final state comes from the plan, so whatever uses the output next finds it in the state
    // the plan promised.
    if (!frame_.TransitionOutput(frameSlot, entry->final_state, "reflection material resolve read transition failed")) {
        return false;
    }
    // Stored after both transitions succeeded; a failed call keeps the state of the last
    // successful one.
    lastState_ = state;
    return frame_.Finish();
}

// Gives the output defined contents without needing a camera or any input image. It ends in the
// same final state as Execute, so later users need not know which of the two ran. lastState_ is
// left unchanged.
bool ReflectionMaterialResolvePass::ClearOutput(std::uint32_t frameSlot, const EffectPassBarrierPlan& plan) {
    const EffectPassOutputBarrier* entry = plan.Valid() ? plan.Find(EffectResource::ReflectionOutput) : nullptr;
    const NriEffectGraphTransientImageBinding& output = frame_.Output();
    if (!frame_.Configured() || output.tracker == nullptr || !UsableEntry(entry)) {
        return frame_.Fail("reflection material resolve output is not configured");
    }
    constexpr const char* kFailure = "reflection material resolve output clear failed";
    frame_.BeginOutputExecution(plan, EffectResource::ReflectionOutput);
    // A clear needs its own access state in place of the entry's write state, which is meant for
    // the compute dispatch.
    if (!frame_.TransitionOutput(frameSlot, ResourceAccess::StorageClear, kFailure)) return false;
    if (!clear_.ClearUint32(frameSlot, output.texture.image, 0)) return frame_.Fail(kFailure);
    if (!frame_.TransitionOutput(frameSlot, entry->final_state, kFailure)) return false;
    return frame_.Finish();
}

// Also serves as the cleanup after a failed Initialize, so it may run when one or both helpers
// were never set up.
void ReflectionMaterialResolvePass::Shutdown() {
    clear_.Shutdown();
    frame_.Shutdown();
}

}  // namespace Fast::Tavro
