// ns per draw-state decode plus fragment-feature analysis of one draw, and MB/s of tiled texture
// decoding to RGBA8 for RGBA8, RGB565 and ETC1 on a 256 x 256 level beside a memcpy of the same size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/decode/tavro_pica_fragment_features.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace {

using namespace TavroNativeGame;

constexpr std::uint16_t kSide = 256;

// A textured, lit, depth-tested draw with six active combiner stages.
std::unique_ptr<TavroPicaDrawPacket> TypicalDraw() {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    // A reference into the heap-allocated packet, so the writes below land in the object that is
    // returned; the return hands over only the pointer.
    auto& r = packet->registers;
    r[0x200] = 0x02000000;
    r[0x202] = 0x3u << 28;
    // Fills two registers in each of four groups spaced three apart: k = 2 writes 0x200 to
    // register 0x209 and the shared constant to register 0x20B.
    for (unsigned k = 0; k < 4; ++k) {
        r[0x203 + 3 * k] = 0x100 * k;
        r[0x205 + 3 * k] = (1u << 28) | (12u << 16);
    }
    r[0x80] = 0x3;
    r[0x82] = (256u << 16) | 256u;
    r[0x8E] = 12;
    r[0x11E] = (239u << 12) | 400u | (1u << 24);
    r[0x107] = 0x1F51;
    r[0x113] = 0xF;
    r[0x115] = 0x3;
    r[0x116] = 3;
    r[0x41] = 0x463200;
    r[0x43] = 0x45E000;
    r[0x08F] = 1;
    r[0x1C3] = (1u << 28) | (1u << 22);
    r[0x1C4] = 0xFF7BFF00u;
    // The stage at 0xC0 gets its own pair of values and the remaining bases share another, so the
    // first stage differs from those that follow it.
    for (const std::uint32_t base : kTevStageBases) {
        r[base] = base == 0xC0 ? 0x30 : 0x3F;
        r[base + 2] = base == 0xC0 ? 1 : 0;
    }
    return packet;
}

void BM_DecodeDrawStateAndFeatures(benchmark::State& state) {
    const auto packet = TypicalDraw();
    std::string error;
    for (auto _ : state) {
        // Declared inside the loop so each decode starts from a default state and nothing carries
        // over from the previous iteration.
        TavroPicaDecodedDrawState decoded;
        if (!DecodeTavroPicaDrawState(*packet, decoded, &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(decoded);
        // The analysis reads the state decoded just above as well as the raw packet, so the two
        // calls have to stay in this order and are timed together.
        auto features = AnalyzeTavroPicaFragmentFeatures(*packet, decoded);
        benchmark::DoNotOptimize(features);
    }
}
BENCHMARK(BM_DecodeDrawStateAndFeatures);

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
    // The fixed seed repeats the same bytes on each run, which keeps timings comparable. One
    // generator call is spent per byte and its low 8 bits are kept.
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Bytes per second counts the decoded RGBA8 output.
void BM_DecodeTexture(benchmark::State& state) {
    const auto format = static_cast<std::uint8_t>(state.range(0));
    // Four, two and half a byte per texel give 262,144, 131,072 and 32,768 input bytes. Formats
    // other than 0 and 3 take the last branch, so a new Arg needs its own size here and its own
    // label below.
    const std::size_t input_bytes = format == 0 ? kSide * kSide * 4 : format == 3 ? kSide * kSide * 2 : kSide * kSide / 2;
    const auto data = RandomBytes(input_bytes);
    // Shared by the iterations, so later decodes can write into storage that already exists.
    std::vector<std::uint8_t> rgba;
    std::string error;
    for (auto _ : state) {
        if (!Tavro::Renderer::DecodePicaTextureRgba8(format, kSide, kSide, data, rgba, &error)) {
            state.SkipWithError(error.c_str());
        }
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide * 4);
    state.SetLabel(format == 0 ? "RGBA8" : format == 3 ? "RGB565" : "ETC1");
}
BENCHMARK(BM_DecodeTexture)->Arg(0)->Arg(3)->Arg(12);

void BM_MemcpyRgba8Level(benchmark::State& state) {
    const auto data = RandomBytes(kSide * kSide * 4);
    // Sized before the loop, so the copy is measured without an allocation.
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        std::memcpy(out.data(), data.data(), data.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as observed; otherwise it could drop the
        // repeated memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_MemcpyRgba8Level);

}  // namespace
