/*
 * Turns a scene colour image into an RGBA16F storage image with one compute dispatch, decoding
 * sRGB when the policy built from the source encoding asks for it. Initialize describes the shader
 * and its bindings to the shared frame object and Configure hands over the output. Execute then
 * records the write transition, the dispatch and the final transition, in that order. Device
 * objects, output and failure text live in the frame object, so the pass has no state of its own.
 */
#include "fast/tavro/interop/passes/linear_scene_color_pass.h"

#include <vulkan/vulkan.h>

#include <array>

#include "fast/tavro/effects/post/linear_scene_color.h"

namespace Fast::Tavro {

namespace {

constexpr EffectResource kOutput = EffectResource::LinearWorkingColor;

}  // namespace

LinearSceneColorPass::LinearSceneColorPass() : frame_("linear scene color", "linear scene color pass is not initialized") {}

bool LinearSceneColorPass::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                      NriInteropContext& context) {
    PostEffectPassProgram program;
    // Execute's view array follows this order, sampled source first and storage output second; the
    // sampler has no entry there.
    program.ranges = {PostEffectPassRange::SampledTexture, PostEffectPassRange::StorageTexture,
                      PostEffectPassRange::Sampler};
    program.rootConstantBytes = sizeof(LinearSceneColorState);
    program.glsl = BuildLinearSceneColorComputeShader();
    program.shaderName = "tavro_linear_scene_color.comp";
    program.storageFormats = {{VK_FORMAT_R16G16B16A16_SFLOAT, "RGBA16F"}};
    program.sampler = PostEffectPassSampler::Point;
    return frame_.Initialize(physicalDevice, device, context, program);
}

bool LinearSceneColorPass::Configure(const NriEffectGraphTransientImageBinding& output) {
    return frame_.Configure(output, {kOutput, VK_FORMAT_R16G16B16A16_SFLOAT,
                                     VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT});
}

bool LinearSceneColorPass::Execute(VkCommandBuffer_T*, std::uint32_t frameSlot, VkImage_T* source,
                                   std::uint32_t sourceFormat, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                   SceneColorEncoding encoding, const EffectPassBarrierPlan& plan) {
    const LinearSceneColorPolicy policy = BuildLinearSceneColorPolicy(encoding);
    const EffectPassOutputBarrier* entry = plan.Find(kOutput);
    // Refusing here, before any transition is planned, leaves the output's tracked state
    // untouched. An encoding without a valid policy is refused as well.
    if (!frame_.Configured() || sourceWidth == 0 || sourceHeight == 0 || source == nullptr ||
        frame_.Output().tracker == nullptr || !policy.valid || !plan.Valid() || entry == nullptr ||
        entry->resource == EffectResource::None || entry->write_state == ResourceAccess::Undefined) {
        return frame_.Fail("linear scene color inputs are unavailable");
    }
    nri::CommandBuffer* commands = frame_.Commands(frameSlot);
    if (commands == nullptr) return false;
    const nri::Descriptor* sourceView = frame_.SampledInput(source, sourceFormat, sourceWidth, sourceHeight);
    if (sourceView == nullptr) return false;
    const nri::Descriptor* outputView = frame_.OutputStorageView();
    if (outputView == nullptr) return false;

    // Both views exist by now, so a missing view cannot leave the output moved to its write state
    // with no dispatch after it.
    frame_.BeginOutputExecution(plan, kOutput);
    if (!frame_.TransitionOutput(frameSlot, entry->write_state, "linear scene color write transition failed")) {
        return false;
    }
    LinearSceneColorState state;
    // The dispatch covers the output's extent; the source size goes no further than its view.
    state.extent[0] = frame_.Width();
    state.extent[1] = frame_.Height();
    state.decode_srgb = policy.decode_srgb ? 1u : 0u;
    const std::array<const nri::Descriptor*, 2> views = {sourceView, outputView};
    frame_.Dispatch(*commands, frameSlot, views, &state, sizeof(state), frame_.Width(), frame_.Height());
    if (!frame_.TransitionOutput(frameSlot, entry->final_state, "linear scene color read transition failed")) {
        return false;
    }
    return frame_.Finish();
}

}  // namespace Fast::Tavro
