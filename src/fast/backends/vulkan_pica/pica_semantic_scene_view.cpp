/*
 * Answers which parts of a published scene view can be used and flattens single draw records into
 * pointer sets. The queries build on WellFormed, which checks only header fields; Available adds a
 * walk over the draws' binding slices. DescribeDraw checks just the slice of the draw it is asked
 * for, so it also works on a view that never passed Available.
 */
#include "fast/backends/vulkan_pica/pica_semantic_scene_view.h"

namespace Fast::Renderer3ds {

namespace {

bool BindingsInside(const PicaResolvedDrawRecord& record, std::uint64_t bindingCount) {
    // Subtracts instead of adding first and count, so no sum can wrap; the left test keeps the
    // subtraction from going below zero. With 10 bindings, first 8 and count 3 fail because 10 - 8
    // = 2. An empty slice at first 10 passes.
    return record.vertex_binding_first <= bindingCount &&
           bindingCount - record.vertex_binding_first >= record.vertex_binding_count;
}

}  // namespace

bool PicaDrawStreamBindingsConsistent(const PicaResolvedDrawStreamView& stream) {
    const std::uint64_t bindingCount = stream.vertex_bindings.size();
    // Costs one pass over the draws; a stream without draws is consistent.
    for (const PicaResolvedDrawRecord& record : stream.draws) {
        if (!BindingsInside(record, bindingCount)) return false;
    }
    return true;
}

bool PicaSemanticSceneView::WellFormed() const {
    // A default view fails on version 0 alone, and NoDrawStream would fail on its layout version.
    return version == kVersion && frame_id != 0 && generation != 0 &&
           draw_stream.layout_version == PicaResolvedDrawStreamView::kLayoutVersion && draw_stream.frame_id == frame_id;
}

bool PicaSemanticSceneView::Available() const {
    return WellFormed() && PicaDrawStreamBindingsConsistent(draw_stream);
}

bool PicaSemanticSceneView::TemporalSampleAvailable() const {
    // The cheap checks come first, and the null test has to precede the dereference.
    return WellFormed() && temporal_sample != nullptr && temporal_sample->Available();
}

bool PicaSemanticSceneView::CurrentViewFamilyAvailable() const {
    return WellFormed() && current_view_family != nullptr && current_view_family->Valid();
}

bool PicaSemanticSceneView::ViewFamilyHistoryAvailable() const {
    // The previous family is tested only for null here; whether it leads into the current one is
    // left to ViewFamilyHistoryContinues, which may rely on a valid current family.
    return CurrentViewFamilyAvailable() && previous_view_family != nullptr &&
           ViewFamilyHistoryContinues(*previous_view_family, *current_view_family);
}

std::span<const PicaResolvedDrawRecord> PicaSemanticSceneView::Draws() const {
    // Does not look at binding slices, so a caller that follows them itself needs Available first.
    return WellFormed() ? draw_stream.draws : std::span<const PicaResolvedDrawRecord>{};
}

std::optional<PicaSemanticDrawDescription> PicaSemanticSceneView::DescribeDraw(std::uint64_t index) const {
    // The index is compared at 64 bits before the cast to size_t, so a large one cannot be cut
    // down into range.
    if (!WellFormed() || index >= draw_stream.draws.size()) return std::nullopt;
    const PicaResolvedDrawRecord& record = draw_stream.draws[static_cast<std::size_t>(index)];
    if (!BindingsInside(record, draw_stream.vertex_bindings.size())) return std::nullopt;

    PicaSemanticDrawDescription description;
    description.record = &record;
    description.draw_identity = record.draw_identity;
    description.native_actor_identity = record.native_actor_identity;
    description.temporal_identity = record.temporal_identity;
    description.canonical = record.canonical;
    description.geometry_identity = record.geometry_identity;
    // Sets flag and pointer from one condition, so the two cannot disagree.
    const auto optional = [](const auto& member, bool present, auto& pointer, bool& flag) {
        flag = present;
        pointer = present ? &member : nullptr;
    };
    optional(record.world_to_view, record.world_to_view_present != 0, description.world_to_view,
             description.world_to_view_present);
    optional(record.raster, record.raster.resolved != 0, description.raster, description.raster_resolved);
    optional(record.target, record.target.resolved != 0, description.target, description.target_resolved);
    optional(record.material, record.material.resolved != 0, description.material, description.material_resolved);
    optional(record.previous_vertex_uniforms, record.previous_vertex_uniforms_present != 0,
             description.previous_vertex_uniforms, description.previous_vertex_uniforms_present);
    // Unbound units keep the null they were initialised with.
    for (std::size_t unit = 0; unit < record.textures.size(); ++unit) {
        if (record.textures[unit].bound != 0) description.textures[unit] = &record.textures[unit];
    }
    description.bound_unit_mask = record.bound_unit_mask;
    optional(record.lookup_table, record.lookup_table.bound != 0, description.lookup_table,
             description.lookup_table_bound);
    // subspan does no range check of its own; the BindingsInside test above makes this one valid.
    description.vertex_bindings =
        draw_stream.vertex_bindings.subspan(record.vertex_binding_first, record.vertex_binding_count);
    return description;
}

}  // namespace Fast::Renderer3ds
