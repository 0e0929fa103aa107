// The scene light probe fed guest registers and guest memory from the input, with frame captures
// over play contexts read from it.

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "fuzz_targets.h"
#include "tavro_native/scene/lights/native_a32_lighting_probe.h"

namespace tavro_fuzz_scene_light_probe {

namespace {

// Guest memory that repeats the input everywhere, so the addresses the registers name land in it;
// the top of the address space refuses reads.
class RepeatingBus : public tavro::recomp::a32::MemoryBus {
public:
    explicit RepeatingBus(std::string_view bytes) : bytes_(bytes) {}

    bool Read32(std::uint32_t address, std::uint32_t* out) override {
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < 4; ++i) {
            std::uint8_t byte = 0;
            if (!Read8(address + i, &byte)) return false;
            value |= std::uint32_t{byte} << (8 * i);
        }
        *out = value;
        return true;
    }
    bool Write32(std::uint32_t, std::uint32_t) override { std::abort(); }
    bool Read8(std::uint32_t address, std::uint8_t* out) override {
        if (address >= 0xF0000000u || bytes_.empty()) return false;
        *out = static_cast<std::uint8_t>(bytes_[address % bytes_.size()]);
        return true;
    }
    bool Read16(std::uint32_t address, std::uint16_t* out) override {
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        if (!Read8(address, &low) || !Read8(address + 1, &high)) return false;
        *out = static_cast<std::uint16_t>(low | high << 8);
        return true;
    }
    bool Write8(std::uint32_t, std::uint8_t) override { std::abort(); }
    bool Write16(std::uint32_t, std::uint16_t) override { std::abort(); }

private:
    std::string_view bytes_;
};

std::uint32_t Word(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (at + i < bytes.size()) value |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
    }
    return value;
}

constexpr std::uint32_t kPcs[] = {0x213DFC, 0x253A74, 0x2CF63C, 0x310F7C, 0x33D14C,
                                  0x33D174, 0x340F44, 0x35BBE0, 0x35BFB4, 0x100000};

bool Sane(const Fast::Renderer3ds::PicaNativeLightSource& light) {
    if (light.kind > 2) return false;
    for (int i = 0; i < 3; ++i) {
        if (!(light.colour[i] >= 0.0f && light.colour[i] <= 1.0f)) return false;
        if (!(light.slotColour[i] >= 0.0f && light.slotColour[i] <= 1.0f)) return false;
        if (!std::isfinite(light.position[i])) return false;
    }
    return light.radius >= 0.0f && (light.kind != 2 || light.radius > 0.0f);
}

}  // namespace

// Every record the probe keeps is one it could have read: kinds in range, colours in [0, 1], finite
// positions, positive point radii, finite matrices; it never writes guest memory.
TAVRO_FUZZ_TARGET(scene_light_probe) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RepeatingBus bus(bytes);
    TavroNativeGame::NativeA32LightingProbe probe;
    // Each 16-byte record is one block entry: pc choice and flags, then r0, r1 and r2; small register
    // values are offsets inside the input so that sets and slots meet.
    for (std::size_t at = 0; at + 16 <= bytes.size() && at < 16 * 256; at += 16) {
        const std::uint8_t choice = static_cast<std::uint8_t>(bytes[at]);
        tavro::recomp::a32::GuestState state;
        state.r[0] = Word(bytes, at + 4);
        state.r[1] = Word(bytes, at + 8);
        state.r[2] = Word(bytes, at + 12);
        state.r[5] = state.r[0] + 16 + 16 * (static_cast<std::uint8_t>(bytes[at + 1]) % 8);
        state.r[6] = state.r[0];
        state.r[14] = (choice & 0x80) != 0 ? 0x35BEE8 : Word(bytes, at);
        if ((choice & 0x40) != 0) state.r[2] = state.r[0] + 16 * (static_cast<std::uint8_t>(bytes[at + 2]) % 9);
        if ((choice & 0x30) == 0x30) {
            // A frame start with a play context in the input: every snapshot must be well formed.
            probe.CaptureSceneLights(state.r[1] % 0x10000, bus);
            const auto frame = probe.CaptureRenderer(0, bus);
            if (frame.directionalLights && (frame.directionalLights->count == 0 || frame.directionalLights->count > 2)) {
                std::abort();
            }
            if (frame.pointLights && (frame.pointLights->count == 0 || frame.pointLights->count > 32)) std::abort();
            if (frame.waterBodies && (frame.waterBodies->count == 0 || frame.waterBodies->count > 64)) std::abort();
        }
        probe.ObserveBlockEntry(kPcs[choice % 10], state, bus);
        const auto binding = probe.CaptureRenderer(Word(bytes, at + 8), bus);
        for (const auto& slot : binding.slots) {
            if (!Sane(slot)) std::abort();
        }
        if (binding.worldToView) {
            for (float value : *binding.worldToView) {
                if (std::isnan(value)) std::abort();
            }
        }
        if (const auto* set = probe.FindBoundLights(state.r[0])) {
            if (set->used > 7) std::abort();
            for (const auto& light : set->lights) {
                if (!Sane(light)) std::abort();
            }
        }
    }
    probe.Reset();
    if (probe.BindingCount() != 0 || probe.BoundLightsCount() != 0) std::abort();
}

}  // namespace tavro_fuzz_scene_light_probe
