#pragma once

// The read-only bundle extension passes get of the frame's published scene: pointers into the scene
// view that published it and into its scene frame, valid while both are unchanged.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/backends/vulkan_pica/pica_view_family.h"
#include "fast/records/pica_frame_temporal_sample.h"

namespace Fast::Renderer3ds {

// The stream of no frame: layout version 0.
inline PicaResolvedDrawStreamView NoDrawStream() {
    PicaResolvedDrawStreamView stream;
    stream.layout_version = 0;
    return stream;
}

// Every record's vertex-binding slice lies inside the stream's bindings.
bool PicaDrawStreamBindingsConsistent(const PicaResolvedDrawStreamView& stream);

// One draw as a flat set of pointers into its record; owns nothing. An optional sub-record's pointer
// is null exactly when its flag says the record does not hold it.
struct PicaSemanticDrawDescription {
    const PicaResolvedDrawRecord* record = nullptr;
    std::uint64_t draw_identity = 0;
    std::uint64_t native_actor_identity = 0;
    PicaTemporalIdentity temporal_identity;
    PicaCanonicalDrawIdentity canonical;
    std::array<std::uint8_t, 16> geometry_identity{};

    const std::array<float, 16>* world_to_view = nullptr;
    bool world_to_view_present = false;
    const PicaSceneRasterState* raster = nullptr;
    bool raster_resolved = false;
    const PicaSceneTargetState* target = nullptr;
    bool target_resolved = false;
    const PicaSceneMaterialState* material = nullptr;
    bool material_resolved = false;
    const PicaUniformRange* previous_vertex_uniforms = nullptr;
    bool previous_vertex_uniforms_present = false;
    std::array<const PicaSceneTextureBinding*, 3> textures{};  // by unit
    std::uint8_t bound_unit_mask = 0;
    const PicaSceneTextureBinding* lookup_table = nullptr;
    bool lookup_table_bound = false;
    std::span<const PicaSceneVertexBufferBinding> vertex_bindings;
};

struct PicaSemanticSceneView {
    static constexpr std::uint32_t kVersion = 1;

    std::uint32_t version = 0;  // 0: the empty view
    std::uint64_t frame_id = 0;
    std::uint64_t generation = 0;
    PicaResolvedDrawStreamView draw_stream = NoDrawStream();
    const PicaFrameTemporalSample* temporal_sample = nullptr;     // only when available
    const PicaViewFamily* current_view_family = nullptr;          // only when present and valid
    const PicaViewFamily* previous_view_family = nullptr;         // only when present and valid

    // Version 1, a published frame and generation, and a schema 9 stream of that frame.
    bool WellFormed() const;
    bool Available() const;
    bool TemporalSampleAvailable() const;
    bool CurrentViewFamilyAvailable() const;
    bool ViewFamilyHistoryAvailable() const;
    std::span<const PicaResolvedDrawRecord> Draws() const;
    // Absent for a view that is not well formed, an index past the draws, or a record whose binding
    // slice leaves the stream.
    std::optional<PicaSemanticDrawDescription> DescribeDraw(std::uint64_t index) const;
};

}  // namespace Fast::Renderer3ds
