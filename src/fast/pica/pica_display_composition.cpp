/*
 * Judges a display transfer by how far the schedule has been consumed. Once the target's begin
 * anchor is reached the image is a scene, and only otherwise can a non-scene target count as UI.
 * An invalid schedule leaves the result unknown.
 */
#include "fast/pica/pica_display_composition.h"

namespace Fast::Renderer3ds {

PicaDisplayComposition ResolvePicaDisplayComposition(const PicaCompositionSchedule& schedule,
                                                     const PicaCompositionTargetReference& target) {
    PicaDisplayComposition result{0, target, PicaCompositionDomain::Unknown, false};
    if (!schedule.Valid()) {
        return result;
    }
    result.sequence_id = schedule.SequenceId();
    const PicaCompositionTargetSchedule* entry = schedule.FindTarget(target);
    const PicaCompositionStageAnchor* anchor = schedule.FindAnchor(Fast::Renderer::ExtensionStage::TargetBegin, target);
    if (anchor != nullptr && schedule.Reached(*anchor)) {
        result.domain = PicaCompositionDomain::Scene;
        // Without an entry there is no draw count to judge by, so the scene stays incomplete.
        if (entry == nullptr) {
            result.complete = false;
        } else if (entry->draw_count == 0) {
            result.complete = true;
        } else {
            // Draws consumed past the anchor were drawn over the finished scene.
            result.complete = schedule.ConsumedDrawCount() <= anchor->draw_index;
        }
        return result;
    }
    // The counts must match exactly: 4 or 6 consumed draws against a count of 5 leave the domain
    // unknown.
    if (entry != nullptr && entry->target_class == PicaCompositionTargetClass::NonScene && entry->draw_count != 0 &&
        schedule.ConsumedDrawCount() == entry->draw_count) {
        result.domain = PicaCompositionDomain::Ui;
    }
    return result;
}

}  // namespace Fast::Renderer3ds
