// The DSP voice's readers of guest and savestate input: the configuration blocks the guest writes
// (with the sample bytes they point at) and the filters' state document.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/audio/source.h"
#include "tavro_native/audio/source_filters.h"

namespace tavro_fuzz {

// 32 bytes of ADPCM coefficients, then 192-byte configuration blocks, each ticked once and followed
// by an idle frame. The whole input is also the guest memory at physical 0x20000000 that sample
// addresses resolve into.
void DspVoiceConfig(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint32_t kBase = 0x20000000;
    constexpr std::size_t kBlock = AudioCore::HLE::SourceConfiguration::Configuration::kSize;
    AudioCore::HLE::Source voice(0);
    voice.SetMemoryResolver([data, size](std::uint32_t address, std::uint64_t count) -> const std::uint8_t* {
        if (address < kBase || address - kBase >= size || count > size - (address - kBase)) {
            return nullptr;
        }
        return data + (address - kBase);
    });
    AudioCore::HLE::Source::AdpcmCoefficients coeffs{};
    if (size >= 32) {
        std::memcpy(coeffs.data(), data, 32);
    }
    AudioCore::IntermediateMix mix{};
    for (std::size_t at = 32; at + kBlock <= size; at += kBlock) {
        std::array<std::uint8_t, kBlock> block;
        std::memcpy(block.data(), data + at, kBlock);
        std::array<std::uint8_t, kBlock> idle{};
        for (auto* bytes : {&block, &idle}) {
            voice.Tick(*bytes, coeffs);
            for (std::size_t i = 0; i < 3; ++i) {
                voice.MixInto(mix, i);
            }
        }
    }
    voice.Sleep();
    voice.Wakeup();
    voice.GenerateFrame();
}

void DspSourceFilters(const std::uint8_t* data, std::size_t size) {
    const nlohmann::json document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) {
        return;
    }
    AudioCore::HLE::SourceFilters filters;
    std::string error;
    if (filters.RestoreState(document, &error)) {
        AudioCore::StereoFrame16 frame{};
        frame.fill({-32768, 32767});
        filters.ProcessFrame(frame);  // any restored coefficients filter without a fault
        filters.CaptureState();
    }
}

}  // namespace tavro_fuzz
