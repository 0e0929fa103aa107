/*
 * Describes one draw by plain values that own no memory, so copying a record copies everything in
 * it. Each member has a counterpart of the same name and type in PicaDrawView.
 */
#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// One announced draw of a composition sequence: where it renders and what the title says it is.
struct PicaCompositionDrawReference {
    std::uint64_t submission_id = 0;
    // Backends keep render targets per namespace and address, so the addresses below do not
    // identify a target on their own.
    std::uint64_t target_namespace = 0;
    std::uint32_t color_physical_address = 0;
    std::uint32_t depth_physical_address = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t color_format = 0;
    std::uint8_t depth_format = 0;
    std::uint8_t composition_domain = 0;
    std::uint8_t composition_layer = 0;
    std::uint8_t composition_provenance = 0;
    std::uint32_t composition_source_pc = 0;
    std::uint32_t composition_native_value = 0;
    bool native_projected_shadow = false;
    bool native_actor_geometry = false;
    std::uint64_t native_actor_identity = 0;
    bool isolated_lighting = false;
    std::uint64_t temporal_owner = 0;
    std::uint64_t temporal_instance = 0;
    std::uint64_t temporal_part = 0;
    std::uint64_t temporal_slot = 0;
    std::uint64_t temporal_lifetime = 0;
    bool static_shadow_actor = false;
};

}  // namespace Fast::Renderer3ds
