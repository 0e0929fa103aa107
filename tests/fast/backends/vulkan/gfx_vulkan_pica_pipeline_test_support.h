/*
 * Gives the pipeline tests a small draw, a matching shader program and one short call that asks
 * the renderer for a pipeline. DrawFixture and ProgramFixture turn the same attachment
 * requirements byte into the same fragment text, so a test hands one value to both and sets it in
 * the renderer's frame settings as well. Acquire sends the pair to the renderer, and the access
 * struct exposes the records, counters, bridge and queue that show what the call did.
 */
#pragma once

// The pipeline tests' reach into the backend and the draw and program they build pipelines for.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "scoped_env.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_preparation_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// The accessors follow the renderer's component pointers without a null check, so they need a
// renderer whose parts are already in place. Those that return a non-const reference let a test
// change the renderer's state directly, while those that return a value give a snapshot to compare
// before and after a call.
struct GfxRenderingAPIVulkanPicaPipelineTestAccess {
    using R = GfxRenderingAPIVulkan;
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    static void ApplySamples(R& r, VkSampleCountFlagBits samples) { r.ApplyNativePicaSampleCount(samples); }
    static VkSampleCountFlagBits Samples(R& r) { return r.mPicaTargets->mNativePicaSampleCount; }
    static bool DynamicRendering(R& r) { return r.mPicaTargets->mPicaDynamicRendering.Available(); }
    static std::vector<std::uint32_t> Compile(R& r, const std::string& text, bool vertex) {
        return r.CompileShaderSpirv(text, vertex, "pipeline_test");
    }
    static std::size_t Records(R& r) { return r.mPicaPipelines->mNativePicaPipelineRecords.size(); }
    static std::uint64_t Created(R& r) { return r.mShaderStores->mNativePicaPipelinesCreated; }
    static void ResetPipelines(R& r) { r.DestroyNativePicaPipelines(); }
    static Tavro::NriPicaPipelineBridge& Bridge(R& r) { return r.mPicaPipelines->mNriPicaPipelineBridge; }
    // Initialises the bridge directly on the renderer's own interop context, with both flags
    // false. After a false result, the bridge's UnavailableReason gives the cause.
    static bool StartBridge(R& r) {
        return r.mPicaPipelines->mNriPicaPipelineBridge.Initialize(r.mNriInterop, false, false);
    }
    static bool HasQueue(R& r) { return r.mPreparation->mPreparationQueue != nullptr; }
    // Dereferences the queue pointer, so HasQueue has to be true first.
    static Renderer3ds::PicaPreparationQueue& Queue(R& r) { return *r.mPreparation->mPreparationQueue; }
    static std::uint32_t QueueWorkers(R& r) { return r.mPreparation->mPreparationWorkerCount; }
    // Start-up of the bridge over another context, as Init does over the renderer's.
    static void StartBridgeOver(R& r, Tavro::NriInteropContext& context) {
        // Takes the pipeline tables' own start, with the renderer's physical device and the
        // adapter's two pipeline library flags. It returns nothing, so a test has to read the
        // outcome from the bridge.
        r.mPicaPipelines->StartBridge(context, r.mCore->mPhysicalDevice, r.mAdapter->mPipelineLibrariesExplicit,
                                      r.mAdapter->mPipelineLibrariesEnabled);
    }
    static Tavro::PicaGraphicsPipelineInventory& Inventory(R& r) {
        return r.mPicaPipelines->mNativePicaPipelineInventory;
    }
    static std::uint64_t& SettingsRevision(R& r) { return r.mFrameSettings->revision; }
    static FrameFeatures& Features(R& r) { return r.mFrameSettings->features; }
    static std::uint64_t ShaderPairs(R& r) { return r.mShaderStores->mNativePicaShaderPairsCreated; }
    // Prewarm: what a later start-up configures, handed in.
    static Tavro::PicaGraphicsPipelineManifest& Manifest(R& r) { return r.mPicaPipelines->mNativePicaPipelineManifest; }
    static Tavro::PicaAotShaderPack& Pack(R& r) { return r.mShaderStores->mAotShaderPack; }
    static bool& PrewarmEnabled(R& r) { return r.mPicaPipelines->mNativePicaPrewarmEnabled; }
    static std::size_t PrewarmedProfiles(R& r) { return r.mPicaPipelines->mNativePicaPrewarmedProfiles.size(); }
    static VkFormat DepthFormat(R& r) { return r.mSwapchainState->mDepthFormat; }
    // A copy of the three counters in the order created, reused, skipped, which a test can hold
    // while the renderer goes on counting.
    static std::array<std::uint64_t, 3> PrewarmCounters(R& r) {
        return {r.mPicaPipelines->mNativePicaPrewarm.created, r.mPicaPipelines->mNativePicaPrewarm.reused,
                r.mPicaPipelines->mNativePicaPrewarm.skipped};
    }
};

