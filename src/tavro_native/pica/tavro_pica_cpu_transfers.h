#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/pica/tavro_pica_packet_sink.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TavroPicaTextureCopySpan {
    std::uint32_t source_address = 0;
    std::uint32_t destination_address = 0;
    std::uint32_t byte_count = 0;
};

struct TavroPicaTextureCopyPlan {
    std::uint32_t total_bytes = 0;
    std::vector<TavroPicaTextureCopySpan> spans;
};

// control bits 8-9: element width (bit 9: 4 bytes, else bit 8: 3 bytes, else 2); bit 0 enables it.
struct TavroPicaMemoryFill {
    std::uint32_t start_address = 0;
    std::uint32_t end_address = 0;  // exclusive
    std::uint32_t value = 0;
    std::uint16_t control = 0;
};

// A plan is refused before it is built when its lines would split it into more spans than this.
inline constexpr std::uint64_t kTavroPicaTextureCopyMaxSpans = 1u << 20;

// Guest virtual addresses throughout; work is done directly on guest memory.
bool BuildTavroPicaTextureCopyPlan(const TavroGspCommandPacket& packet, TavroPicaTextureCopyPlan& plan,
                                   std::string* error);
bool ExecuteTavroPicaTextureCopy(const TavroPicaTextureCopyPlan& plan, NativeA32Memory& memory,
                                 std::string* error);
bool ExecuteTavroPicaMemoryFill(const TavroPicaMemoryFill& fill, NativeA32Memory& memory, std::string* error);
bool ExecuteTavroPicaDisplayTransfer(const TavroPicaDisplayTransfer& transfer, NativeA32Memory& memory,
                                     std::string* error);

}  // namespace TavroNativeGame
