#pragma once

// A replayed frame's announced draws compiled into what the backends check and schedule against: the
// validated draw list, runs of alike draws, a classification per render target, and the anchors at
// which extension stages run. Pure data; one schedule per backend, used on its replay thread only.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fast/pica/pica_composition_target_reference.h"
#include "fast/records/pica_composition_draw_reference.h"
#include "fast/records/pica_composition_sequence_view.h"
#include "fast/tavro/effects/portable/extension_stage.h"

namespace Fast::Renderer3ds {

enum class PicaCompositionDomain : std::uint8_t { Unknown = 0, Scene = 1, Ui = 2 };

enum class PicaCompositionLayer : std::uint8_t {
    Unknown = 0,
    OpaqueWorld = 1,
    TransparentWorld = 2,
    Atmosphere = 3,
    Ui = 4,
};

// How well a target's draws follow the canonical world order.
enum class PicaCompositionTargetClass : std::uint8_t {
    WorldStage = 0,          // opaque block, then transparent, then atmosphere; UI anywhere after the block
    NonScene = 1,            // no scene draw
    UnknownLayer = 2,        // some draw of unknown layer
    MissingOpaqueWorld = 3,  // scene draws without an opaque world draw
    NoncontiguousWorld = 4,  // something else between the first and last opaque world draw
    NoncanonicalTail = 5,    // after the opaque block: another layer, or transparent after atmosphere
};

// Consecutive draws of one target that agree in everything but their identity.
struct PicaCompositionRun {
    PicaCompositionTargetReference target;
    std::uint64_t first_draw = 0;  // position in the sequence
    std::uint64_t draw_count = 0;
    std::uint8_t domain = 0;
    std::uint8_t layer = 0;
    std::uint8_t provenance = 0;
    std::uint32_t source_pc = 0;
    std::uint32_t native_value = 0;
    bool native_projected_shadow = false;
    bool native_actor_geometry = false;
    std::uint64_t native_actor_identity = 0;
    bool isolated_lighting = false;
    PicaTemporalIdentity temporal_identity;
    bool static_shadow_caster = false;
};

struct PicaCompositionTargetSchedule {
    PicaCompositionTargetReference target;
    PicaCompositionTargetClass target_class = PicaCompositionTargetClass::NonScene;
    std::uint32_t draw_count = 0;
    std::uint32_t opaque_world_count = 0;
    std::uint32_t transparent_world_count = 0;
    std::uint32_t atmosphere_count = 0;
    std::uint32_t ui_count = 0;
    std::uint32_t unknown_count = 0;
};

// Where an extension stage runs: before the draw at draw_index, or after the target's last draw.
struct PicaCompositionStageAnchor {
    Fast::Renderer::ExtensionStage stage = Fast::Renderer::ExtensionStage::TargetBegin;
    PicaCompositionTargetReference target;
    std::uint64_t draw_index = 0;     // may equal the draw count
    std::uint64_t draw_identity = 0;  // of the draw at draw_index; 0 past the last draw
    bool at_target_end = false;
};

struct PicaCompositionScheduleStats {
    std::uint32_t published_draw_count = 0;
    std::uint32_t consumed_draw_count = 0;
    std::uint32_t run_count = 0;
    std::uint32_t target_count = 0;
    std::uint32_t stage_anchor_count = 0;  // the main anchor list only
    std::uint32_t world_stage_target_count = 0;
    std::uint32_t non_scene_target_count = 0;
    std::uint32_t unknown_layer_target_count = 0;
    std::uint32_t missing_opaque_world_target_count = 0;
    std::uint32_t noncontiguous_world_target_count = 0;
    std::uint32_t noncanonical_tail_target_count = 0;
    std::uint32_t execution_mismatch_count = 0;
};

class PicaCompositionSchedule {
public:
    // Purposes of a sequence.
    static constexpr std::uint8_t kPresentation = 0;
    static constexpr std::uint8_t kDependencyFlush = 1;

    PicaCompositionSchedule() = default;
    PicaCompositionSchedule(PicaCompositionSchedule&&) = default;
    PicaCompositionSchedule& operator=(PicaCompositionSchedule&&) = default;
    PicaCompositionSchedule(const PicaCompositionSchedule&) = delete;
    PicaCompositionSchedule& operator=(const PicaCompositionSchedule&) = delete;

    // Replaces the whole state; on failure the schedule is empty and invalid.
    bool Compile(const PicaCompositionSequenceView& sequence, std::string* error = nullptr);
    void Reset();

    bool Valid() const { return valid_; }
    std::uint64_t SequenceId() const { return sequence_id_; }
    std::uint8_t Purpose() const { return purpose_; }
    std::uint64_t ConsumedDrawCount() const { return consumed_draw_count_; }

    // Pointers and spans stay valid until the next Compile or Reset.
    std::span<const PicaCompositionRun> Runs() const { return runs_; }
    std::span<const PicaCompositionStageAnchor> Anchors() const { return anchors_; }
    std::span<const PicaCompositionTargetSchedule> Targets() const { return targets_; }
    const PicaCompositionTargetSchedule* FindTarget(const PicaCompositionTargetReference& target) const;
    const PicaCompositionStageAnchor* FindAnchor(Fast::Renderer::ExtensionStage stage,
                                                 const PicaCompositionTargetReference& target) const;
    // A hit means the stage runs now, just before that draw.
    const PicaCompositionStageAnchor* FindAnchorBeforeDraw(Fast::Renderer::ExtensionStage stage,
                                                           const PicaCompositionTargetReference& target,
                                                           std::uint64_t drawIdentity) const;
    // Null also when the stage's first anchor for the target is a before-draw anchor.
    const PicaCompositionStageAnchor* FindTargetEndAnchor(Fast::Renderer::ExtensionStage stage,
                                                          const PicaCompositionTargetReference& target) const;
    bool Reached(const PicaCompositionStageAnchor& anchor) const;
    const PicaCompositionStageAnchor* FindPublishedGeometryAnchor(const PicaCompositionTargetReference& target) const;

    // Checks the next expected draw. A mismatch does not advance, so every later draw fails too: the
    // caller ends the run and the renderer reset clears the schedule.
    bool ConsumeDraw(const PicaCompositionDrawReference& draw, std::string* error = nullptr);

    PicaCompositionScheduleStats Stats() const;

private:
    void ClassifyTarget(PicaCompositionTargetSchedule& target, std::span<const std::uint64_t> positions);
    PicaCompositionStageAnchor AnchorAt(Fast::Renderer::ExtensionStage stage,
                                        const PicaCompositionTargetReference& target, std::uint64_t drawIndex,
                                        bool atTargetEnd) const;

    std::vector<PicaCompositionDrawReference> draws_;
    std::vector<PicaCompositionRun> runs_;
    std::vector<PicaCompositionStageAnchor> anchors_;
    std::vector<PicaCompositionStageAnchor> published_geometry_anchors_;  // stage LateGeometry, one per target
    std::vector<PicaCompositionTargetSchedule> targets_;  // in order of first appearance
    std::uint64_t sequence_id_ = 0;
    std::uint8_t purpose_ = 0;
    std::uint64_t consumed_draw_count_ = 0;
    std::uint32_t execution_mismatch_count_ = 0;
    bool valid_ = false;
};

// Field-by-field equality of two announced draws, identity and target included.
bool SameCompositionDraw(const PicaCompositionDrawReference& a, const PicaCompositionDrawReference& b);

}  // namespace Fast::Renderer3ds
