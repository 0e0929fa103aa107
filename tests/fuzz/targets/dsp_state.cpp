// The DSP's savestate section: the whole "tavro_native_dsp_hle_v1" document, and the same bytes as a
// lone voice or mixer document. A document that restores is played for two frames, its voices'
// sample addresses resolving into the input bytes.

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tavro_native/audio/mixers.h"
#include "tavro_native/audio/native_a32_dsp_hle.h"
#include "tavro_native/audio/source.h"

TAVRO_FUZZ_TARGET(dsp_hle_state_json) {
    const nlohmann::json document = tavro_fuzz::DecodeJson(data, size);
    if (document.is_discarded()) {
        return;
    }
    constexpr std::uint32_t kBase = 0x20000000;
    const auto physical = [data, size](std::uint32_t address, std::uint64_t count) -> const std::uint8_t* {
        if (address < kBase || address - kBase >= size || count > size - (address - kBase)) {
            return nullptr;
        }
        return data + (address - kBase);
    };
    std::string error;

    AudioCore::HLE::Source voice(0);
    voice.SetMemoryResolver(physical);
    if (voice.RestoreState(document, &error)) {
        std::array<std::uint8_t, 192> idle{};
        voice.Tick(idle, {});
        voice.CaptureState();
    }
    AudioCore::HLE::Mixers mixers;
    mixers.Reset();
    if (mixers.RestoreState(document, &error)) {
        mixers.MixCurrentFrame();
        mixers.CaptureState();
    }

    TavroNativeGame::NativeA32DspHle dsp({{kBase, 0x14000000, 0x400000}, {0x18000000, 0x1F000000, 0x600000}});
    if (!dsp.RestoreState(document, &error)) {
        return;
    }
    std::array<std::vector<std::uint8_t>, 2> regions{std::vector<std::uint8_t>(0x8000), std::vector<std::uint8_t>(0x8000)};
    const TavroNativeGame::NativeDspMemoryAccess access{
        [&regions](std::uint32_t address, std::span<std::uint8_t> out) {
            const std::vector<std::uint8_t>& region = regions[address == 0x1FF50000 ? 0 : 1];
            std::copy(region.begin(), region.end(), out.begin());
            return true;
        },
        [&regions](std::uint32_t address, std::span<const std::uint8_t> bytes) {
            std::copy(bytes.begin(), bytes.end(), regions[address == 0x1FF50000 ? 0 : 1].begin());
            return true;
        },
        physical,
    };
    std::vector<std::int16_t> samples;
    dsp.ProcessFrame(access, samples, &error);
    dsp.ProcessFrame(access, samples, &error);
    dsp.CaptureState();
}
