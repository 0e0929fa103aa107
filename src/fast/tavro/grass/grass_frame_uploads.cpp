/*
 * Works out what a frame needs once its grass is selected: shadow focus boxes, a buffer range and
 * a blade count. The functions are independent and keep no state between calls. The focus search
 * first settles on one player and one horse, then unites the bounds of the draws that carry their
 * identities.
 */
#include "fast/tavro/grass/grass_frame_uploads.h"

#include <algorithm>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"

namespace Fast::Tavro {

namespace {

void Merge(Renderer3ds::ShadowBounds& box, const Renderer3ds::ShadowBounds& bounds) {
    // The first bounds replace the box outright, so the placeholder corners of an invalid box do
    // not enter the union.
    if (!box.valid) {
        box = bounds;
        box.valid = true;
        return;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        box.min[i] = std::min(box.min[i], bounds.min[i]);
        box.max[i] = std::max(box.max[i], bounds.max[i]);
    }
}

}  // namespace

std::array<Renderer3ds::ShadowBounds, 2> ResolveShadowFocus(std::span<const GrassInteractor> actors,
                                                            const Renderer3ds::PicaResolvedDrawStreamView& stream,
                                                            std::uint64_t targetKey, std::uint32_t targetSubKey) {
    const GrassInteractor* player = nullptr;
    for (const GrassInteractor& a : actors) {
        if (a.kind == 0 && (player == nullptr || a.identity < player->identity)) player = &a;
    }
    const GrassInteractor* horse = nullptr;
    double nearest = 0.0;
    for (const GrassInteractor& a : actors) {
        if (a.kind != 2) continue;
        // Without a player the distance stays 0 for every horse, so the tie rule below picks the
        // smallest identity.
        double d = 0.0;
        if (player != nullptr) {
            for (std::size_t i = 0; i < 3; ++i) {
                const double delta = static_cast<double>(a.position[i]) - player->position[i];
                d += delta * delta;
            }
        }
        // Breaking exact ties by identity keeps the choice independent of the order of `actors`.
        if (horse == nullptr || d < nearest || (d == nearest && a.identity < horse->identity)) {
            horse = &a;
            nearest = d;
        }
    }
    std::array<Renderer3ds::ShadowBounds, 2> boxes{};
    if (player == nullptr && horse == nullptr) return boxes;
    for (const Renderer3ds::PicaResolvedDrawRecord& draw : stream.draws) {
        const Renderer3ds::ShadowBounds& bounds = draw.shadow_caster.bounds;
        if (!bounds.valid || draw.target.target_namespace != targetKey || draw.target.color_address != targetSubKey) {
            continue;
        }
        if (player != nullptr && draw.native_actor_identity == player->identity) Merge(boxes[0], bounds);
        if (horse != nullptr && draw.native_actor_identity == horse->identity) Merge(boxes[1], bounds);
    }
    return boxes;
}

// Rounds down to a multiple of 8, then up to one group: 20 gives 16, and both 0 and 7 give 8.
std::uint64_t GrassGroupBindingRange(std::uint64_t bytes) { return std::max<std::uint64_t>(8, bytes & ~7ull); }

std::uint32_t CountGrassMotionBlades(std::span<const GrassDrawBatch> batches,
                                     std::span<const GrassMidrangeDraw> groups, std::span<const std::uint8_t> motion,
                                     const GrassGpuSelectionReadback* readBack) {
    // A placement beyond the end of `motion` counts as having no history.
    const auto moving = [&](std::size_t p) { return p < motion.size() && motion[p] != 0; };
    std::uint64_t count = 0;
    if (readBack != nullptr && readBack->valid) {
        for (std::size_t p = 0; p < readBack->admitted.size(); ++p) {
            if (!moving(p)) continue;
            for (const std::uint32_t blades : readBack->admitted[p]) count += blades;
        }
    }
    for (const GrassDrawBatch& batch : batches) {
        // Blades selected on the GPU are counted from the read-back above, so indirect batches are
        // left out here.
        if (batch.indirect != 0 || !moving(batch.placement)) continue;
        if (batch.grouped == 0) {
            count += batch.count;
            continue;
        }
        // A grouped batch's first and count index `groups`, not roots; element 1 of a group is its
        // root count. The 64-bit sum cannot wrap.
        for (std::uint64_t g = batch.first; g < std::uint64_t{batch.first} + batch.count && g < groups.size(); ++g) {
            count += groups[g][1];
        }
    }
    // The total is summed in 64 bits and saturates instead of wrapping.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFFFFFFu));
}

}  // namespace Fast::Tavro
