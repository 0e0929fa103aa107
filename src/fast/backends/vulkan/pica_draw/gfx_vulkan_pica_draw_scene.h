#pragma once

// What a native draw leaves for the later passes of its frame: its temporal state (jitter, the
// previous-frame match and the 32-byte push block), its shadow-caster eligibility and key, the
// target's water lists, the emission strength of its textures and its scene-frame record. Pure
// functions; the backend members that run them for one draw are declared with the backend.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "fast/backends/vulkan_pica/native_pica_render_target.h"
#include "fast/backends/vulkan_pica/pica_scene_draw_record_desc.h"
#include "fast/pica/pica_temporal_history.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"

namespace Fast {

// Pushed to the vertex and fragment stages at offset 0.
struct NativePicaTemporalPushBlock {
    std::array<float, 2> rigid_motion{};  // meaningful only with mode 2
    float mode = 0.0f;                    // 2 rigid motion valid, else the view's temporal mode when tracked
    float previous_frame = 0.0f;          // 1 when the previous vertex uniforms are usable
    std::array<float, 2> jitter{};        // normalised device units
    std::array<float, 2> previous_jitter{};
};
static_assert(sizeof(NativePicaTemporalPushBlock) == 32);
std::array<std::uint8_t, 32> NativePicaTemporalPushBytes(const NativePicaTemporalPushBlock& block);

// The frame's jitter (native pixels) over the target extent; none for a dependency flush, without
// temporal jitter or for an empty target.
std::array<float, 2> NativePicaJitterUv(const std::array<float, 2>& frameJitter, std::uint32_t targetWidth,
                                        std::uint32_t targetHeight, bool dependencyFlush, bool temporalJitter);

// The screen motion of a rigid draw's origin from the previous frame's uniforms to the current ones.
struct NativePicaRigidMotion {
    std::array<float, 2> motion{};
    bool computed = false;         // both origins decoded
    bool valid = false;            // computed, finite and at most one unit per axis
    bool current_decoded = false;  // the current origin decoded
};
NativePicaRigidMotion EstimateNativePicaRigidMotion(std::span<const std::uint8_t> currentUniforms,
                                                    std::span<const std::uint8_t> previousUniforms, bool flipped,
                                                    const std::array<float, 2>& previousJitter,
                                                    const std::array<float, 2>& jitterUv);

struct NativePicaTemporalInputs {
    std::span<const std::uint8_t> vertex_uniforms;
    bool flipped = false;
    bool rigid_layout_usable = false;  // the vertex hook layout's transform layout
    std::array<float, 2> jitter_uv{};
    bool track_ran = false;
    Renderer3ds::PicaTemporalTrackStatus status = Renderer3ds::PicaTemporalTrackStatus::NotPrepared;
    const Renderer3ds::PicaTemporalHistoryEntry* previous = nullptr;  // with Tracked
    std::uint8_t view_temporal_mode = 0;
    bool vertex_temporal_output = false;  // the vertex builder wrote temporal outputs
    std::uint8_t shader_temporal_mode = 0;
};

struct NativePicaTemporalState {
    NativePicaTemporalPushBlock push;
    std::span<const std::uint8_t> previous_uniforms;  // the current ones without a usable history
    bool previous_frame = false;
    std::uint8_t previous_present = 0;
    NativePicaRigidMotion rigid;
    // The diagnostics, reported only when the track ran.
    bool report = false;
    std::uint32_t correspondence = 0;
    bool deformed = false;  // a previous frame without a decoded current origin
    bool ambiguous = false;
};
NativePicaTemporalState ResolveNativePicaTemporalState(const NativePicaTemporalInputs& inputs);

// The temporal track's conditions besides the backend's temporal-effects flag.
bool NativePicaDrawTracksTemporally(const Renderer3ds::PicaDrawView& view, bool sceneDraw, bool presentation);

// A draw that can leave a depth-tested opaque surface: colour, default fragment operation, depth test
// and write, no alpha test.
bool NativePicaDrawWritesOpaqueSurface(const Renderer3ds::PicaDrawView& view);

// The key of a persistent geometry's caster and GI instance.
std::uint64_t NativePicaGeometryCasterKey(std::uint64_t contentHash, std::uint64_t identityVersion,
                                          std::uint64_t identityKey, std::uint64_t vertexShader);

// Adds a scene draw's water to its target for `frame`: the view's body snapshot, then the draw's
// fallback body and triangle set. True when the draw shows scene water this frame.
struct NativePicaDrawWater {
    std::optional<Renderer3ds::PicaSceneWaterBody> fallback_body;
    std::shared_ptr<const Renderer3ds::PicaWaterTriangles> triangles;
    std::uint64_t triangles_key = 0;
};
bool AddNativePicaDrawWater(Renderer3ds::NativePicaRenderTarget& target, std::uint64_t frame,
                            const std::shared_ptr<const Renderer3ds::PicaSceneWaterBodies>& bodies,
                            const NativePicaDrawWater& water);

// The emission strength of a draw's textures from its combiner program and constants; 1 for
// fragment uniforms too short to hold them.
float NativePicaDrawSurfaceEmission(std::span<const std::uint8_t> fragmentUniforms,
                                    const Renderer3ds::NativeBlendState& blend);

Renderer3ds::NativeBlendState NativePicaViewBlendState(const Renderer3ds::PicaDrawView& view);

// A texture slot's image as the scene record names it.
struct NativePicaSceneTextureImage {
    VkImage image = VK_NULL_HANDLE;
    std::uint64_t native_resource = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 0;
    bool native_format = false;
    bool shadow = false;
};

// Everything the scene record takes from the stages before it. Spans and pointers stay the
// caller's and must outlive the record call.
struct NativePicaSceneRecordInputs {
    std::uint8_t effective_domain = 0;
    VkViewport current_viewport{};
    VkRect2D current_scissor{};
    const Renderer3ds::NativePicaRenderTarget* target = nullptr;
    std::uint32_t sample_count = 1;
    std::uint32_t depth_vk_format = 0;
    const Renderer3ds::PicaShadowCasterAnchor* caster_anchor = nullptr;
    const Tavro::PicaShaderPipelineResult* shader = nullptr;
    bool geometry_persistent = false;
    std::span<const Renderer3ds::PicaNriPackedVertexBinding> packed_bindings;
    std::span<const Renderer3ds::PicaNriPackedVertexAttribute> packed_attributes;
    VkBuffer uniform_buffer = VK_NULL_HANDLE;
    std::uint64_t uniform_buffer_size = 0;
    Renderer3ds::PicaUniformRange vertex_uniforms;
    Renderer3ds::PicaUniformRange previous_vertex_uniforms;
    Renderer3ds::PicaUniformRange fragment_uniforms;
    Renderer3ds::PicaUniformRange effect_uniforms;
    Renderer3ds::PicaUniformRange surface_lighting_uniforms;  // length 0 when the draw binds none of its own
    const NativePicaTemporalState* temporal = nullptr;
    VkBuffer vertex_buffer = VK_NULL_HANDLE;
    std::uint64_t vertex_buffer_size = 0;
    std::span<const Renderer3ds::PicaSceneVertexBufferBinding> vertex_bindings;
    bool indexed = false;
    std::uint64_t index_offset = 0;
    std::uint32_t element_count = 0;
    std::array<NativePicaSceneTextureImage, 3> slots{};
    std::optional<NativePicaSceneTextureImage> lookup_table;
    bool perspective = false;
    bool caster_eligible = false;
};

// The three texture entries of a record: the slots' images, then each view unit's words in its slot.
std::array<Renderer3ds::PicaSceneTextureBinding, 3> BuildNativePicaSceneTextureBindings(
    const Renderer3ds::PicaDrawView& view, const std::array<NativePicaSceneTextureImage, 3>& slots);

// The record of one draw; `textures` (from the function above) is referred to, not copied.
Tavro::PicaSceneDrawRecordDesc BuildNativePicaSceneDrawRecord(
    const Renderer3ds::PicaDrawView& view, const NativePicaSceneRecordInputs& inputs,
    std::span<const Renderer3ds::PicaSceneTextureBinding> textures);

}  // namespace Fast
