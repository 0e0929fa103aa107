#pragma once

// The resource snapshots of the submission a plan is built from, taken by move or by copy.

#include <cstdint>
#include <vector>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace TavroNativeGame {

class TavroPicaPlanSnapshots {
public:
    // `consumed` is the same submission when its snapshots may give up their bytes, else null.
    TavroPicaPlanSnapshots(const TavroPicaDrawSubmission& submission, TavroPicaDrawSubmission* consumed)
        : submission(submission), consumed(consumed) {}

    const TavroPicaResourceSnapshot* Find(TavroPicaResourceKind kind, std::uint8_t slot) const;
    // Moves the bytes out of the snapshot (consuming) or copies owned bytes and shares shared ones.
    void TakeBytes(const TavroPicaResourceSnapshot& snapshot, std::vector<std::uint8_t>& bytes,
                   TavroPicaSharedBytes& shared_bytes);
    void TakeCopyReferences(const TavroPicaResourceSnapshot& snapshot,
                            std::vector<Fast::Renderer3ds::PicaTextureCopyReference>& out);

private:
    TavroPicaResourceSnapshot* Consumable(const TavroPicaResourceSnapshot& snapshot);

    const TavroPicaDrawSubmission& submission;
    TavroPicaDrawSubmission* consumed;
};

}  // namespace TavroNativeGame
