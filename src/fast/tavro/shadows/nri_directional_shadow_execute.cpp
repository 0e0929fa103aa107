/*
 * Renders the directional shadow map of one target for one frame, as pages that are cached between
 * frames. ExecuteMap checks its inputs, gathers the shadow-casting draws, picks a light and lets
 * the keyframe logic choose which of three slots to build, show or blend. An Execution then
 * carries the shared state through the steps: Prepare plans a slot's pages and binds their
 * casters, Render draws static casters into the slot's own texture, Copy moves pages to the atlas,
 * and Render draws dynamic casters on top. The target's history state is filled in last, so
 * receivers see a finished map or an empty state.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fast/backends/vulkan_pica/native_scene_view.h"
#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/directional_shadow_matrix.h"
#include "fast/pica/contact_shadow_dispatch.h"
#include "fast/pica/pica_scene_main_shadow_strength.h"
#include "fast/pica_environment_key_direction.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/shadows/nri_directional_shadow_execute_desc.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"
#include "fast/tavro/shadows/pica_directional_shadow_light_selection.h"
#include "fast/tavro/shadows/pica_room_shadow_scene_selection.h"
#include "fast/tavro/shadows/room_shadow_caster.h"
#include "tavro_native/scene/pica_scene_main_directional.h"
#include "tavro_native/scene/shells/room_shadow_shell_builder.h"
#include "tavro_native/scene/shells/room_shadow_shell_scene.h"

namespace Fast::Tavro {

namespace {

using Impl = NriDirectionalShadowPass::Impl;
using Renderer3ds::PicaResolvedDrawRecord;
using Renderer3ds::VirtualShadowCaster;
using Renderer3ds::VirtualShadowMapCache;
using Renderer3ds::VirtualShadowPageUpdate;

// Size of each per-caster table below. ExecuteMap gives up on a target with more candidates than
// this, and shells must fit beside the kept draws, so an index below casterCount is valid in all
// of them.
constexpr std::size_t kMaximumCasters = 512;
constexpr std::uint32_t kPage = Renderer3ds::kVirtualShadowPhysicalPageTexels;
// Executions in a row without construction or blending before idle slot textures are retired and
// the atlas may shrink to one tile.
constexpr std::uint32_t kCalmFrames = 600;
constexpr std::uint64_t kBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kPrime = 0x100000001b3ull;

// Xors in a byte, then multiplies, as FNV-1a does with its 64-bit prime. It hashes raw bytes, so
// 0.0f and -0.0f give different keys; pass single fields rather than structs, whose padding bytes
// would enter the key. A size of zero returns x unchanged.
std::uint64_t FoldBytes(std::uint64_t x, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) x = (x ^ bytes[i]) * kPrime;
    return x;
}

// The two invertible flags matter later: the contact shadow step reads the light draw's
// view_to_world[0] and world_from_clip[0], and the camera position comes from inverting its
// world_to_view. The target comparison keeps out draws that went to another colour surface in the
// same frame.
bool Candidate(const PicaResolvedDrawRecord& record, const NriDirectionalShadowExecuteDesc& desc) {
    return record.vertex_state.view_invertible[0] != 0 && record.vertex_state.clip_invertible[0] != 0 &&
           record.world_to_view_present != 0 && record.target.target_namespace == desc.surfaceNamespace &&
           record.target.color_address == desc.surfaceValue;
}

// The clock set on impl, when there is one, replaces the steady clock entirely. Both must count
// nanoseconds, because the log interval in ReplaceRoomGeometry is written in that unit.
std::int64_t SteadyNanoseconds(const Impl& impl) {
    if (impl.steadyNanoseconds) return impl.steadyNanoseconds();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes by length and not through a format string, so a percent sign in a line comes out as it
// is.
void WriteLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
}

// The last argument is the entry's intermediate state, although it comes after the final one. A
// missing entry counts as a mismatch, so callers can pass the result of Find unchecked. read_later
// is tested only when readLater is set; an entry that has it is still accepted otherwise.
bool SameBarrier(const EffectPassOutputBarrier* entry, ResourceAccess write, ResourceAccess final, bool readLater,
                 ResourceAccess extra) {
    return entry != nullptr && entry->write_state == write && entry->final_state == final &&
           (!readLater || entry->read_later) && entry->intermediate_state == extra;
}

// Everything one execution shares between its steps.
struct Execution {
    Execution(Impl& impl, const NriDirectionalShadowExecuteDesc& desc, const PicaSceneFrame& scene)
        : impl(impl), desc(desc), scene(scene) {}

    // The three references are borrowed and must outlive the execution. The object holds several
    // tables of 512 entries, three times over for prepared, so it is large for a stack object and
    // should not be copied.
    Impl& impl;
    const NriDirectionalShadowExecuteDesc& desc;
    const PicaSceneFrame& scene;
    nri::CommandBuffer* commandBuffer = nullptr;
    FrameDescriptors* frame = nullptr;
    Impl::TargetHistory* history = nullptr;
    DirectionalShadowFrameInput input;
    // The plan for the frame's true light direction. Slots do not draw with it: Prepare builds a
    // plan of its own from input with the slot's stored direction.
    DirectionalShadowFramePlan plan;
    std::uint32_t pagesPerRow = 0;
    std::size_t casterCount = 0;
    // Entry i means the same caster in records, pipelines, casters, shells and shellBuffers. A
    // native draw has a record and no shell; a shell has a null record, and Render tells the two
    // apart by that. Whatever reorders one table must reorder the others.
    std::array<const PicaResolvedDrawRecord*, kMaximumCasters> records{};
    std::array<nri::Pipeline*, kMaximumCasters> pipelines{};
    std::array<VirtualShadowCaster, kMaximumCasters> casters{};
    // Shell entries: no record, a shell and its vertex buffer.
    std::array<const Renderer3ds::RoomShadowShell*, kMaximumCasters> shells{};
    std::array<Impl::ShellGpu*, kMaximumCasters> shellBuffers{};
    bool anyShell = false;
    std::uint64_t biasKey = 0;  // shells' light key: the depth bias they are drawn with
    // Overwritten by each Prepare that has shells, so a span over it describes the last prepared
    // slot only.
    std::array<VirtualShadowCaster, kMaximumCasters> slotCasters{};
    // Kept per slot because the current and the previous slot are both prepared before the dynamic
    // casters of either are drawn.
    std::array<std::array<Impl::PreparedCaster, kMaximumCasters>, 3> prepared{};
    Renderer3ds::VirtualShadowPageStatistics statistics;
    std::uint32_t pageUpdates = 0;

    // Brings an image to the wanted access and does nothing if it is already there. The new state
    // is committed only after the barrier was recorded; on failure the tracker still holds the old
    // state, which is what the image is in.
    bool Transition(VkImage_T* image, ResourceAccess access) {
        const ResourceTransition transition =
            impl.states.PlanTransition(reinterpret_cast<std::uint64_t>(image), ResourceState{access});
        if (!transition.Needed()) return true;
        if (!NriInteropAccess::CmdTextureBarrier(*impl.interop, desc.frameSlot, image, transition, 0, 1)) return false;
        impl.lastBarrierExecution.RecordGraphTransition(transition);
        impl.states.Commit(transition);
        return true;
    }

    // Slots lie side by side in a three-tile atlas: with a resolution of 4096, slot 2 starts at x
    // = 8192. A single-tile atlas has no offset, which is right only for slot 0, and ExecuteMap
    // shrinks the atlas only when no higher slot is displayed.
    std::uint32_t TileOffset(std::uint32_t slot) const {
        return history->atlasTiles > 1 ? slot * history->resolution : 0;
    }

    // Plans the slot's pages for this frame and binds what they need, without recording draws. It
    // replaces the slot's update list, so the updates of an earlier Prepare must be drawn and
    // copied before the slot is prepared again. A null construction is passed for displayed slots,
    // a budget for the slot being built.
    bool Prepare(std::uint32_t s, const Renderer3ds::VirtualShadowConstruction* construction) {
        Impl::KeyframeSlot& slot = history->slots[s];
        // Slot textures are made on first use, and again after a calm period has retired them.
        if (slot.texture.image == nullptr &&
            !impl.CreateDepthImage(history->resolution, history->resolution, kShadowSlotUsage, slot.texture)) {
            return false;
        }
        DirectionalShadowFrameInput slotInput = input;
        // The slot keeps the direction it was keyed with while the real light moves on; that is
        // what lets its static pages be reused.
        slotInput.lightDirection = history->keyframes.slotDirections[s];
        // Points into the slot itself, so the layout may be replaced only after the plan has been
        // built from it.
        slotInput.previousLayout = slot.layout.levelCount > 0 ? &slot.layout : nullptr;
        const DirectionalShadowFramePlan slotPlan = BuildDirectionalShadowFramePlan(slotInput);
        if (slotPlan.status != DirectionalShadowPlanStatus::Ready) return false;
        slot.layout = slotPlan.layout;

        // A shell casts per sun sector, so its entry follows the slot's own direction.
        std::span<const VirtualShadowCaster> table(casters.data(), casterCount);
        // Only shell entries change with the slot; native casters are copied as they are. Without
        // shells the shared table is used directly and the copy is skipped.
        if (anyShell) {
            const std::uint32_t sector = Renderer3ds::RoomShadowSector(slotPlan.lightDirection);
            for (std::size_t i = 0; i < casterCount; ++i) {
                slotCasters[i] =
                    shells[i] != nullptr ? Renderer3ds::RoomShadowCaster(*shells[i], sector, biasKey) : casters[i];
            }
            table = std::span<const VirtualShadowCaster>(slotCasters.data(), casterCount);
        }
        slot.cache.Prepare(slot.layout, table, desc.frameId, construction);
        const Renderer3ds::VirtualShadowPageStatistics& add = slot.cache.statistics;
        // Sums over every Prepare of the execution. A slot that is built and then shown in the
        // same frame is prepared twice and adds to the totals both times.
        statistics.requestedPages += add.requestedPages;
        statistics.residentPages += add.residentPages;
        statistics.reusedPages += add.reusedPages;
        statistics.emptyPages += add.emptyPages;
        statistics.evictedPages += add.evictedPages;
        statistics.unmappedPages += add.unmappedPages;
        statistics.staticUpdatedPages += add.staticUpdatedPages;
        statistics.staticReusedPages += add.staticReusedPages;
        statistics.pendingPages += add.pendingPages;
        pageUpdates += static_cast<std::uint32_t>(slot.cache.updates.size());

        // Marks the casters that some updated page refers to, so that descriptor sets are taken
        // from the frame's pool just for those. A caster on ten pages is bound once, and one that
        // touches only reused pages is not bound at all.
        std::array<bool, kMaximumCasters> marked{};
        for (const VirtualShadowPageUpdate& update : slot.cache.updates) {
            for (std::uint32_t i = 0; i < update.staticCasterCount; ++i) {
                marked[slot.cache.staticCasters[update.staticCasterFirst + i]] = true;
            }
            for (std::uint32_t i = 0; i < update.dynamicCasterCount; ++i) {
                marked[slot.cache.dynamicCasters[update.dynamicCasterFirst + i]] = true;
            }
        }
        for (std::size_t i = 0; i < casterCount; ++i) {
            if (!marked[i]) continue;
            Impl::PreparedCaster& caster = prepared[s][i];
            // Clears what an earlier Prepare of this slot left here, so that no stale set or
            // buffer survives into the new bindings.
            caster = {};
            caster.pipeline = pipelines[i];
            if (caster.pipeline == nullptr) return false;
            if (shells[i] != nullptr) {
                if (shellBuffers[i] == nullptr ||
                    !impl.BindShell(*frame, slot.layout.worldToLight, *shellBuffers[i], caster)) {
                    return false;
                }
                continue;
            }
            if (records[i] == nullptr) return false;
            if (!impl.BindCaster(*frame, scene, *records[i], slot.layout.worldToLight, caster)) return false;
        }
        return true;
    }

    // Staging draws the static layers into the slot texture; direct draws the dynamic casters into the
    // atlas over the copied pages.
    bool Render(std::uint32_t s, bool staging) {
        Impl::KeyframeSlot& slot = history->slots[s];
        VkImage_T* image = staging ? slot.texture.image : history->atlas.image;
        nri::Descriptor* depthView = NriInteropAccess::DepthAttachmentView(*impl.interop, image);
        if (depthView == nullptr) return false;
        const nri::CoreInterface& core = *impl.core;
        core.CmdSetDescriptorPool(*commandBuffer, *frame->pool);
        nri::RenderingDesc rendering;
        rendering.depth.descriptor = depthView;
        core.CmdBeginRendering(*commandBuffer, rendering);
        core.CmdSetPipelineLayout(*commandBuffer, nri::BindPoint::GRAPHICS, *impl.casterLayout);
        const std::uint32_t xOffset = staging ? 0 : TileOffset(s);
        const std::uint32_t sector = Renderer3ds::RoomShadowSector(history->keyframes.slotDirections[s]);
        // The last pipeline set in this rendering scope, so that runs of casters sharing one do
        // not set it again.
        const nri::Pipeline* bound = nullptr;
        for (const VirtualShadowPageUpdate& update : slot.cache.updates) {
            // Staging skips pages whose static layer is still good, and direct skips pages without
            // dynamic casters. Both modes read the same update list.
            if (staging ? !update.redrawStatic : update.dynamicCasterCount == 0) continue;
            // Pages are numbered row by row. With 16 pages per row, page 37 is column 5 of row 2,
            // so x is 5 * kPage plus the tile offset and y is 2 * kPage.
            const std::uint32_t x = update.physicalPage % pagesPerRow * kPage + xOffset;
            const std::uint32_t y = update.physicalPage / pagesPerRow * kPage;
            // Rect positions are 16-bit signed, so the whole atlas width, three tiles included,
            // must stay within 32767 texels.
            const nri::Rect rect{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), kPage, kPage};
            // Clears just this page, to the far depth, because the other pages of the texture hold
            // depth that is still in use. The direct mode must not clear: it tests against the
            // static depth that Copy has put there.
            if (staging) {
                nri::ClearDesc clear;
                clear.value.depthStencil.depth = 1.0f;
                clear.planes = nri::Plane::DEPTH;
                core.CmdClearAttachments(*commandBuffer, &clear, 1, &rect, 1);
            }
            // A positive-height viewport: texel y grows with light-space y, as receivers read pages.
            nri::Viewport viewport;
            viewport.x = static_cast<float>(x);
            viewport.y = static_cast<float>(y);
            viewport.width = static_cast<float>(kPage);
            viewport.height = static_cast<float>(kPage);
            core.CmdSetViewports(*commandBuffer, &viewport, 1);
            core.CmdSetScissors(*commandBuffer, &rect, 1);
            const float cell = slot.layout.levels[update.key.level].pageWorldSize;
            // Fits the page to 64/67 of the viewport and leaves a border that shows the
            // neighbouring light space. Taking scale * position + offset for page 3 with a cell of
            // 10, the lower edge 30 gives (384 - 448) / 67 = -64/67 and the upper edge 40 gives
            // (512 - 448) / 67 = 64/67. Scale and offset must change together, or pages no longer
            // line up with each other.
            const float scale = (128.0f / 67.0f) / cell;
            struct {
                float scale[2];
                float offset[2];
                std::uint32_t sector;
            } constants{{scale, scale},
                        {(-1.0f - 2.0f * static_cast<float>(update.key.x)) * 64.0f / 67.0f,
                         (-1.0f - 2.0f * static_cast<float>(update.key.y)) * 64.0f / 67.0f},
                        sector};
            // Four floats and one integer with no padding. The block is sent as raw bytes, so its
            // size and order are part of the root constant layout.
            static_assert(sizeof(constants) == 20);
            core.CmdSetRootConstants(*commandBuffer, 0, &constants, sizeof(constants));
            const std::vector<std::uint32_t>& list = staging ? slot.cache.staticCasters : slot.cache.dynamicCasters;
            const std::uint32_t first = staging ? update.staticCasterFirst : update.dynamicCasterFirst;
            const std::uint32_t count = staging ? update.staticCasterCount : update.dynamicCasterCount;
            for (std::uint32_t n = 0; n < count; ++n) {
                // The update holds ranges into the cache's shared index lists, and those lists
                // hold caster table indices. Prepare marked these same entries, so their prepared
                // bindings are filled.
                const std::uint32_t index = list[first + n];
                const Impl::PreparedCaster& caster = prepared[s][index];
                if (caster.pipeline != bound) {
                    core.CmdSetPipeline(*commandBuffer, *caster.pipeline);
                    bound = caster.pipeline;
                }
                core.CmdSetDescriptorSet(*commandBuffer, 0, *caster.set, nri::BindPoint::GRAPHICS);
                if (records[index] == nullptr) {
                    const nri::VertexBufferDesc stream{caster.vertexBuffer, 0,
                                                       sizeof(Renderer3ds::RoomShadowShellVertex)};
                    core.CmdSetVertexBuffers(*commandBuffer, 0, &stream, 1);
                    nri::DrawDesc draw;
                    draw.vertexNum = shellBuffers[index]->vertexCount;
                    core.CmdDraw(*commandBuffer, draw);
                    // Counts draws, not distinct casters: a caster that lies on four redrawn pages
                    // adds four. The native path below counts the same way.
                    ++impl.lastCasterCount;
                    continue;
                }
                const PicaResolvedDrawRecord& record = *records[index];
                for (const Renderer3ds::PicaSceneVertexBufferBinding& binding : scene.VertexBindings(record)) {
                    const nri::VertexBufferDesc stream{caster.vertexBuffer, binding.offset, binding.stride,
                                                       binding.size};
                    core.CmdSetVertexBuffers(*commandBuffer, binding.binding, &stream, 1);
                }
                if (record.indexed != 0) {
                    // Indices are read from the same buffer as the vertices, at their own byte
                    // offset.
                    core.CmdSetIndexBuffer(*commandBuffer, *caster.vertexBuffer, record.index_offset,
                                           nri::IndexType::UINT16);
                    nri::DrawIndexedDesc draw;
                    draw.indexNum = record.draw_count;
                    // As the scene draw: the title's indices count from its base vertex.
                    draw.baseVertex = static_cast<std::int32_t>(record.base_vertex);
                    core.CmdDrawIndexed(*commandBuffer, draw);
                } else {
                    nri::DrawDesc draw;
                    draw.vertexNum = record.draw_count;
                    core.CmdDraw(*commandBuffer, draw);
                }
                ++impl.lastCasterCount;
                if (UsesAlphaCasterProgram(record)) ++impl.lastAlphaCasterCount;
            }
        }
        core.CmdEndRendering(*commandBuffer);
        return true;
    }

    // Expects the atlas to be a copy destination already; it moves only the slot texture, to the
    // copy source state. It must run outside a rendering scope, and before the dynamic casters are
    // drawn, since it overwrites whole pages.
    bool Copy(std::uint32_t s, const EffectPassOutputBarrier& slotEntry) {
        Impl::KeyframeSlot& slot = history->slots[s];
        if (!Transition(slot.texture.image, slotEntry.intermediate_state)) return false;
        nri::Texture* source = NriInteropAccess::Texture(*impl.interop, slot.texture.image);
        nri::Texture* atlas = NriInteropAccess::Texture(*impl.interop, history->atlas.image);
        if (source == nullptr || atlas == nullptr) return false;
        // Copies every updated page, including those whose static layer was not redrawn. That is
        // how the dynamic casters of an earlier frame are wiped: the clean static depth is laid
        // over them.
        for (const VirtualShadowPageUpdate& update : slot.cache.updates) {
            const std::uint32_t x = update.physicalPage % pagesPerRow * kPage;
            const std::uint32_t y = update.physicalPage / pagesPerRow * kPage;
            nri::TextureRegionDesc from;
            from.x = static_cast<nri::Dim_t>(x);
            from.y = static_cast<nri::Dim_t>(y);
            from.width = kPage;
            from.height = kPage;
            from.depth = 1;
            nri::TextureRegionDesc to = from;
            // Only the destination is shifted to the slot's tile; the slot texture has no tiles,
            // so the source keeps the plain page position.
            to.x = static_cast<nri::Dim_t>(x + TileOffset(s));
            impl.core->CmdCopyTextureRegion(*commandBuffer, *atlas, to, *source, from);
        }
        return true;
    }
};

// Replaces the kept static room draws by the shells of their ready scene; any problem keeps the draws.
void ReplaceRoomGeometry(Impl& impl, Execution& run, std::size_t candidateCount, std::size_t alphaRejections,
                         std::size_t pipelineRejections) {
    const std::size_t kept = run.casterCount;
    const std::span<const PicaResolvedDrawRecord* const> keptDraws(run.records.data(), kept);
    const Renderer3ds::PicaRoomShadowSceneSelection selection = Renderer3ds::SelectPicaRoomShadowScene(keptDraws);
    const char* status = selection.status;
    std::size_t replaced = 0;
    std::size_t shellTriangles = 0;
    if (selection.scene != nullptr) {
        const std::vector<Renderer3ds::RoomShadowShellInstance>& instances = selection.scene->instances;
        // The same pipeline serves all shells of the frame and is taken from the frame plan, not
        // from a slot's.
        nri::Pipeline* shellPipeline = impl.ShellPipeline(run.plan);
        std::array<const Renderer3ds::RoomShadowShell*, kMaximumCasters> uploadedShells{};
        std::array<Impl::ShellGpu*, kMaximumCasters> uploadedBuffers{};
        std::size_t uploaded = 0;
        bool failed = false;
        if (shellPipeline == nullptr) {
            status = "pipeline_failed";
            // The limit is tested before replaced draws are taken out, so 500 kept draws and 13
            // instances already stop the replacement. This keeps the compaction below within the
            // tables whatever number of draws it removes.
            failed = true;
        } else if (!instances.empty() && instances.size() + kept > kMaximumCasters) {
            status = "caster_limit";
            failed = true;
        } else {
            for (const Renderer3ds::RoomShadowShellInstance& instance : instances) {
                // An instance without geometry is left out and does not count as a failure.
                if (instance.shell == nullptr || instance.shell->indices.empty()) continue;
                // All buffers are gathered into local tables first. The run's own tables stay
                // untouched until every upload has succeeded, so a failure halfway leaves the
                // native draws complete.
                Impl::ShellGpu* buffer = impl.ShellBuffer(*instance.shell, run.desc.frameId);
                if (buffer == nullptr) {
                    status = "upload_failed";
                    failed = true;
                    break;
                }
                uploadedShells[uploaded] = instance.shell.get();
                uploadedBuffers[uploaded] = buffer;
                ++uploaded;
            }
        }
        if (!failed) {
            // Compacts the tables in place. Since out never passes i, an entry is read before it
            // can be overwritten, and the remaining draws keep their order. Shells are appended
            // after them.
            std::size_t out = 0;
            for (std::size_t i = 0; i < kept; ++i) {
                if (Renderer3ds::PicaRoomShadowCandidate(*run.records[i])) {
                    ++replaced;
                    continue;
                }
                run.records[out] = run.records[i];
                run.pipelines[out] = run.pipelines[i];
                ++out;
            }
            for (std::size_t n = 0; n < uploaded; ++n) {
                run.records[out] = nullptr;
                run.pipelines[out] = shellPipeline;
                run.shells[out] = uploadedShells[n];
                run.shellBuffers[out] = uploadedBuffers[n];
                shellTriangles += uploadedBuffers[n]->vertexCount / 3;
                ++out;
            }
            // Stays false when the scene has no drawable shell, even though the room draws have
            // been removed; Prepare then uses the plain caster table.
            run.anyShell = uploaded > 0;
            run.casterCount = out;
            status = "replaced";
        }
    }

    const std::int64_t now = SteadyNanoseconds(impl);
    // Logs at most once in two seconds, over all targets of this pass; zero means that nothing has
    // been logged yet. Only the message is held back, the replacement above has already been done.
    if (impl.lastShellLogTime != 0 && now - impl.lastShellLogTime < 2000000000) return;
    impl.lastShellLogTime = now;
    // Can be null, or a scene other than the one used for the replacement, so every field read
    // from it has a fallback.
    const Renderer3ds::RoomShadowShellScene* logged = selection.loggedScene;
    std::fprintf(stderr,
                 "CORVANE_ROOM_SHADOW_SHELL event=replace status=%s frame=%llu native_casters=%zu shell_triangles=%zu "
                 "rooms=%zu scope=%llu native_candidates=%zu native_drawable=%zu room_candidates=%zu snapshots=%zu "
                 "ready_snapshots=%zu missing_snapshots=%zu reject_unknown_domain=%zu reject_other_domain=%zu "
                 "reject_actor=%zu reject_other_pass=%zu reject_alpha_test=%zu reject_translucent=%zu "
                 "reject_alpha_program=%zu reject_pipeline=%zu\n",
                 status, static_cast<unsigned long long>(run.desc.frameId), replaced, shellTriangles,
                 logged != nullptr ? logged->instances.size() : std::size_t{0},
                 static_cast<unsigned long long>(logged != nullptr ? logged->scope : 0), candidateCount, kept,
                 static_cast<std::size_t>(selection.roomCandidates), static_cast<std::size_t>(selection.snapshots),
                 static_cast<std::size_t>(selection.readySnapshots),
                 kept - static_cast<std::size_t>(selection.snapshots),
                 static_cast<std::size_t>(selection.rejectUnknownDomain),
                 static_cast<std::size_t>(selection.rejectOtherDomain), static_cast<std::size_t>(selection.rejectActor),
                 static_cast<std::size_t>(selection.rejectOtherPass),
                 static_cast<std::size_t>(selection.rejectAlphaTest),
                 static_cast<std::size_t>(selection.rejectTranslucent), alphaRejections, pipelineRejections);
}

// One sample per traced native caster, observed once per execution.
void TraceCasters(Impl& impl, const Execution& run, const Renderer3ds::ShadowCasterTraceEnvironment& switches,
                  std::uint64_t key, std::uint64_t time) {
    // The trace is created on the first traced execution and then kept, so the warmup value read
    // at that moment stays in force.
    if (!impl.casterTrace) impl.casterTrace.emplace(switches.warmup);
    impl.traceSamples.clear();
    for (std::size_t i = 0; i < run.casterCount; ++i) {
        const PicaResolvedDrawRecord* record = run.records[i];
        if (record == nullptr) continue;
        const std::uint64_t owner = record->temporal_identity.owner;
        // Draws without an owner are traced only when the world switch is on. They have no
        // lifetime of their own, so the draw identity stands in for it below.
        if (owner == 0 && !switches.world) continue;
        Renderer3ds::ShadowCasterTraceSample sample;
        sample.owner = owner;
        sample.lifetime = owner != 0 ? record->temporal_identity.lifetime : record->draw_identity;
        sample.member = HashValue(HashValue(HashValue(kBasis, record->canonical.vertex_program),
                                            record->canonical.fragment_program),
                                  record->draw_identity);
        // Uses the stamp from the caster table, with the pipeline key folded in, and not the
        // record's raw one. The table must therefore be filled before tracing.
        sample.version = run.casters[i].contentStamp;
        // Takes as many leading bytes of the identity as the sample's field holds.
        std::memcpy(&sample.geometry, record->geometry_identity.data(), sizeof(sample.geometry));
        sample.pose = record->vertex_uniform_hash;
        sample.category = record->shadow_caster.category;
        sample.dynamic = record->shadow_caster.dynamic ? 1 : 0;
        sample.promoted = record->static_shadow_caster;
        impl.traceSamples.push_back(sample);
    }
    impl.traceLines.clear();
    impl.casterTrace->Observe(key, run.desc.frameId, time, impl.traceSamples, impl.traceLines);
    WriteLines(impl.traceLines);
}

}  // namespace

// Sets up the light choice that ExecuteMap makes. With the environment disabled, native strength
// becomes 1 and the scene's own lights are used; keyLight is then left as it was, which does no
// harm because environmentEnabled is checked first. The descriptor keeps a pointer to the
// environment, so that object must live until the pass has run.
void FillDirectionalShadowEnvironment(NriDirectionalShadowExecuteDesc& desc,
                                      const Renderer3ds::PicaEnvironmentLighting& environment) {
    if (environment.enabled) desc.keyLight = environment.directionalLights[0];
    desc.environmentEnabled = environment.enabled;
    desc.nativeDirectStrength = environment.enabled ? environment.nativeDirectStrength : 1.0f;
    desc.environment = environment.enabled ? &environment : nullptr;
}

// Returns true only when a map was published. After a false return, lastStage tells how far it
// got, from 0 for rejected inputs up to 6 for the final barriers. Exits before the target's
// history is reset leave the last published state in place, with its old frameId; later exits
// leave an empty state. Commands recorded before a late exit remain in the command buffer.
bool NriDirectionalShadowPass::ExecuteMap(const NriDirectionalShadowExecuteDesc& desc, const NativeSceneView& view,
                                          const EffectPassBarrierPlan& barriers) {
    Impl& impl = *impl_;
    // Results of the previous execution are cleared before the first check, so an early exit
    // cannot be read as an earlier success.
    impl.lastUsedNativeLight = false;
    impl.lastCasterCount = 0;
    impl.lastAlphaCasterCount = 0;
    impl.lastLight = {};
    impl.lastKeyframe = {};
    impl.lastStage = 0;
    impl.lastBarrierExecution = {};

    const EffectPassOutputBarrier* atlasEntry = barriers.Find(EffectResource::DirectionalShadowMapOutput);
    const EffectPassOutputBarrier* slotEntry = barriers.Find(EffectResource::DirectionalShadowHistory);
    const std::uint64_t passId =
        Renderer::StableExtensionPassId(PicaExtensionPassName(PicaExtensionPass::DirectionalShadowMap));

    if (!impl.Available()) return false;
    // The pass may run at either of two stages, but the authorization must name this pass and this
    // very surface.
    if (!desc.authorization.Matches(passId, Renderer::ExtensionStage::PreLighting, desc.surface) &&
        !desc.authorization.Matches(passId, Renderer::ExtensionStage::TargetEnd, desc.surface)) {
        return false;
    }
    if (desc.surface.space != desc.surfaceNamespace || desc.surface.key != desc.surfaceValue) return false;
    if (desc.settings.Mode != DirectionalShadowMode::VirtualShadowMaps) return false;
    // The view, the scene frame and the descriptor must agree on the frame, and the scene also on
    // the frame slot. A stale scene would supply draw records and buffers of another frame.
    if (!view.Active() || view.FrameId() != desc.frameId) return false;
    const PicaSceneFrame* scene = view.PicaFrame();
    if (scene == nullptr || !scene->Active() || scene->FrameId() != desc.frameId ||
        scene->FrameSlot() != desc.frameSlot) {
        return false;
    }
    // Pins the exact states used below. The atlas goes from copy destination through depth
    // attachment to shader read; a slot texture goes from depth attachment through copy source to
    // shader read. The Transition calls take their states from these entries, so a different plan
    // would put barriers in the wrong order.
    if (!barriers.Valid() ||
        !SameBarrier(atlasEntry, ResourceAccess::CopyDestination, ResourceAccess::ShaderRead, true,
                     ResourceAccess::DepthStencilAttachment) ||
        !SameBarrier(slotEntry, ResourceAccess::DepthStencilAttachment, ResourceAccess::ShaderRead, false,
                     ResourceAccess::CopySource)) {
        return false;
    }
    impl.lastStage = 1;

    // Candidates, in draw order; more than the table holds is never cut down.
    const std::span<const PicaResolvedDrawRecord> draws = scene->Draws();
    std::array<const PicaResolvedDrawRecord*, kMaximumCasters> candidates{};
    std::size_t candidateCount = 0;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        if (!scene->DirectionalShadowCaster(i) || !Candidate(draws[i], desc)) continue;
        // Dropping the surplus would make shadows vanish by draw order, so the whole pass stops
        // instead. Exactly 512 candidates still pass.
        if (candidateCount == kMaximumCasters) return false;
        candidates[candidateCount++] = &draws[i];
    }
    if (candidateCount == 0) return false;
    impl.lastStage = 2;

    // The light.
    const std::span<const PicaResolvedDrawRecord* const> candidateSpan(candidates.data(), candidateCount);
    const Renderer3ds::PicaSceneDirectionalLights* sceneLights = nullptr;
    // The first candidate that carries scene lights speaks for the whole frame; its epoch also
    // becomes the keyframes' scene key below.
    for (const PicaResolvedDrawRecord* record : candidateSpan) {
        if (record->directional_lights != nullptr) {
            sceneLights = record->directional_lights.get();
            break;
        }
    }
    std::array<float, 3> direction{};
    const PicaResolvedDrawRecord* lightRecord = nullptr;
    std::uint32_t lightCandidates = 0;
    std::uint32_t clusters = 0;
    float weight = 0.0f;
    float strengthFactor = 1.0f;
    bool native = false;
    // A key light from the environment takes precedence over the scene's own lights. With zero
    // intensity the native branch runs, even if the environment is enabled.
    if (desc.environmentEnabled && desc.keyLight.intensity > 0.0f) {
        direction = desc.keyLight.directionTowardSource;
        if (desc.environment != nullptr) {
            // The scene's lights can influence the direction here, so its main light's shadow
            // strength is applied as well, unless the direction mode is Authored. In that mode the
            // factor stays 1.
            direction = Renderer3ds::ResolvePicaEnvironmentKeyDirection(*desc.environment, sceneLights);
            if (sceneLights != nullptr &&
                desc.environment->keyLightDirection != Renderer3ds::KeyLightDirectionMode::Authored) {
                if (const Renderer3ds::PicaSceneDirectionalLight* main =
                        Renderer3ds::FindPicaSceneMainDirectional(*sceneLights)) {
                    strengthFactor = Renderer3ds::PicaSceneMainShadowStrength(*sceneLights, *main);
                }
            }
        }
        // The key light belongs to no draw, so the first candidate supplies the camera for the
        // plan and for the contact shadows.
        lightRecord = candidates[0];
        lightCandidates = 1;
        clusters = 1;
        weight = desc.keyLight.intensity;
    } else {
        if (desc.nativeDirectStrength <= 0.0f) return false;
        const DirectionalShadowLightSelection selection = ResolvePicaDirectionalShadowLightSelection(candidateSpan);
        direction = selection.direction;
        lightRecord = selection.source;
        lightCandidates = selection.candidateCount;
        clusters = selection.clusterCount;
        weight = selection.geometryWeight;
        strengthFactor = selection.strength;
        native = true;
    }
    // Written as a negation so that a NaN weight is rejected too.
    if (lightRecord == nullptr || !(weight > 0.0f)) return false;
    impl.lastLight.direction = direction;
    impl.lastLight.candidateCount = lightCandidates;
    impl.lastLight.clusterCount = clusters;
    impl.lastLight.geometryWeight = weight;
    impl.lastStage = 3;

    // The frame plan, around the camera of the light's draw.
    ShadowMatrix viewToWorld{};
    if (!InvertDirectionalShadowMatrix(lightRecord->world_to_view, viewToWorld)) return false;
    Execution run{impl, desc, *scene};
    DirectionalShadowFrameInput& input = run.input;
    // The translation of the inverted view matrix is the camera's position in the world.
    input.cameraPosition = {viewToWorld[12], viewToWorld[13], viewToWorld[14]};
    input.lightDirection = direction;
    const DirectionalShadowSettings& settings = desc.settings;
    input.mode = static_cast<std::uint8_t>(settings.Mode);
    input.resolution = settings.Resolution;
    input.maximumDistance = settings.MaximumDistance;
    input.depthBiasConstant = settings.DepthBiasConstant;
    input.depthBiasSlope = settings.DepthBiasSlope;
    input.strength = settings.Strength;
    input.pcfRadius = settings.PcfRadius;
    input.normalBias = settings.NormalBias;
    input.contactShadows = {settings.ContactShadows.Enabled, settings.ContactShadows.Length,
                            settings.ContactShadows.SurfaceThickness, settings.ContactShadows.Opacity,
                            settings.ContactShadows.Blur};
    input.halfResolution = settings.ContactShadows.HalfResolution;
    // The frame plan has no history of its own; Prepare puts in each slot's layout instead.
    input.previousLayout = nullptr;
    input.nativeCasterFaces = desc.environment == nullptr ||
                              desc.environment->shadowCasterFaces == Renderer3ds::ShadowCasterFaces::Native;
    run.plan = BuildDirectionalShadowFramePlan(input);
    const DirectionalShadowFramePlan& plan = run.plan;
    if (plan.status != DirectionalShadowPlanStatus::Ready) return false;
    // From here on the plan's version of the direction is reported and used, in place of the one
    // that was passed in.
    impl.lastLight.direction = plan.lightDirection;
    impl.lastStage = 4;

    // Pipelines; alpha-tested draws without a caster program and draws without a pipeline are dropped.
    std::size_t alphaRejections = 0;
    std::size_t pipelineRejections = 0;
    for (const PicaResolvedDrawRecord* record : candidateSpan) {
        // A function value of 1 counts as no alpha test, even with the test enabled, so such draws
        // need no alpha caster program.
        const bool alphaTested = record->material.alpha_test_enabled != 0 && record->material.alpha_test_function != 1;
        if (alphaTested && !UsesAlphaCasterProgram(*record)) {
            ++alphaRejections;
            continue;
        }
        nri::Pipeline* pipeline = impl.GetOrCreatePipeline(*record, plan, false);
        if (pipeline == nullptr) {
            ++pipelineRejections;
            continue;
        }
        // Survivors are packed without gaps and in draw order, which keeps records and pipelines
        // at the same index.
        run.records[run.casterCount] = record;
        run.pipelines[run.casterCount] = pipeline;
        ++run.casterCount;
    }

    // The kept draws as they are before any shell replaces them: the contact shadows' casters.
    std::array<const PicaResolvedDrawRecord*, kMaximumCasters> contactCasters{};
    const std::size_t contactCount = run.casterCount;
    std::copy_n(run.records.begin(), contactCount, contactCasters.begin());

    // Room shadow shells in place of the static room geometry they were built from.
    if (desc.environment != nullptr &&
        desc.environment->shadowCasterFaces == Renderer3ds::ShadowCasterFaces::InteriorShells) {
        ReplaceRoomGeometry(impl, run, candidateCount, alphaRejections, pipelineRejections);
    }

    // The target's history; receivers see nothing of it until it is published again.
    run.history = impl.EnsureTarget({desc.surfaceNamespace, desc.surfaceValue}, plan.layout.resolution, desc.frameId);
    if (run.history == nullptr) return false;
    Impl::TargetHistory& history = *run.history;
    // Also clears the older layout, the blend weight and the contact mask of the last frame. The
    // publishing code below writes the first two only while blending and relies on this reset
    // otherwise.
    history.state = PicaDirectionalShadowHistoryState{};
    impl.lastStage = 5;

    for (std::size_t i = 0; i < run.casterCount; ++i) {
        if (run.shells[i] != nullptr) {
            // Sector and bias key are placeholders here. Prepare replaces every shell entry with
            // one for the slot's sector and the real bias key.
            run.casters[i] = Renderer3ds::RoomShadowCaster(*run.shells[i], 0, 0);
            continue;
        }
        VirtualShadowCaster caster = run.records[i]->shadow_caster;
        if (caster.contentStamp != 0) {
            // Folding in the pipeline key changes the stamp when the same geometry would be drawn
            // with another pipeline, for example after a bias change, so cached depth is not taken
            // for current. A zero stamp is passed on as zero.
            const std::uint64_t key = impl.PipelineKey(*run.records[i], plan, false);
            caster.contentStamp = FoldBytes(caster.contentStamp, &key, sizeof(key));
        }
        run.casters[i] = caster;
    }
    if (run.anyShell) {
        run.biasKey = FoldBytes(0, &plan.depthBiasConstant, sizeof(plan.depthBiasConstant));
        run.biasKey = FoldBytes(run.biasKey, &plan.depthBiasSlope, sizeof(plan.depthBiasSlope));
    }

    // The caster stability trace.
    const Renderer3ds::ShadowCasterTraceEnvironment& traceSwitches = Renderer3ds::ReadShadowCasterTraceEnvironment();
    std::uint64_t traceKey = 0;
    std::uint64_t traceTime = 0;
    if (traceSwitches.enabled) {
        traceKey = HashValue(kBasis, desc.surfaceNamespace);
        traceKey = FoldBytes(traceKey, &desc.surfaceValue, sizeof(desc.surfaceValue));
        // Wall-clock time in milliseconds: 1234567 microseconds become 1234.
        traceTime = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count()) /
                    1000;
        TraceCasters(impl, run, traceSwitches, traceKey, traceTime);
    }

    // Keyframes.
    const std::int32_t tracked = history.keyframes.displayedSlot;
    // Pages held by the slot now on display; with no displayed slot yet, the count is zero.
    const std::uint32_t resident =
        tracked >= 0 && tracked < 3 ? history.slots[static_cast<std::size_t>(tracked)].cache.resident.Size() : 0;
    // Covers the resolution and the extent, the two plan values that are handed to the keyframes
    // as the layout's identity.
    std::uint64_t layoutKey = FoldBytes(kBasis, &plan.layout.resolution, sizeof(plan.layout.resolution));
    layoutKey = FoldBytes(layoutKey, &plan.layout.extent, sizeof(plan.layout.extent));
    const std::uint64_t sceneKey = sceneLights != nullptr ? sceneLights->epoch : 0;
    const Renderer3ds::VirtualShadowKeyframeState begun =
        history.keyframes.Begin(plan.lightDirection, sceneKey, layoutKey, resident);
    std::int32_t current = begun.displayed;
    std::int32_t previous = begun.older;
    float blendWeight = begun.weight;
    const std::int32_t constructing = begun.constructing;

    // Atlas width.
    std::uint32_t tiles = history.atlasTiles;
    // Construction and blending both need more than one slot in the atlas. The width is settled
    // before construction runs because EndConstruction may put another slot on display in this
    // same frame, and that slot needs its tile.
    if (constructing >= 0 || (previous >= 0 && blendWeight < 1.0f)) {
        history.steadyFrames = 0;
        tiles = 3;
    } else {
        // Saturates at 600, so the count cannot wrap however long the light stands still.
        history.steadyFrames = std::min(history.steadyFrames + 1, kCalmFrames);
        if (history.steadyFrames < kCalmFrames) {
            // Before the calm limit the atlas only grows. With slot 0 shown, a three-tile atlas
            // stays at three tiles, so short pauses between keyframes do not resize it each time.
            if (current > 0) tiles = 3;
        } else {
            for (std::int32_t s = 0; s < 3; ++s) {
                Impl::KeyframeSlot& slot = history.slots[static_cast<std::size_t>(s)];
                if (s == current || slot.texture.image == nullptr) continue;
                // The cache is reset together with the texture, since its resident pages would
                // otherwise refer to depth that is gone. The displayed slot is skipped and keeps
                // both.
                impl.RetireTexture(slot.texture, desc.frameId);
                slot.cache = VirtualShadowMapCache{};
                slot.layout = {};
            }
            // A displayed slot 1 or 2 has its pages at one or two resolutions from the left, so
            // the atlas can shrink only when slot 0 is shown.
            tiles = current > 0 ? 3 : 1;
        }
    }
    bool resized = false;
    if (!impl.ResizeAtlas(history, tiles, desc.frameId, resized)) return false;
    if (resized) {
        // A resized atlas no longer has the composed pages, while the slot textures still hold
        // their static depth. Every cache must be told, or pages it regards as composed would not
        // be copied again.
        for (Impl::KeyframeSlot& slot : history.slots) slot.cache.InvalidateComposition();
    }

    // Frame resources.
    run.commandBuffer = NriInteropAccess::CommandBuffer(*impl.interop, desc.frameSlot);
    // Two sets of frame resources are used in turn; frame slots 0 and 2 share the first.
    run.frame = &impl.frames[desc.frameSlot & 1];
    if (run.commandBuffer == nullptr || run.frame->pool == nullptr || run.frame->mapped == nullptr) return false;
    // The frame's descriptors are reset before the first binding and not again in this execution,
    // because sets bound for construction are still referenced by recorded draws when the
    // displayed slots are prepared.
    impl.ResetFrame(*run.frame, desc.frameId);
    // Must come before the first Transition, which adds its barriers to this record.
    impl.lastBarrierExecution = barriers.BeginExecution(1);
    // Has to be at least 1, as Render and Copy divide by it: the resolution may not be smaller
    // than one page.
    run.pagesPerRow = history.resolution / kPage;
    impl.lastKeyframe.cut = begun.cut;

    // Construction of the next keyframe.
    if (constructing >= 0) {
        // Builds the next keyframe in its own slot, a budget of pages at a time, while the
        // displayed ones stay in use. Just the static layer is drawn and copied here; dynamic
        // casters are added further down, once the slot is displayed.
        const std::uint32_t s = static_cast<std::uint32_t>(constructing);
        const Renderer3ds::VirtualShadowConstruction budget{begun.constructionBudget};
        if (!run.Prepare(s, &budget)) return false;
        Impl::KeyframeSlot& slot = history.slots[s];
        const std::uint32_t updates = static_cast<std::uint32_t>(slot.cache.updates.size());
        impl.lastKeyframe.constructionPages = updates;
        impl.lastKeyframe.unboundedConstruction = begun.unboundedConstruction;
        // An unbounded step has no limit to report, so the number of pages it really updated is
        // given instead.
        impl.lastKeyframe.constructionBudget = begun.unboundedConstruction ? updates : begun.constructionBudget;
        impl.lastKeyframe.pendingPages = slot.cache.statistics.pendingPages;
        // The target key and the time are computed only while tracing is on, so the message
        // depends on the same switch.
        if (begun.unboundedConstruction && traceSwitches.enabled) {
            std::fprintf(stderr,
                         "[vsm-keyframe] v=1 target=%016llx frame=%llu t=%llu event=unbounded age=%u pending=%u "
                         "pages=%u\n",
                         static_cast<unsigned long long>(traceKey), static_cast<unsigned long long>(desc.frameId),
                         static_cast<unsigned long long>(traceTime), static_cast<unsigned>(begun.constructionFrames),
                         static_cast<unsigned>(impl.lastKeyframe.pendingPages), static_cast<unsigned>(updates));
        }
        if (updates > 0) {
            // The copy belongs here and cannot wait: if this slot becomes the displayed one below,
            // Prepare replaces its update list.
            if (!run.Transition(slot.texture.image, slotEntry->write_state) || !run.Render(s, true) ||
                !run.Transition(history.atlas.image, atlasEntry->write_state) || !run.Copy(s, *slotEntry)) {
                return false;
            }
        }
        // Runs even without updates, so that a keyframe with nothing left to draw can still
        // finish. The pending count decides in EndConstruction, which may rotate the slots;
        // displayed slot, older slot and weight are therefore all read again.
        slot.cache.Commit();
        const Renderer3ds::VirtualShadowKeyframeState ended =
            history.keyframes.EndConstruction(slot.cache.statistics.pendingPages);
        impl.lastKeyframe.rotation = ended.rotated;
        current = ended.displayed;
        previous = ended.older;
        blendWeight = ended.weight;
    }
    if (current < 0 || current > 2) return false;
    const bool blending = previous >= 0 && previous <= 2 && blendWeight < 1.0f;
    const std::uint32_t cur = static_cast<std::uint32_t>(current);
    // Zero is only a filler when nothing is blended. Each use of prev must stay behind a check of
    // blending, or slot 0 would be treated as the older map.
    const std::uint32_t prev = blending ? static_cast<std::uint32_t>(previous) : 0;

    // The displayed maps.
    const auto prepareShown = [&](std::uint32_t s) {
        if (!run.Prepare(s, nullptr)) return false;
        const VirtualShadowMapCache& cache = history.slots[s].cache;
        const bool staticPages = std::any_of(cache.updates.begin(), cache.updates.end(),
                                             [](const VirtualShadowPageUpdate& u) { return u.redrawStatic; });
        if (!staticPages) return true;
        return run.Transition(history.slots[s].texture.image, slotEntry->write_state) && run.Render(s, true);
    };
    if (!prepareShown(cur)) return false;
    if (blending && !prepareShown(prev)) return false;
    impl.lastLight.pages = run.statistics;
    impl.lastLight.pageUpdates = run.pageUpdates;
    std::uint64_t slotTextures = 0;
    // Counts slot textures that exist, including those of slots not shown this frame.
    for (const Impl::KeyframeSlot& slot : history.slots) slotTextures += slot.texture.image != nullptr ? 1 : 0;
    impl.lastLight.atlasBytes =
        std::uint64_t{history.resolution} * history.resolution * (history.atlasTiles + slotTextures) * 4;

    const auto updatesOf = [&](std::uint32_t s) { return !history.slots[s].cache.updates.empty(); };
    const auto dynamicOf = [&](std::uint32_t s) {
        const VirtualShadowMapCache& cache = history.slots[s].cache;
        return std::any_of(cache.updates.begin(), cache.updates.end(),
                           [](const VirtualShadowPageUpdate& u) { return u.dynamicCasterCount > 0; });
    };
    // Without updated pages the atlas is already right and no barrier or copy is recorded.
    // Otherwise both slots are copied before any dynamic caster is drawn, so the atlas changes
    // from copy destination to depth attachment just once.
    if (updatesOf(cur) || (blending && updatesOf(prev))) {
        if (!run.Transition(history.atlas.image, atlasEntry->write_state)) return false;
        if (updatesOf(cur) && !run.Copy(cur, *slotEntry)) return false;
        if (blending && updatesOf(prev) && !run.Copy(prev, *slotEntry)) return false;
        if (dynamicOf(cur) || (blending && dynamicOf(prev))) {
            if (!run.Transition(history.atlas.image, atlasEntry->intermediate_state)) return false;
            if (!run.Render(cur, false)) return false;
            if (blending && !run.Render(prev, false)) return false;
        }
    }
    impl.lastStage = 6;
    // Covers the atlas and the displayed slots. A slot still under construction keeps its last
    // state, and the tracker plans its next transition from there.
    if (!run.Transition(history.atlas.image, atlasEntry->final_state) ||
        !run.Transition(history.slots[cur].texture.image, slotEntry->final_state) ||
        (blending && !run.Transition(history.slots[prev].texture.image, slotEntry->final_state))) {
        return false;
    }

    // Publish.
    history.currentSlot = current;
    history.previousSlot = blending ? previous : -1;
    // Committed only now, after all draws, copies and barriers have been recorded, so that a
    // failed execution does not mark these updates as done.
    history.slots[cur].cache.Commit();
    if (blending) history.slots[prev].cache.Commit();
    PicaDirectionalShadowHistoryState& state = history.state;
    // Must agree with TileOffset: the slot number in a wide atlas, and tile 0 in a single-tile
    // one.
    const auto tileOf = [&](std::uint32_t s) { return history.atlasTiles > 1 ? s : 0u; };
    state.layout = history.slots[cur].layout;
    std::copy(history.slots[cur].cache.pageTable.begin(), history.slots[cur].cache.pageTable.end(),
              state.pageTable.begin());
    state.atlasTile = tileOf(cur);
    state.atlasTiles = history.atlasTiles;
    // Receivers need the older slot's layout, page table and tile to read the second map. The
    // structure is filled completely before it is attached to the state.
    if (blending) {
        auto older = std::make_shared<PicaDirectionalShadowOlderLayout>();
        older->layout = history.slots[prev].layout;
        std::copy(history.slots[prev].cache.pageTable.begin(), history.slots[prev].cache.pageTable.end(),
                  older->pageTable.begin());
        older->atlasTile = tileOf(prev);
        state.older = std::move(older);
        state.keyframeWeight = blendWeight;
    }
    state.lightDirection = plan.lightDirection;
    state.frameId = desc.frameId;
    // The factor is limited before it is multiplied: 1.4 with a plan strength of 0.6 gives 0.6,
    // not 0.84.
    state.strength = std::clamp(strengthFactor, 0.0f, 1.0f) * plan.strength;
    // A negative constant counts as zero. A constant of 2 with a depth range of 1000 gives 2 * 0.5
    // / 2000 = 0.0005.
    state.depthBias = std::max(0.0f, plan.depthBiasConstant) * 0.5f / (2.0f * plan.layout.depthRange);
    state.pcfRadius = plan.pcfRadius;
    state.normalBias = plan.normalBias;
    state.contactValid = false;
    const EffectPassOutputBarrier* contactEntry = barriers.Find(EffectResource::ContactShadows);
    // The contact mask is optional. Without a barrier entry, a scene depth size or a usable clip
    // matrix it is skipped, and the map is still published with contactValid false.
    if (contactEntry != nullptr && plan.contactShadows.enabled && desc.sceneDepthWidth != 0 &&
        desc.sceneDepthHeight != 0 && lightRecord->world_to_view_present != 0 &&
        lightRecord->vertex_state.clip_invertible[0] != 0) {
        // An identity matrix takes the place of a view that cannot be inverted, so the projection
        // is then built from the clip matrix alone.
        const ShadowMatrix partial = lightRecord->vertex_state.view_invertible[0] != 0
                                         ? lightRecord->vertex_state.view_to_world[0]
                                         : IdentityDirectionalShadowMatrix();
        const ContactShadowProjection projection =
            BuildContactShadowProjection(lightRecord->vertex_state.world_from_clip[0], partial);
        if (projection.valid) {
            const ShadowMatrix worldToContactClip =
                MultiplyDirectionalShadowMatrices(projection.matrix, lightRecord->world_to_view);
            // A failure here leaves the map published without a mask.
            if (impl.RenderContactShadows(desc, *run.commandBuffer, *run.frame, *scene,
                                          std::span<const PicaResolvedDrawRecord* const>(contactCasters.data(),
                                                                                         contactCount),
                                          plan, history, worldToContactClip, plan.lightDirection, *contactEntry)) {
                // The matrix is stored along with the flag, so readers of the state get the same
                // projection that the mask was drawn with.
                state.contactValid = true;
                state.contactProjection = worldToContactClip;
            }
        }
    }

    history.lastUsedFrame = desc.frameId;
    impl.lastKeyframe.displayedLayouts = blending ? 2 : 1;
    impl.lastKeyframe.weight = state.keyframeWeight;
    // Reports the direction the viewer effectively sees. While blending it is mixed from the older
    // to the current layout: a weight of 0.25 lies a quarter of the way towards the current one.
    std::array<float, 3> shown = state.layout.direction;
    if (blending) {
        const std::array<float, 3>& from = history.slots[prev].layout.direction;
        for (std::size_t i = 0; i < 3; ++i) shown[i] = from[i] + (shown[i] - from[i]) * blendWeight;
        // Mixing two unit vectors shortens them, so the result is normalised again. For nearly
        // opposite directions the length can approach zero, and the division is then skipped.
        const float length = std::sqrt(shown[0] * shown[0] + shown[1] * shown[1] + shown[2] * shown[2]);
        if (length > 0.000001f) {
            for (float& c : shown) c /= length;
        }
    }
    impl.lastKeyframe.direction = shown;
    // The angle by which the shown shadows trail the real light.
    impl.lastKeyframe.lagDegrees =
        static_cast<float>(Renderer3ds::VirtualShadowKeyframes::AngleDegrees(shown, plan.lightDirection));
    // Set only on success, so a failed execution does not report a native light even if one had
    // been chosen.
    impl.lastUsedNativeLight = native;
    impl.lastStage = 7;
    return true;
}

}  // namespace Fast::Tavro
