// The scene-lights catalog and the scene lights read from guest memory.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_targets.h"
#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/scene/native_fire_emitters.h"
#include "tavro_native/scene/native_loaded_rooms.h"
#include "tavro_native/scene/native_scene_light_selector.h"
#include "tavro_native/scene/native_static_emitter_catalog.h"
#include "tavro_native/scene/native_static_emitters.h"
#include "tavro_native/scene/pica_surface_emission_registry.h"

namespace tavro_fuzz_scene_lights {

namespace {

// Guest memory that repeats the input everywhere, so every pointer it holds lands in it too; the
// top of the address space refuses reads.
class RepeatingBus : public tavro::recomp::a32::MemoryBus {
public:
    // Only a view is kept, so the input has to outlive the bus.
    explicit RepeatingBus(std::string_view bytes) : bytes_(bytes) {}

    // Puts the word together low byte first from single reads, so it needs no alignment and may
    // run over the end of the input: with 6 bytes, address 4 takes bytes 4, 5, 0 and 1. If a byte
    // is refused, out stays untouched.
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
    // A word write reports failure and leaves the input as it was.
    bool Write32(std::uint32_t, std::uint32_t) override { return false; }
    bool Read8(std::uint32_t address, std::uint8_t* out) override {
        // The empty test also keeps the modulo below from dividing by zero; with no input, every
        // read fails.
        if (address >= 0xF0000000u || bytes_.empty()) return false;
        *out = static_cast<std::uint8_t>(bytes_[address % bytes_.size()]);
        return true;
    }
    bool Read16(std::uint32_t address, std::uint16_t* out) override {
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        // At the highest address the low byte is already refused, so the sum never wraps round to
        // address 0.
        if (!Read8(address, &low) || !Read8(address + 1, &high)) return false;
        *out = static_cast<std::uint16_t>(low | high << 8);
        return true;
    }

private:
    std::string_view bytes_;
};

// Unlike the bus, this does not repeat the input: bytes past the end count as zero, so a 5-byte
// input read at 4 gives just its last byte as the value.
std::uint32_t Word(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (at + i < bytes.size()) value |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
    }
    return value;
}

}  // namespace

// A catalog that loads must be complete: every emitter in range and counted.
TAVRO_FUZZ_TARGET(scene_light_catalog) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto catalog = TavroNativeGame::NativeStaticEmitterCatalog::Parse(text, &error);
    if (catalog == nullptr) {
        // A null catalog has to explain itself through the error text.
        if (error.empty()) std::abort();
        return;
    }
    std::uint64_t count = 0;
    for (const auto& [key, emitters] : catalog->rooms) {
        for (const auto& emitter : emitters) {
            // The ranges are written as negated conditions because NaN fails every comparison;
            // testing for values outside the range would let it through.
            if (!(emitter.radius > 0.0f && emitter.radius <= 100000.0f) ||
                !(emitter.gain >= 0.0f && emitter.gain <= 4.0f)) {
                std::abort();
            }
            for (const float c : emitter.colour) {
                if (!(c >= 0.0f && c <= 1.0f)) std::abort();
            }
        }
        count += emitters.size();
        // Looking the room up again by the three parts of its key must find a list of the same
        // length.
        if (catalog->Room(std::get<0>(key), std::get<1>(key), std::get<2>(key)).size() != emitters.size()) std::abort();
    }
    // The stored total must match the tally over all rooms.
    if (count != catalog->emitterCount) std::abort();
}

// Every fire-carrying actor, the loaded rooms and the selection over what they give, on memory that
// is the input repeated. Whatever the guest holds, the selected lights stay within their bounds.
TAVRO_FUZZ_TARGET(scene_guest_lights) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RepeatingBus bus(bytes);
    // The first ten bytes supply two addresses and the 16-bit parameters, and they are part of the
    // guest memory too. With a 64-byte input, a play value of 0x50 lands on offset 16.
    const std::uint32_t play = Word(bytes, 0);
    const std::uint32_t actor = Word(bytes, 4);
    const auto parameters = static_cast<std::uint16_t>(Word(bytes, 8));
    std::vector<Fast::Renderer3ds::PicaScenePointLight> candidates;
    // Each id below 400 that counts as a fire emitter runs on the same actor address, and all
    // results gather in one list.
    for (std::uint32_t id = 0; id < 400; ++id) {
        const auto actor_id = static_cast<std::uint16_t>(id);
        if (TavroNativeGame::IsNativeFireEmitterActor(actor_id)) {
            TavroNativeGame::CaptureNativeFireEmitters(bus, play, actor, actor_id, parameters, candidates);
        }
    }
    for (const auto& light : candidates) {
        // One NaN or infinite coordinate makes the sum non-finite, and opposite infinities add up
        // to NaN, so a single test covers all three.
        if (!(light.radius > 0.0f) || !std::isfinite(light.position[0] + light.position[1] + light.position[2])) {
            std::abort();
        }
    }
    const std::vector<TavroNativeGame::NativeLoadedRoom> rooms = TavroNativeGame::NativeLoadedRooms(play, bus);
    if (rooms.size() > 2) std::abort();
    std::string error;
    // A catalog without rooms lets the static capture run on whatever rooms the guest memory gave.
    // The pointer is dereferenced below, so this literal must keep parsing.
    const auto catalog = TavroNativeGame::NativeStaticEmitterCatalog::Parse(
        R"({"schema": "corvane.scene-lights", "version": 1, "rooms": []})", &error);
    Fast::Renderer3ds::PicaSurfaceEmissionRegistry registry;
    TavroNativeGame::CaptureStaticEmitters(*catalog, 1, rooms, candidates, &registry);

    TavroNativeGame::NativeSceneLightSelector selector;
    Fast::Renderer3ds::PicaScenePointLights out;
    const std::array<float, 3> player{0.0f, 0.0f, 0.0f};
    // One selector and one output serve both calls, first with a player position and then without,
    // so the second starts from what the first left behind. The checks below see the output as it
    // stands after the second.
    selector.Select(candidates, player, false, out);
    selector.Select(candidates, std::nullopt, false, out);
    // The count has to be checked before the loop, which uses it as the bound for indexing the
    // lights.
    if (out.count > out.lights.size()) std::abort();
    for (std::uint32_t i = 0; i < out.count; ++i) {
        for (const float c : out.lights[i].colour) {
            if (!(c >= 0.0f && c <= 1.0f)) std::abort();
        }
    }
}

}  // namespace tavro_fuzz_scene_lights
