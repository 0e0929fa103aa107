#pragma once

// The contexts the composition tracker opens at title hooks and closes at their exit addresses.

#include <cstdint>
#include <optional>
#include <vector>

#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/pica/tavro_pica_composition_span.h"

namespace TavroNativeGame {

// The attribution fields of a span, composition_layer to temporal_slot_base_address.
struct TavroPicaSpanComposition {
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
    std::uint32_t temporal_slot_base_address = 0;
};

TavroPicaCommandListCompositionSpan MakeTavroPicaCompositionSpan(
    std::uint32_t begin, std::uint32_t end, const TavroPicaSpanComposition& composition,
    Fast::Renderer3ds::PicaNativeLightBinding light_binding);

// A model composition the title queued for a later draw pass, under the key it passes in r1.
struct QueuedComposition {
    std::uint32_t key = 0;
    TavroPicaSpanComposition composition;
};

struct ActiveModelPass {
    std::uint8_t pass_kind = 0;
    bool active = false;
    std::optional<std::uint32_t> exit_address;
    std::uint32_t model_object = 0;
    TavroPicaSpanComposition composition;
};

struct ActiveUiScope {
    std::uint32_t entry_address = 0;
    std::uint32_t exit_address = 0;
    std::uint32_t entry_cursor = 0;
    bool cursor_read = false;
};

struct ActiveAtmosphereScope {
    std::uint32_t entry_address = 0;
    std::uint32_t exit_address = 0;
    std::uint32_t entry_cursor = 0;
    std::uint32_t selector = 0;
    bool cursor_read = false;
    // Mesh packets written inside the scope; recorded only when the scope's own range is not.
    std::vector<TavroPicaCommandListCompositionSpan> packet_spans;
};

struct ActivePrimitivePacket {
    std::uint32_t descriptor = 0;
    std::uint32_t start_cursor = 0;
    std::uint32_t exit_address = 0;
    bool reads_succeeded = false;
    TavroPicaSpanComposition composition;
    Fast::Renderer3ds::PicaNativeLightBinding light_binding;
};

}  // namespace TavroNativeGame
