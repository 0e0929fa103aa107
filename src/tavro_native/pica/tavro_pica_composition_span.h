#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/pica/pica_native_light_binding.h"

namespace TavroNativeGame {

enum class TavroPicaCompositionDomain : std::uint8_t { Unknown = 0, Scene = 1, Ui = 2 };

enum class TavroPicaCompositionLayer : std::uint8_t {
    Unknown = 0,
    OpaqueWorld = 1,
    TransparentWorld = 2,
    Atmosphere = 3,
    Ui = 4,
};

enum class TavroPicaCompositionProvenance : std::uint8_t {
    Unknown = 0,
    NativeCmbDrawPass = 1,
    NativeControlFlow = 2,
    NativeUiLifecycle = 3,
};

// Text forms ("unknown", "scene", ...); a value outside the enumeration reads as "unknown".
const char* TavroPicaCompositionDomainText(TavroPicaCompositionDomain domain);
const char* TavroPicaCompositionLayerText(std::uint8_t layer);
const char* TavroPicaCompositionProvenanceText(std::uint8_t provenance);

// Attribution of the command-buffer bytes [begin, end) to one part of the frame.
struct TavroPicaCommandListCompositionSpan {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint8_t composition_layer = 0;       // TavroPicaCompositionLayer
    std::uint8_t composition_provenance = 0;  // TavroPicaCompositionProvenance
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
    Fast::Renderer3ds::PicaNativeLightBinding light_binding;
};

// Instance, part and lifetime all nonzero.
bool TavroPicaCompositionSpanHasTemporalInstance(const TavroPicaCommandListCompositionSpan& span);

// Every field from composition_layer to temporal_slot_base_address equal and equal light bindings.
bool TavroPicaCompositionSpansHaveSameComposition(const TavroPicaCommandListCompositionSpan& a,
                                                  const TavroPicaCommandListCompositionSpan& b);

class TavroPicaCommandListCompositionProvider {
public:
    virtual ~TavroPicaCommandListCompositionProvider();

    // The spans wholly inside [address, address + size), sorted by begin.
    virtual bool TakeCommandListCompositionSpans(std::uint32_t address, std::uint32_t size,
                                                 std::vector<TavroPicaCommandListCompositionSpan>& out,
                                                 std::string* error) = 0;
};

}  // namespace TavroNativeGame
