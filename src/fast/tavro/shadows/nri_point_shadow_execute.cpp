/*
 * Renders shadow depth for point lights into one atlas, with a row of tiles per light slot and a
 * tile per face, for one target in one frame. The execute method first checks that the request,
 * the scene and the barrier plan agree, then walks the scene's draws to collect candidate lights,
 * a viewer position and casters. Slot selection starts from the slots the target kept from earlier
 * frames, and the row planner compares hashes so that unchanged rows are not drawn again.
 * Recording follows a fixed order: atlas to depth-write state, rendering scope, row clears and
 * draws, end of scope, atlas to shader-read state. The target's slots and hashes are replaced
 * after all of that has succeeded; a failed binding or final transition wipes the hashes instead.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "fast/backends/vulkan_pica/native_scene_view.h"
#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/directional_shadow_matrix.h"
#include "fast/pica/point_shadow_rows.h"
#include "fast/pica/point_shadow_slots.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"
#include "fast/tavro/shadows/nri_point_shadow_execute_desc.h"

namespace Fast::Tavro {

namespace {

using Impl = NriDirectionalShadowPass::Impl;
using Renderer3ds::PicaResolvedDrawRecord;
using Renderer3ds::PointShadowLight;
using Renderer3ds::PointShadowSlot;
using Renderer3ds::kPointShadowFaceCount;
using Renderer3ds::kPointShadowMaxSlots;

constexpr std::size_t kMaximumPointCasters = 512;
constexpr std::size_t kMaximumLights = 64;
// This and the next value clamp counts stored in the scene data before they are used as loop
// bounds over the light arrays.
constexpr std::uint32_t kPlacedLights = 16;
constexpr std::uint32_t kScenePointLights = 32;
constexpr std::uint8_t kPointAlphaAlways = 1;
constexpr std::uint8_t kNativePointLight = 2;

float Largest(const std::array<float, 3>& colour) { return std::max({colour[0], colour[1], colour[2]}); }

// At most 64, no identity twice, none without an identity or a reach.
struct LightList {
    std::array<PointShadowLight, kMaximumLights> lights{};
    std::size_t count = 0;

    // The first light added under an identity wins, and once the list is full later ones are
    // dropped, so call order is priority: placed lights go in before those the draws bring.
    // Writing the test as !(reach > 0) also turns away a NaN reach, which reach <= 0 would let
    // through.
    void Add(std::uint64_t identity, const std::array<float, 3>& position, float reach, float intensity) {
        if (identity == 0 || !(reach > 0.0f) || count == kMaximumLights) return;
        for (std::size_t i = 0; i < count; ++i) {
            if (lights[i].identity == identity) return;
        }
        lights[count++] = {identity, position, reach, intensity};
    }
};

// True when the alpha test cannot discard anything, so that depth alone gives the right
// silhouette.
bool PassesEveryFragment(const PicaResolvedDrawRecord& record) {
    return record.material.alpha_test_enabled == 0 || record.material.alpha_test_function == kPointAlphaAlways;
}

// Matches on identity alone, ignoring the light's shadow flag, radius and group. A scene light
// that AddDrawLights skipped for having shadows off therefore still blocks the native source with
// the same address, and cannot come back through that path.
bool BoundScenePoint(const PicaResolvedDrawRecord& record, std::uint64_t identity) {
    const Renderer3ds::PicaScenePointLights* points = record.point_lights.get();
    if (points == nullptr) return false;
    const std::uint32_t count = std::min(points->count, kScenePointLights);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (points->lights[i].id == identity) return true;
    }
    return false;
}

// The lights one draw brings: its bound scene point lights, then its own native point lights.
void AddDrawLights(LightList& list, const PicaResolvedDrawRecord& record,
                   const Renderer3ds::PicaEnvironmentLighting& environment) {
    if (const Renderer3ds::PicaScenePointLights* points = record.point_lights.get()) {
        const std::uint32_t count = std::min(points->count, kScenePointLights);
        for (std::uint32_t i = 0; i < count; ++i) {
            const Renderer3ds::PicaScenePointLight& light = points->lights[i];
            // The group bound has to be tested before the next line indexes the group array with
            // it.
            if (light.group > 3 || !light.shadow || !(light.radius > 0.0f)) continue;
            const Renderer3ds::PicaScenePointLightSettings& group = environment.scenePointLightGroups[light.group];
            if (!group.enabled || !(group.intensity > 0.0f)) continue;
            // The group scales both values: radius 10 with radiusScale 1.5 gives reach 15, and
            // group intensity 2 with colour (0.2, 0.5, 0.1) gives 2 * 0.5 = 1.
            list.Add(light.id, light.position, light.radius * group.radiusScale, group.intensity * Largest(light.colour));
        }
    }
    // Native lights are dropped when the environment is enabled and gives them no strength. With
    // the environment disabled they are kept, whatever the strength says.
    if (environment.enabled && !(environment.nativeLocalStrength > 0.0f)) return;
    for (const Renderer3ds::PicaNativeLightSource& source : record.light_slots) {
        if (source.kind != kNativePointLight || !(source.radius > 0.0f) || BoundScenePoint(record, source.address)) {
            continue;
        }
        list.Add(source.address, source.position, source.radius, Largest(source.colour));
    }
}

// One draw that may cast. The record points into the scene's draw span, so it must not outlive the
// scene frame. The prepared bindings are filled the first time a face needs them and then reused
// for every later face and slot.
struct PointCaster {
    const PicaResolvedDrawRecord* record = nullptr;
    nri::Pipeline* pipeline = nullptr;
    Impl::PreparedCaster prepared;
    bool bound = false;
};

}  // namespace

bool NriDirectionalShadowPass::ExecutePointMaps(const NriPointShadowExecuteDesc& desc, const NativeSceneView& view,
                                                const EffectPassBarrierPlan& barriers) {
    Impl& impl = *impl_;
    NriPointShadowTelemetry& telemetry = impl.lastPointTelemetry;
    // Cleared ahead of every early return, so a rejected call leaves no counts from an earlier
    // frame.
    telemetry = {};
    const EffectPassOutputBarrier* entry = barriers.Find(EffectResource::PointShadowMapOutput);
    const std::uint64_t passId =
        Renderer::StableExtensionPassId(PicaExtensionPassName(PicaExtensionPass::PointShadowMap));

    if (!impl.Available()) return false;
    // The pass may run at either of two stages, but the authorization must name this pass and this
    // exact surface.
    if (!desc.authorization.Matches(passId, Renderer::ExtensionStage::PreLighting, desc.surface) &&
        !desc.authorization.Matches(passId, Renderer::ExtensionStage::TargetEnd, desc.surface)) {
        return false;
    }
    if (desc.surface.space != desc.targetIdentity || desc.surface.key != desc.targetId) return false;
    if (desc.mode != 1) return false;
    if (!view.Active() || view.FrameId() != desc.frameId) return false;
    const PicaSceneFrame* scene = view.PicaFrame();
    if (scene == nullptr || !scene->Active() || scene->FrameId() != desc.frameId ||
        scene->FrameSlot() != desc.frameSlot) {
        return false;
    }
    // The atlas must be planned as a depth attachment that ends readable by shaders and is read
    // later; both transitions below take their states from this entry.
    if (!barriers.Valid() || entry == nullptr || entry->write_state != ResourceAccess::DepthStencilAttachment ||
        entry->final_state != ResourceAccess::ShaderRead || !entry->read_later) {
        return false;
    }

    // Candidate lights, the viewer and the casters.
    LightList lights;
    const Renderer3ds::PicaEnvironmentLighting& environment = desc.environment;
    if (environment.enabled) {
        const std::uint32_t placed = std::min(environment.placedLightCount, kPlacedLights);
        for (std::uint32_t i = 0; i < placed; ++i) {
            const Renderer3ds::PicaPlacedLight& light = environment.placedLights[i];
            if (!light.castShadows || light.kind == Renderer3ds::PicaPlacedLightKind::Sun) continue;
            lights.Add(light.identity, light.positionWorld, light.reach, Largest(light.linearColorTimesIntensity));
        }
    }
    // Taken from the first draw of this target whose world-to-view matrix can be inverted. The eye
    // is the origin of view space, so its world position is the translation of the inverse,
    // elements 12 to 14. A view that only translates by (-5, -2, 0) gives a viewer at (5, 2, 0).
    std::optional<std::array<float, 3>> viewer;
    std::vector<PointCaster> casters;
    const std::span<const PicaResolvedDrawRecord> draws = scene->Draws();
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const PicaResolvedDrawRecord& record = draws[i];
        if (record.target.target_namespace != desc.targetIdentity || record.target.color_address != desc.targetId ||
            record.world_to_view_present == 0) {
            continue;
        }
        if (!viewer) {
            ShadowMatrix viewToWorld{};
            if (InvertDirectionalShadowMatrix(record.world_to_view, viewToWorld)) {
                viewer = std::array<float, 3>{viewToWorld[12], viewToWorld[13], viewToWorld[14]};
            }
        }
        // Runs before the caster filters, so a draw that casts nothing, or comes after the caster
        // limit is reached, still contributes its lights.
        AddDrawLights(lights, record, environment);
        if (casters.size() == kMaximumPointCasters || !scene->DirectionalShadowCaster(i) ||
            record.vertex_state.view_invertible[0] == 0 || record.vertex_state.clip_invertible[0] == 0) {
            continue;
        }
        // A draw whose alpha test can reject fragments is taken only if the alpha caster program
        // handles it; otherwise it casts nothing rather than a solid shape.
        if (!PassesEveryFragment(record) && !UsesAlphaCasterProgram(record)) continue;
        nri::Pipeline* pipeline = impl.GetOrCreatePointPipeline(record);
        // A missing pipeline drops this one caster and leaves the rest of the pass running.
        if (pipeline == nullptr) continue;
        casters.push_back({&record, pipeline, {}, false});
    }
    telemetry.candidateLights = static_cast<std::uint32_t>(lights.count);
    const Renderer3ds::PointShadowLayout layout = Renderer3ds::BuildPointShadowLayout(desc.resolution, desc.maxLights);
    // Slot selection needs a viewer, so a frame in which no draw supplied one stops here with the
    // target untouched.
    if (!viewer || !Renderer3ds::PointShadowLayoutValid(layout)) return false;

    Impl::PointTarget* target = impl.EnsurePointTarget({desc.targetIdentity, desc.targetId}, layout, desc.frameId);
    if (target == nullptr) return false;
    const std::array<PointShadowSlot, kPointShadowMaxSlots> slots = Renderer3ds::SelectPointShadowSlots(
        std::span<const PointShadowLight>(lights.lights.data(), lights.count), *viewer, desc.range, layout.slotCount,
        target->slots);

    // Which rows must be drawn: a light or caster change, a dynamic caster, or no content yet.
    std::vector<Renderer3ds::PointShadowRowCaster> rowCasters;
    rowCasters.reserve(casters.size());
    for (const PointCaster& caster : casters) {
        const Renderer3ds::VirtualShadowCaster& shadow = caster.record->shadow_caster;
        rowCasters.push_back({shadow.bounds, shadow.contentStamp, shadow.dynamic});
    }
    // The last argument tells the planner whether the atlas holds earlier content; the failure
    // path at the end makes it false by zeroing lastRenderedFrame.
    const Renderer3ds::PointShadowRowPlan rows = Renderer3ds::PlanPointShadowRows(
        slots, layout, rowCasters, target->slotHashes, target->lastRenderedFrame != 0);
    telemetry.validSlots = rows.validSlots;
    const std::array<std::uint64_t, kPointShadowMaxSlots>& hashes = rows.hashes;
    const std::array<bool, kPointShadowMaxSlots>& draw = rows.draw;

    // Frame resources and the atlas's state.
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(*impl.interop, desc.frameSlot);
    // Two sets of frame resources alternate by the low bit of the slot: slots 0 and 2 share one, 1
    // and 3 the other.
    FrameDescriptors& frame = impl.frames[desc.frameSlot & 1];
    if (commandBuffer == nullptr || frame.pool == nullptr || frame.mapped == nullptr) return false;
    impl.ResetFrame(frame, desc.frameId);
    impl.lastBarrierExecution = barriers.BeginExecution(1);
    VkImage_T* atlas = target->texture.image;
    // Moves the whole atlas to the given state, or does nothing if it is already there. The
    // tracked state is committed only once the barrier has been recorded, so a failure leaves the
    // tracker describing the state the image is really in.
    const auto transition = [&](ResourceAccess access) {
        const ResourceTransition planned =
            impl.states.PlanTransition(reinterpret_cast<std::uint64_t>(atlas), ResourceState{access});
        if (!planned.Needed()) return true;
        if (!NriInteropAccess::CmdTextureBarrier(*impl.interop, desc.frameSlot, atlas, planned, 0, 1)) return false;
        impl.lastBarrierExecution.RecordGraphTransition(planned);
        impl.states.Commit(planned);
        return true;
    };
    if (!transition(entry->write_state)) return false;
    nri::Descriptor* depthView = NriInteropAccess::DepthAttachmentView(*impl.interop, atlas);
    if (depthView == nullptr) return false;

    const nri::CoreInterface& core = *impl.core;
    core.CmdSetDescriptorPool(*commandBuffer, *frame.pool);
    nri::RenderingDesc rendering;
    rendering.depth.descriptor = depthView;
    core.CmdBeginRendering(*commandBuffer, rendering);
    core.CmdSetPipelineLayout(*commandBuffer, nri::BindPoint::GRAPHICS, *impl.casterLayout);
    // Clears full-width bands to depth 1, the value left wherever no caster draws. It records an
    // attachment clear, so it must be called inside the rendering scope.
    const auto clear = [&](std::uint32_t y, std::uint32_t height) {
        nri::ClearDesc value;
        value.value.depthStencil.depth = 1.0f;
        value.planes = nri::Plane::DEPTH;
        const nri::Rect rect{0, static_cast<std::int16_t>(y), static_cast<nri::Dim_t>(layout.atlasWidth),
                             static_cast<nri::Dim_t>(height)};
        core.CmdClearAttachments(*commandBuffer, &value, 1, &rect, 1);
    };
    // With no usable content the whole atlas is cleared, including rows whose slot is empty and
    // which the loop below would skip.
    if (target->lastRenderedFrame == 0) clear(0, layout.atlasHeight);

    // The face matrix travels in root constants, so the binding gets an identity matrix and does
    // not depend on the face. That is what lets one binding serve all faces.
    const ShadowMatrix identity = IdentityDirectionalShadowMatrix();
    const nri::Pipeline* boundPipeline = nullptr;
    bool bindingFailed = false;
    for (std::uint32_t s = 0; s < layout.slotCount && !bindingFailed; ++s) {
        if (!draw[s] || !Renderer3ds::PointShadowSlotValid(slots[s])) continue;
        ++telemetry.renderedSlots;
        // Clears this slot's row alone, so rows that were not planned for drawing keep their
        // depth. With 512-pixel tiles, slot 2 covers rows 1024 to 1535, and its face 3 starts at x
        // = 1536.
        clear(s * layout.tileSize, layout.tileSize);
        for (std::uint32_t f = 0; f < kPointShadowFaceCount && !bindingFailed; ++f) {
            const std::uint32_t x = f * layout.tileSize;
            const std::uint32_t y = s * layout.tileSize;
            // A positive-height viewport: clip +y goes to increasing rows, as the receiver reads tiles.
            nri::Viewport viewport;
            viewport.x = static_cast<float>(x);
            viewport.y = static_cast<float>(y);
            viewport.width = static_cast<float>(layout.tileSize);
            viewport.height = static_cast<float>(layout.tileSize);
            core.CmdSetViewports(*commandBuffer, &viewport, 1);
            const nri::Rect rect{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                 static_cast<nri::Dim_t>(layout.tileSize), static_cast<nri::Dim_t>(layout.tileSize)};
            // The scissor matches the tile, keeping a caster's fragments out of neighbouring faces
            // and slots.
            core.CmdSetScissors(*commandBuffer, &rect, 1);
            const std::array<float, 16> face = Renderer3ds::BuildPointShadowFaceMatrix(slots[s], f, layout);
            core.CmdSetRootConstants(*commandBuffer, 0, face.data(), sizeof(face));
            for (PointCaster& caster : casters) {
                const PicaResolvedDrawRecord& record = *caster.record;
                if (!Renderer3ds::PointShadowFaceIntersects(slots[s], f, layout, record.shadow_caster.bounds)) continue;
                // Bound on first use, so a caster that touches no drawn face takes no binding from
                // the frame's resources.
                if (!caster.bound) {
                    caster.prepared.pipeline = caster.pipeline;
                    if (!impl.BindCaster(frame, *scene, record, identity, caster.prepared)) {
                        // The flag also ends the face and slot loops; control then still reaches
                        // the end of rendering and the final transition.
                        bindingFailed = true;
                        break;
                    }
                    caster.bound = true;
                }
                // Consecutive casters often share a pipeline. The null start value guarantees that
                // the first draw sets one.
                if (caster.pipeline != boundPipeline) {
                    core.CmdSetPipeline(*commandBuffer, *caster.pipeline);
                    boundPipeline = caster.pipeline;
                }
                core.CmdSetDescriptorSet(*commandBuffer, 0, *caster.prepared.set, nri::BindPoint::GRAPHICS);
                for (const Renderer3ds::PicaSceneVertexBufferBinding& binding : scene->VertexBindings(record)) {
                    const nri::VertexBufferDesc stream{caster.prepared.vertexBuffer, binding.offset,
                                                       binding.stride, binding.size};
                    core.CmdSetVertexBuffers(*commandBuffer, binding.binding, &stream, 1);
                }
                if (record.indexed != 0) {
                    // Indices are read from the same buffer as the vertex streams, at the record's
                    // own offset.
                    core.CmdSetIndexBuffer(*commandBuffer, *caster.prepared.vertexBuffer, record.index_offset,
                                           nri::IndexType::UINT16);
                    nri::DrawIndexedDesc indexed;
                    indexed.indexNum = record.draw_count;
                    indexed.baseVertex = static_cast<std::int32_t>(record.base_vertex);
                    core.CmdDrawIndexed(*commandBuffer, indexed);
                } else {
                    nri::DrawDesc plain;
                    plain.vertexNum = record.draw_count;
                    core.CmdDraw(*commandBuffer, plain);
                }
                ++telemetry.casterDraws;
                if (UsesAlphaCasterProgram(record)) ++telemetry.alphaCasterDraws;
            }
        }
    }
    // Reached after a failed binding too, since the scope must be closed before the barrier below
    // can be recorded.
    core.CmdEndRendering(*commandBuffer);

    // The transition comes first in the condition so that it runs even when a binding failed and
    // the atlas still ends in its final state. Zeroed hashes and frame then mark the content as
    // unusable, which makes the next execution clear the whole atlas and plan its rows as having
    // no content.
    if (!transition(entry->final_state) || bindingFailed) {
        target->slotHashes.fill(0);
        target->lastRenderedFrame = 0;
        return false;
    }
    // These slots feed the next selection and the hashes the next row plan, so the two must be
    // stored together. A frame that drew no row also gets here, because its kept rows are still
    // current.
    target->slots = slots;
    target->slotHashes = hashes;
    target->range = desc.range;
    target->strength = desc.strength;
    target->lastUsedFrame = desc.frameId;
    target->lastRenderedFrame = desc.frameId;
    return true;
}

}  // namespace Fast::Tavro
