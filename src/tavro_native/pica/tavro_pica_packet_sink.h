#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {

inline constexpr std::uint32_t kTavroPicaHardwareRegisterBase = 0x1EB00000u;

// One 32-byte GSP command: eight little-endian words, the id in byte 0 of word 0.
struct TavroGspCommandPacket {
    std::array<std::uint32_t, 8> words{};

    std::uint8_t Id() const { return static_cast<std::uint8_t>(words[0] & 0xFFu); }
};
static_assert(sizeof(TavroGspCommandPacket) == 32);

enum class TavroPicaInterruptId : std::uint8_t {
    PSC0 = 0,
    PSC1 = 1,
    VBlankTop = 2,
    VBlankBottom = 3,
    PPF = 4,
    P3D = 5,
    DMA = 6,
};

struct TavroPicaHardwareRegisterWrite {
    std::uint32_t offset = 0;
    std::uint32_t address = 0;  // offset + kTavroPicaHardwareRegisterBase
    std::uint32_t value = 0;
};

// A display transfer (texture_copy_bytes 0) or a texture copy, whose sizes then carry the line words.
struct TavroPicaDisplayTransfer {
    std::uint32_t input_address = 0;
    std::uint32_t output_address = 0;
    std::uint32_t input_size = 0;
    std::uint32_t output_size = 0;
    std::uint32_t flags = 0;
    std::uint32_t texture_copy_bytes = 0;
};

struct TavroPicaMemoryFillBuffer {
    std::uint32_t start_address = 0;
    std::uint32_t end_address = 0;
    std::uint32_t value = 0;
    std::uint16_t control = 0;
};

struct TavroPicaMemoryFillCommand {
    std::array<TavroPicaMemoryFillBuffer, 2> buffers{};
};

// Where the frontend hands its GPU work. A refusal returns false with a message.
class TavroPicaPacketSink {
public:
    virtual ~TavroPicaPacketSink();

    virtual bool SubmitHardwareRegisterWrite(const TavroPicaHardwareRegisterWrite& write, std::string* error) = 0;
    virtual bool SubmitDrawPacket(const TavroPicaDrawPacket& packet, std::string* error) = 0;
    virtual bool SubmitInterruptAfterGpuWork(TavroPicaInterruptId interrupt, std::string* error) = 0;
    virtual bool SubmitDisplayTransfer(const TavroPicaDisplayTransfer& transfer, bool* transfer_deferred,
                                       std::string* error, bool* transfer_awaiting_target) = 0;
    virtual bool SubmitMemoryFill(const TavroPicaMemoryFillCommand& fill, bool* fill_deferred,
                                  std::string* error) = 0;
};

}  // namespace TavroNativeGame
