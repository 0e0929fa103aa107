/*
 * Finds a submission's snapshots by kind and slot and hands their payloads to a plan, by move when
 * a consumable submission was given and by copy otherwise.
 */
#include "tavro_native/planning/tavro_pica_plan_snapshots.h"

namespace TavroNativeGame {

const TavroPicaResourceSnapshot* TavroPicaPlanSnapshots::Find(TavroPicaResourceKind kind, std::uint8_t slot) const {
    for (const auto& snapshot : submission.resources) {
        // If two snapshots share a kind and slot, the earlier one wins.
        if (snapshot.kind == kind && snapshot.slot == slot) {
            return &snapshot;
        }
    }
    return nullptr;
}

TavroPicaResourceSnapshot* TavroPicaPlanSnapshots::Consumable(const TavroPicaResourceSnapshot& snapshot) {
    if (consumed == nullptr) {
        return nullptr;
    }
    // The address gives the index, so the snapshot must be an element of submission.resources and
    // not a copy of one. The third element yields index 2, and the same index is then used in the
    // consumed submission.
    return &consumed->resources[static_cast<std::size_t>(&snapshot - submission.resources.data())];
}

void TavroPicaPlanSnapshots::TakeBytes(const TavroPicaResourceSnapshot& snapshot, std::vector<std::uint8_t>& bytes,
                                       TavroPicaSharedBytes& shared_bytes) {
    if (TavroPicaResourceSnapshot* owned = Consumable(snapshot)) {
        if (owned->shared_bytes) {
            shared_bytes = std::move(owned->shared_bytes);
        } else {
            bytes = std::move(owned->bytes);
        }
        // Both holders are emptied whichever was taken, so a second take yields no bytes.
        owned->shared_bytes.reset();
        owned->bytes.clear();
        return;
    }
    if (snapshot.shared_bytes) {
        shared_bytes = snapshot.shared_bytes;
    } else {
        bytes = snapshot.bytes;
    }
}

void TavroPicaPlanSnapshots::TakeCopyReferences(const TavroPicaResourceSnapshot& snapshot,
                                                std::vector<Fast::Renderer3ds::PicaTextureCopyReference>& out) {
    if (TavroPicaResourceSnapshot* owned = Consumable(snapshot)) {
        out = std::move(owned->copy_references);
        owned->copy_references.clear();
        return;
    }
    out = snapshot.copy_references;
}

}  // namespace TavroNativeGame
