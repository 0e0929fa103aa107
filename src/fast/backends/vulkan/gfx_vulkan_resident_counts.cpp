/*
 * Parses the frame number at which a cache report is wanted, and writes that report as one line to
 * stderr. The report gathers sizes and eviction totals from the texture cache, the pipeline
 * tables, the scene state and the legacy draw state, reading them through const references.
 */
#include "fast/backends/vulkan/gfx_vulkan_resident_counts.h"

#include <cstdio>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_cache.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_draw_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_steps.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {

std::uint64_t ResidentCountsFrame(const char* value) {
    if (value == nullptr || *value == '\0') return 0;
    std::uint64_t frame = 0;
    for (const char* at = value; *at != '\0'; ++at) {
        // Signs, spaces and hex prefixes are refused along with other non-digits; "12a" gives 0,
        // not 12. For "120" the value grows 1, 12, 120.
        if (*at < '0' || *at > '9') return 0;
        frame = frame * 10 + static_cast<std::uint64_t>(*at - '0');
        // Checking after each digit keeps the 64-bit value from overflowing on long input, since a
        // step starts from at most 4,294,967,295. The text "4294967296" therefore gives 0.
        if (frame > 0xFFFFFFFFull) return 0;
    }
    return frame;
}

// One line of what the caches hold and what they have let go, so that a long run shows they level off.
void VulkanFrameSteps::ReportResidentCounts(const VulkanFrameRecording& frameRecording,
                                            const VulkanPicaTextureCache& textureCache,
                                            const VulkanPicaPipelineTables& pipelineTables,
                                            const VulkanPicaSceneState& sceneState,
                                            const VulkanLegacyDrawState& legacyState, const char* when) {
    // The scene figures come from the first entry of mSceneFrames alone.
    const Tavro::PicaSceneFrameStats scene = sceneState.mSceneFrames[0].Stats();
    const Renderer3ds::NriPicaPipelineStatistics bridge = pipelineTables.mNriPicaPipelineBridge.PipelineStatistics();
    // The format string uses %llu, and a variadic call does not convert its arguments to match, so
    // sizes and counters of other integer types are cast here.
    const auto count = [](auto value) { return static_cast<unsigned long long>(value); };
    // Arguments are matched to the labels by position alone: a new field must be added at the same
    // place in both lists. The when text fills the at= label.
    std::fprintf(stderr,
                 "CORVANE_RESIDENT_COUNTS at=%s frame=%llu textures=%llu lighting_luts=%llu materials=%llu "
                 "pipelines=%llu owned_pipelines=%llu legacy_pipelines=%llu samplers=%llu interned_programs=%llu "
                 "shader_catalog=%llu vertex_layout_catalog=%llu texture_evictions=%llu "
                 "lighting_lut_evictions=%llu sampler_evictions=%llu interned_program_evictions=%llu "
                 "shader_catalog_evictions=%llu vertex_layout_catalog_evictions=%llu\n",
                 when, count(frameRecording.mFrameCounter), count(textureCache.mNativePicaTextures.size()),
                 count(textureCache.mNativePicaLightingLuts.size()), count(textureCache.mNativePicaMaterials.size()),
                 count(pipelineTables.mNativePicaPipelineRecords.size()),
                 count(pipelineTables.mNriPicaPipelineBridge.OwnedPipelineCount()),
                 count(legacyState.mPipelines.size()), count(pipelineTables.mNriPicaPipelineBridge.SamplerCount()),
                 count(pipelineTables.mNriPicaPipelineBridge.InternedProgramCount()),
                 count(scene.shader_catalog_entries), count(scene.vertex_layout_catalog_entries),
                 count(textureCache.mNativePicaTextureStats.textureEvictions),
                 count(textureCache.mNativePicaTextureStats.lightingLutEvictions), count(bridge.sampler_evictions),
                 count(bridge.interned_program_evictions), count(scene.shader_catalog_evictions),
                 count(scene.vertex_layout_catalog_evictions));
}

}  // namespace Fast
