/*
 * Gives pipeline ids their owned pipelines, either at once through CreateOwnedPipeline or through
 * a task on the caller's queue. A requested id waits in pending while its creation runs and ends
 * in owned or failed; ids whose descriptions build equal identities can share one pipeline. The
 * task only fills in a raw pointer, and a later poll moves the result into the maps. Those maps
 * carry no lock, so the calls belong on one thread; only the statistics have a mutex.
 */
#include <algorithm>
#include <utility>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_core.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_state.h"

namespace Fast::Renderer3ds {
namespace {

constexpr NriPicaPipelineId kNoPipeline = NriPicaPipelineId::None;

// What a request or a synchronous creation needs before anything is built.
bool Complete(const NriPicaGraphicsPipelineDesc& desc) {
    return !desc.vertex_spirv.empty() && !desc.fragment_spirv.empty() && desc.color_count >= 1 &&
           desc.color_count <= 8;
}

bool IsConstantFactor(VkBlendFactor factor) {
    return factor == VK_BLEND_FACTOR_CONSTANT_COLOR || factor == VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR ||
           factor == VK_BLEND_FACTOR_CONSTANT_ALPHA || factor == VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
}

// Every blend state counts, whatever the colour count says.
bool UsesBlendConstants(const NriPicaGraphicsPipelineDesc& desc) {
    return std::any_of(desc.blend.begin(), desc.blend.end(), [](const VkPipelineColorBlendAttachmentState& blend) {
        return IsConstantFactor(blend.srcColorBlendFactor) || IsConstantFactor(blend.dstColorBlendFactor) ||
               IsConstantFactor(blend.srcAlphaBlendFactor) || IsConstantFactor(blend.dstAlphaBlendFactor);
    });
}

// No task counts as done, so the caller then judges the creation by its pipeline pointer alone,
// where null means failure.
bool TaskDone(const NriPicaPipelineBridge::Impl::OwnedCreation& creation) {
    return creation.task == nullptr || creation.queue->Finished(*creation.task);
}

}  // namespace

void NriPicaPipelineBridge::AdoptOwnedPipeline(NriPicaPipelineId id, std::shared_ptr<nri::Pipeline> pipeline,
                                               const NriPicaGraphicsPipelineDesc& desc) {
    Impl& s = *impl_;
    // An id already present keeps its pipeline and blend flag, since try_emplace leaves existing
    // entries alone. ForgetOwned erases the two entries together as well.
    s.owned.try_emplace(id, std::move(pipeline));
    s.blend_constants.try_emplace(id, UsesBlendConstants(desc));
}

bool NriPicaPipelineBridge::AdoptPooledPipeline(NriPicaPipelineId id, const std::vector<std::uint8_t>& identity,
                                                const NriPicaGraphicsPipelineDesc& desc) {
    Impl& s = *impl_;
    std::shared_ptr<nri::Pipeline> pooled = s.pool.Find(identity);
    if (pooled == nullptr) return false;
    {
        std::lock_guard lock(s.statistics_mutex);
        ++s.statistics.owned_reuses;
    }
    AdoptOwnedPipeline(id, std::move(pooled), desc);
    return true;
}

std::uint8_t NriPicaPipelineBridge::RequestOwnedPipeline(NriPicaPipelineId id, const NriPicaGraphicsPipelineDesc& desc,
                                                         NriPicaPipelineFactory factory, PicaPreparationQueue& queue) {
    Impl& s = *impl_;
    // Settled answers come first and need no identity. A failure sticks: the same id gets Failed
    // again, without a new task, until ForgetOwned or CompleteAllPendingPipelines clears it.
    if (s.owned.count(id) != 0) return kNriPicaOwnedPipelineReady;
    if (s.failed.count(id) != 0) return kNriPicaOwnedPipelineFailed;
    if (s.pending.count(id) != 0) return PollOwnedPipeline(id);
    if (id == kNoPipeline || !s.Ready() || !Complete(desc)) {
        s.failed.insert(id);
        return kNriPicaOwnedPipelineFailed;
    }

    std::vector<std::uint8_t> identity = s.BuildIdentity(desc);
    if (AdoptPooledPipeline(id, identity, desc)) return kNriPicaOwnedPipelineReady;
    // An equal identity already being built gains a waiting id instead of a second task. If ids 7
    // and 9 ask for equal descriptions, 9 joins 7's creation, and the first poll of either after
    // the task ends settles both.
    if (const auto running = s.creations.find(identity); running != s.creations.end()) {
        running->second->ids.push_back(id);
        s.pending.emplace(id, running->second);
        return PollOwnedPipeline(id);
    }

    auto creation = std::make_shared<Impl::OwnedCreation>();
    // The task may run after the caller's arrays are gone, so the creation takes copies and points
    // its own desc at them. The redirection must follow the assignment of desc, which would
    // otherwise bring the caller's arrays back.
    creation->vertex_words.assign(desc.vertex_spirv.begin(), desc.vertex_spirv.end());
    creation->fragment_words.assign(desc.fragment_spirv.begin(), desc.fragment_spirv.end());
    creation->binding_copy.assign(desc.bindings.begin(), desc.bindings.end());
    creation->attribute_copy.assign(desc.attributes.begin(), desc.attributes.end());
    creation->desc = desc;
    creation->desc.vertex_spirv = creation->vertex_words;
    creation->desc.fragment_spirv = creation->fragment_words;
    creation->desc.bindings = creation->binding_copy;
    creation->desc.attributes = creation->attribute_copy;
    creation->factory = factory;
    // A copy, because the original is moved away as the map key below; the poll needs it to erase
    // that entry and to pool the result.
    creation->identity = identity;
    creation->ids = {id};
    creation->queue = &queue;
    {
        std::lock_guard lock(s.statistics_mutex);
        ++s.statistics.pipeline_tasks;
    }
    // Recorded before submission: a queue without workers runs the job inside Submit.
    s.creations.emplace(std::move(identity), creation);
    s.pending.emplace(id, creation);
    // The job holds a bare pointer, so the entry in creations must keep the object alive until the
    // task is over, even when ForgetOwned has removed every waiting id.
    Impl::OwnedCreation* job = creation.get();
    creation->task = queue.Submit([this, job] { job->pipeline = CreatePipeline(job->desc, job->factory); });
    return PollOwnedPipeline(id);
}

// Does more than look: the first poll after the task ends settles every waiting id. An id that was
// never requested, or was forgotten, gives Failed.
std::uint8_t NriPicaPipelineBridge::PollOwnedPipeline(NriPicaPipelineId id) {
    Impl& s = *impl_;
    if (s.owned.count(id) != 0) return kNriPicaOwnedPipelineReady;
    const auto found = s.pending.find(id);
    if (found == s.pending.end()) return kNriPicaOwnedPipelineFailed;
    // A copy of the shared pointer, since the erasures below drop the map references while ids is
    // still being walked.
    const std::shared_ptr<Impl::OwnedCreation> creation = found->second;
    if (!TaskDone(*creation)) return kNriPicaOwnedPipelinePending;

    s.creations.erase(creation->identity);
    if (creation->pipeline != nullptr) {
        std::shared_ptr<nri::Pipeline> holder = s.Hold(creation->pipeline);
        creation->pipeline = nullptr;
        {
            std::lock_guard lock(s.statistics_mutex);
            ++s.statistics.pipeline_created;
        }
        for (const NriPicaPipelineId waiting : creation->ids) {
            s.pending.erase(waiting);
            AdoptOwnedPipeline(waiting, holder, creation->desc);
        }
        // A synchronous creation may have pooled the same identity meanwhile; that entry stays and this
        // pipeline lives on with the ids that adopted it.
        if (s.pool.entries.count(creation->identity) == 0) s.pool.Retain(creation->identity, std::move(holder));
        return s.owned.count(id) != 0 ? kNriPicaOwnedPipelineReady : kNriPicaOwnedPipelineFailed;
    }
    for (const NriPicaPipelineId waiting : creation->ids) {
        s.pending.erase(waiting);
        s.failed.insert(waiting);
    }
    return kNriPicaOwnedPipelineFailed;
}

std::uint8_t NriPicaPipelineBridge::CompleteOwnedPipeline(NriPicaPipelineId id) {
    Impl& s = *impl_;
    if (const auto found = s.pending.find(id); found != s.pending.end() && !TaskDone(*found->second)) {
        const std::shared_ptr<Impl::OwnedCreation> creation = found->second;
        {
            std::lock_guard lock(s.statistics_mutex);
            ++s.statistics.pipeline_completions;
        }
        creation->queue->Complete(*creation->task);
    }
    return PollOwnedPipeline(id);
}

bool NriPicaPipelineBridge::CreateOwnedPipeline(NriPicaPipelineId id, const NriPicaGraphicsPipelineDesc& desc,
                                                NriPicaPipelineFactory factory) {
    Impl& s = *impl_;
    // A request already under way is finished rather than built a second time. Past this point
    // failures are neither consulted nor recorded, so an id that RequestOwnedPipeline gave up on
    // can be tried again here.
    if (s.pending.count(id) != 0) return CompleteOwnedPipeline(id) == kNriPicaOwnedPipelineReady;
    if (id == kNoPipeline) return false;
    if (s.owned.count(id) != 0) return true;
    if (!s.Ready() || !Complete(desc)) return false;

    std::vector<std::uint8_t> identity = s.BuildIdentity(desc);
    if (AdoptPooledPipeline(id, identity, desc)) return true;
    nri::Pipeline* pipeline = CreatePipeline(desc, factory);
    if (pipeline == nullptr) return false;
    std::shared_ptr<nri::Pipeline> holder = s.Hold(pipeline);
    s.pool.Retain(std::move(identity), holder);
    AdoptOwnedPipeline(id, std::move(holder), desc);
    return true;
}

void NriPicaPipelineBridge::ForgetOwned(NriPicaPipelineId id) {
    Impl& s = *impl_;
    s.failed.erase(id);
    if (const auto found = s.pending.find(id); found != s.pending.end()) {
        std::vector<NriPicaPipelineId>& ids = found->second->ids;
        // Leaves the task running but keeps its result from being adopted for this id; the other
        // waiting ids are untouched.
        ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
        s.pending.erase(found);
    }
    if (s.owned.erase(id) != 0) {
        s.blend_constants.erase(id);
        s.pool.Trim();
    }
}

bool NriPicaPipelineBridge::OwnedPipelineReady(NriPicaPipelineId id) const { return impl_->owned.count(id) != 0; }

std::uint64_t NriPicaPipelineBridge::OwnedPipelineCount() const { return impl_->owned.size(); }

// Counts creations, not ids: two ids waiting on one task make 1, and a finished task still counts
// until it is polled.
std::uint64_t NriPicaPipelineBridge::PendingOwnedPipelineCount() const { return impl_->creations.size(); }

bool NriPicaPipelineBridge::OwnedPipelineUsesBlendConstants(NriPicaPipelineId id) const {
    const auto found = impl_->blend_constants.find(id);
    return found != impl_->blend_constants.end() && found->second;
}

// Each task must end before its creation is released, because the job writes through a bare
// pointer. A result nobody polled has no holder yet, so it is destroyed here directly. Afterwards
// the waiting ids poll as Failed but may be requested anew; adopted pipelines stay.
void NriPicaPipelineBridge::CompleteAllPendingPipelines() {
    Impl& s = *impl_;
    for (const auto& [identity, creation] : s.creations) {
        if (creation->task != nullptr) creation->queue->Complete(*creation->task);
        if (creation->pipeline != nullptr) {
            s.interop->Core()->DestroyPipeline(creation->pipeline);
            creation->pipeline = nullptr;
        }
    }
    s.creations.clear();
    s.pending.clear();
    s.failed.clear();
}

}  // namespace Fast::Renderer3ds