namespace pica_pipeline_test {

using PicaPipelineAccess = GfxRenderingAPIVulkanPicaPipelineTestAccess;
using Acquisition = GfxRenderingAPIVulkan::NativePicaPipelineAcquisition;
using vulkan_backend_test::ScopedEnv;
using Renderer3ds::PicaDrawView;

// Takes one input at location 0, fed by the single attribute of DrawFixture. Only x and y of it
// are used; z is fixed at 0 and w at 1.
inline constexpr const char* kVertexText =
    "#version 450\nlayout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); }\n";
// A fragment program writing the colour and the first `guides` guides (the geometry guide is integer).
inline std::string FragmentText(std::uint32_t guides) {
    // Declarations and assignments grow side by side in two strings and are joined at the end.
    // With 0 guides only the colour at location 0 is left; with 6 the outputs fill locations 0 to
    // 6.
    std::string text = "#version 450\nlayout(location = 0) out vec4 color;\n";
    std::string body = "color = vec4(1.0);";
    // Counts from 1 because location 0 belongs to the colour, so a guide's number is also its
    // location. The test for 6 appears twice since the declared type and the assigned value must
    // agree for the GLSL to compile.
    for (std::uint32_t i = 1; i <= guides; ++i) {
        const std::string n = std::to_string(i);
        text += "layout(location = " + n + ") out " + (i == 6 ? "uvec4" : "vec4") + " guide" + n + ";\n";
        body += " guide" + n + " = " + (i == 6 ? "uvec4(1u);" : "vec4(1.0);");
    }
    return text + "void main() { " + body + " }\n";
}

// Bit 0x40 adds the seventh guide, and other nonzero values give six: 0x3F gives 6, 0x7F gives 7
// and 0 gives none.
inline std::uint32_t GuideCount(std::uint8_t requirements) { return requirements == 0 ? 0 : requirements & 0x40 ? 7 : 6; }

// A draw of one float4 attribute with everything else at its defaults.
struct DrawFixture {
    // 48 zero bytes at a stride of 16 hold three vertices of four floats.
    std::array<std::uint8_t, 48> vertexBytes{};
    std::vector<Renderer3ds::PicaVertexBindingView> bindings{{0, 16, false, vertexBytes}};
    std::vector<Renderer3ds::PicaVertexAttributeView> attributes{{0, 0, 3, 4, 0}};
    std::string fragmentText;
    PicaDrawView view;

    // The requirements only choose the fragment text here; the renderer's own setting has to be
    // changed separately. The mask 0x0F turns on all four colour channels.
    explicit DrawFixture(std::uint8_t requirements = 0) : fragmentText(FragmentText(GuideCount(requirements))) {
        view.fragment_source = fragmentText;
        view.vertex_bindings = bindings;
        view.vertex_attributes = attributes;
        view.color_write_mask = 0x0F;
    }
};

// Owns the program's modules, which the renderer makes on first use.
struct ProgramFixture {
    // Held by reference for the destructor, so the fixture must go before the renderer does.
    GfxRenderingAPIVulkan& renderer;
    GfxRenderingAPIVulkan::NativePicaShaderProgram program;

    // Only the vertex stage is compiled here. The fragment stage gets just a source identity,
    // computed from the text that a DrawFixture with the same requirements carries, so the two
    // fixtures have to be built from equal values.
    explicit ProgramFixture(GfxRenderingAPIVulkan& r, std::uint8_t requirements = 0) : renderer(r) {
        program.vertex_spirv = PicaPipelineAccess::Compile(r, kVertexText, true);
        program.vertex_source = Tavro::IdentifyPicaAotShaderSource(kVertexText);
        program.fragment_source = Tavro::IdentifyPicaAotShaderSource(FragmentText(GuideCount(requirements)));
    }
    ~ProgramFixture() {
        const VkDevice device = PicaPipelineAccess::Device(renderer);
        // A handle is still null when no call got as far as making that module. Vulkan allows a
        // module to be destroyed once the pipelines using it have been created, so those pipelines
        // stay usable.
        if (program.vertex_module != VK_NULL_HANDLE) vkDestroyShaderModule(device, program.vertex_module, nullptr);
        if (program.fragment_module != VK_NULL_HANDLE) {
            vkDestroyShaderModule(device, program.fragment_module, nullptr);
        }
    }
};

// Fills in the arguments that the tests keep constant: the canonical domain, empty instrumentation
// and the remaining flags false. The default blocks and passes no pending flag; a test of
// asynchronous work hands in its own flag to learn whether the pipeline is still being made.
inline const Renderer3ds::PicaDevicePipelineRecord* Acquire(GfxRenderingAPIVulkan& renderer, const PicaDrawView& view,
                                                     GfxRenderingAPIVulkan::NativePicaShaderProgram& program,
                                                     bool reactive = false, bool outline = false,
                                                     Acquisition acquisition = Acquisition::Blocking,
                                                     bool* pending = nullptr) {
    return renderer.GetOrCreateNativePicaPipeline(view, program, reactive, Tavro::PicaShaderDomain::Canonical,
                                                  Tavro::PicaShaderInstrumentationFeature{},
                                                  Tavro::PicaShaderInstrumentationFeature{}, false, outline, false,
                                                  acquisition, pending);
}

}  // namespace pica_pipeline_test
}  // namespace Fast
