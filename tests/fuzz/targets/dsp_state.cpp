// The DSP's readers of guest and savestate input: whole frames over guest shared memory, and the
// savestate section (the "tavro_native_dsp_hle_v1" document, and the same bytes as a lone voice or
// mixer document). Sample addresses resolve into the input bytes.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tavro_native/audio/mixers.h"
#include "tavro_native/audio/native_a32_dsp_hle.h"
#include "tavro_native/audio/source.h"

namespace tavro_fuzz_dsp_state {

// One document is offered in turn to a voice, the mixers and the whole DSP. A refusal by either of
// the first two only skips its block, while the DSP's ends the run. A state that was accepted must
// also survive being run and captured again.
TAVRO_FUZZ_TARGET(dsp_hle_state_json) {
    const nlohmann::json document = tavro_fuzz::DecodeJson(data, size);
    if (document.is_discarded()) {
        return;
    }
    constexpr std::uint32_t kBase = 0x20000000;
    const auto physical = [data, size](std::uint32_t address, std::uint64_t count) -> const std::uint8_t* {
        // The order of the tests keeps the unsigned arithmetic from wrapping: the subtraction
        // happens only at or above kBase, and count is compared with the bytes left instead of
        // being added to the address. With 100 bytes of input, address kBase + 16 and count 84
        // resolves, while count 85 gives null.
        if (address < kBase || address - kBase >= size || count > size - (address - kBase)) {
            return nullptr;
        }
        // The pointer leads into the input itself, so it is valid only for this run.
        return data + (address - kBase);
    };
    std::string error;

    AudioCore::HLE::Source voice(0);
    voice.SetMemoryResolver(physical);
    if (voice.RestoreState(document, &error)) {
        // The configuration is all zeros, so whatever the voice plays comes from the restored
        // state.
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
    // The shared memory starts zeroed, leaving the restored document as the source of any
    // activity.
    std::array<std::vector<std::uint8_t>, 2> regions{std::vector<std::uint8_t>(0x8000), std::vector<std::uint8_t>(0x8000)};
    const TavroNativeGame::NativeDspMemoryAccess access{
        [&regions](std::uint32_t address, std::span<std::uint8_t> out) {
            // One address selects region 0 and every other address region 1. The whole region is
            // copied whatever the size of out, so the caller must pass at least 0x8000 bytes.
            const std::vector<std::uint8_t>& region = regions[address == 0x1FF50000 ? 0 : 1];
            std::copy(region.begin(), region.end(), out.begin());
            return true;
        },
        [&regions](std::uint32_t address, std::span<const std::uint8_t> bytes) {
            // Here the caller's length decides, and it must not exceed 0x8000, the size of a
            // region.
            std::copy(bytes.begin(), bytes.end(), regions[address == 0x1FF50000 ? 0 : 1].begin());
            return true;
        },
        physical,
    };
    std::vector<std::int16_t> samples;
    dsp.ProcessFrame(access, samples, &error);
    // The second frame starts from the state and shared memory the first one left.
    dsp.ProcessFrame(access, samples, &error);
    dsp.CaptureState();
}

// The input is both shared-memory regions (the first 0x10000 bytes, zero-filled when shorter) and,
// whole, the guest memory at physical 0x20000000; four frames run over it, with the guest's counter
// of region 1 stepped between them.
TAVRO_FUZZ_TARGET(dsp_frame) {
    constexpr std::uint32_t kBase = 0x20000000;
    std::array<std::vector<std::uint8_t>, 2> regions{std::vector<std::uint8_t>(0x8000), std::vector<std::uint8_t>(0x8000)};
    for (std::size_t r = 0; r < 2; ++r) {
        const std::size_t offset = r * 0x8000;
        // Without this test the subtraction below would wrap for short input. With 0x9000 bytes,
        // region 0 is filled, and region 1 gets 0x1000 bytes and keeps zeros after them.
        if (size > offset) {
            std::memcpy(regions[r].data(), data + offset, std::min<std::size_t>(0x8000, size - offset));
        }
    }
    // The DSP writes into the region copies only. The guest memory served by the last function is
    // the unchanged input, even where both began with the same bytes.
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
        [data, size](std::uint32_t address, std::uint64_t count) -> const std::uint8_t* {
            if (address < kBase || address - kBase >= size || count > size - (address - kBase)) {
                return nullptr;
            }
            return data + (address - kBase);
        },
    };
    TavroNativeGame::NativeA32DspHle dsp({{kBase, 0x14000000, 0x400000}});
    std::vector<std::int16_t> samples;
    std::string error;
    for (int frame = 0; frame < 4; ++frame) {
        dsp.ProcessFrame(access, samples, &error);
        // The step follows the frame, so it also lands on top of anything the DSP wrote there.
        // Only this one byte changes: 0xFF becomes 0 without a carry into its neighbour.
        regions[1][0x7FFE] = static_cast<std::uint8_t>(regions[1][0x7FFE] + 1);
    }
    std::string document_error;
    const nlohmann::json saved = dsp.CaptureState();
    // The state goes back into the DSP that produced it. The result is not checked; the point is
    // to run the reader on a state reached through arbitrary frames.
    dsp.RestoreState(saved, &document_error);
}

}  // namespace tavro_fuzz_dsp_state
