#pragma once

// Whether a guest display transfer shows the scene, the UI or something unknown, judged from the
// frame's composition schedule.

#include <cstdint>

#include "fast/pica/pica_composition_schedule.h"
#include "fast/pica/pica_composition_target_reference.h"

namespace Fast::Renderer3ds {

struct PicaDisplayComposition {
    std::uint64_t sequence_id = 0;  // 0 when the schedule is not valid
    PicaCompositionTargetReference target;
    PicaCompositionDomain domain = PicaCompositionDomain::Unknown;
    bool complete = false;  // a scene image whose scene draws have all been consumed, nothing after them
};

PicaDisplayComposition ResolvePicaDisplayComposition(const PicaCompositionSchedule& schedule,
                                                     const PicaCompositionTargetReference& target);

}  // namespace Fast::Renderer3ds
