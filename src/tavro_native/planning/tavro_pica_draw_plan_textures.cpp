/*
 * Builds one binding for each enabled texture unit of a plan's decoded draw state. The unit's
 * snapshot supplies the size of a replacement, any hashes already known, the bytes and the copy
 * references; the content identity is resolved last because it reads all of these from the
 * binding. The first failure ends the build with a message, and bindings appended before it stay
 * in the plan.
 */
#include "tavro_native/planning/tavro_pica_draw_plan_textures.h"

#include "tavro_native/pica/decode/tavro_pica_canonical_hash_builder.h"
#include "tavro_native/pica/decode/tavro_pica_texture_levels.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"
#include "tavro_native/planning/tavro_pica_draw_plan_geometry.h"
#include "tavro_native/planning/tavro_pica_plan_snapshots.h"
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace TavroNativeGame {

bool ResolveTavroPicaTextureContentIdentity(TavroPicaVulkanTextureBinding& binding, std::string* error) {
    const std::span<const std::uint8_t> payload = binding.Bytes();
    // This test comes first, so a binding without bytes fails even when it has copy references.
    if (payload.empty()) {
        SetError(error, "native PICA texture identity has no payload");
        return false;
    }
    // Hashes taken from the snapshot are dropped too, and the base level size is not checked on
    // this path.
    if (!binding.copy_references.empty()) {
        // Only the GPU knows these contents.
        binding.content_hash.reset();
        binding.content_identity.reset();
        return true;
    }
    if (!binding.content_hash) {
        binding.content_hash = NonZeroTavroPicaHash(TavroPicaContentHash(payload));
    }
    // The size follows the binding's texture state, so a replacement is measured by its own width
    // and height.
    const auto base_size = TavroPicaTextureMipLevelByteSize(binding.texture, 0);
    if (!base_size || payload.size() < *base_size) {
        SetError(error, "native PICA texture base mip is truncated");
        return false;
    }
    // When the payload is exactly the base level, its hash serves as the identity and nothing is
    // hashed twice. With a base level of 4096 bytes in a payload of 5120, the identity covers the
    // first 4096 and content_hash covers all 5120.
    if (!binding.content_identity) {
        binding.content_identity = *base_size == payload.size()
                                       ? *binding.content_hash
                                       : NonZeroTavroPicaHash(TavroPicaContentHash(payload.first(*base_size)));
    }
    return true;
}

bool BuildTavroPicaPlanTextureBindings(TavroPicaPlanSnapshots& snapshots, TavroPicaVulkanDrawPlan& plan,
                                       std::string* error) {
    for (std::uint8_t unit = 0; unit < plan.draw_state.textures.size(); ++unit) {
        const TavroPicaTextureState& texture = plan.draw_state.textures[unit];
        if (!texture.enabled) {
            continue;
        }
        const TavroPicaResourceSnapshot* snapshot = snapshots.Find(TavroPicaResourceKind::Texture, unit);
        if (snapshot == nullptr) {
            SetError(error, "native PICA Vulkan draw has no texture snapshot");
            return false;
        }
        TavroPicaVulkanTextureBinding binding;
        binding.slot = unit;
        binding.texture = texture;
        // A replacement from a texture pack brings its own size and may ask for linear filtering.
        if (snapshot->replacement_width != 0 && snapshot->replacement_height != 0) {
            binding.texture.width = snapshot->replacement_width;
            binding.texture.height = snapshot->replacement_height;
            if (snapshot->replacement_filter_linear) {
                binding.texture.min_linear = true;
                binding.texture.mag_linear = true;
            }
        }
        binding.content_hash = snapshot->content_hash;
        binding.content_identity = snapshot->content_identity;
        // In a consuming build this empties the snapshot, so the binding becomes the holder of the
        // payload.
        snapshots.TakeBytes(*snapshot, binding.bytes, binding.shared_bytes);
        snapshots.TakeCopyReferences(*snapshot, binding.copy_references);
        if (!ResolveTavroPicaTextureContentIdentity(binding, error)) {
            return false;
        }
        plan.texture_bindings.push_back(std::move(binding));
    }
    return true;
}

}  // namespace TavroNativeGame
