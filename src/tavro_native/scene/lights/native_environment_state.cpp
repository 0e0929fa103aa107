/*
 * Copies environment settings and water boxes out of guest memory, checking that offsets cannot
 * wrap the 32-bit address space. The environment is all or nothing. The water capture gives a
 * default result when its header is absent or a read fails.
 */
#include "tavro_native/scene/lights/native_environment_state.h"

#include <bit>

namespace TavroNativeGame {

namespace {

using tavro::recomp::a32::MemoryBus;

// Subtracting from the maximum tests base + offset without computing a sum that could itself wrap.
bool Fits(std::uint32_t base, std::uint32_t offset) { return base <= 0xFFFFFFFFu - offset; }

bool ReadS16(MemoryBus& bus, std::uint32_t address, std::int16_t& out) {
    std::uint16_t value = 0;
    if (!bus.Read16(address, &value)) return false;
    out = static_cast<std::int16_t>(value);
    return true;
}

}  // namespace

bool NativeEnvironmentState::operator==(const NativeEnvironmentState& other) const {
    return scene == other.scene && clock == other.clock && lightMode == other.lightMode &&
           override == other.override && setting == other.setting && previous == other.previous &&
           blending == other.blending && std::bit_cast<std::uint32_t>(weight) == std::bit_cast<std::uint32_t>(other.weight);
}

std::optional<NativeEnvironmentState> ReadNativeEnvironmentState(std::uint32_t play, MemoryBus& bus) {
    // 0x325C is the end of the farthest field, the four-byte weight at 0x3258.
    if (play == 0 || !Fits(play, 0x325C)) return std::nullopt;
    NativeEnvironmentState env;
    std::uint32_t weight = 0;
    if (!bus.Read16(play + 0x104, &env.scene) || !bus.Read16(0x587964, &env.clock) ||
        !bus.Read8(play + 0x31B0, &env.lightMode) || !bus.Read8(play + 0x3234, &env.blending) ||
        !bus.Read8(play + 0x3235, &env.setting) || !bus.Read8(play + 0x3236, &env.previous) ||
        !bus.Read8(play + 0x3237, &env.override) || !bus.Read32(play + 0x3258, &weight)) {
        return std::nullopt;
    }
    env.weight = std::bit_cast<float>(weight);
    return env;
}

Fast::Renderer3ds::PicaSceneWaterBodies CaptureNativeWaterBodies(std::uint32_t play, MemoryBus& bus) {
    Fast::Renderer3ds::PicaSceneWaterBodies out;
    if (play == 0 || !Fits(play, 0xA98)) return out;
    std::uint32_t header = 0;
    std::uint32_t boxes = 0;
    std::uint16_t count = 0;
    // The farthest header field used ends at 0x2C, and 0xFFFFFFD3 + 0x2C is exactly 0xFFFFFFFF.
    if (!bus.Read32(play + 0xA98, &header) || header == 0 || header > 0xFFFFFFD3u) return out;
    if (!bus.Read16(header + 0x14, &count) || !bus.Read32(header + 0x28, &boxes)) return out;
    if (boxes == 0 || boxes > 0xFFFFFBFFu || count == 0) return out;
    // At most 64 boxes of 16 bytes are read, 0x400 bytes in total, which is the span the limit on
    // boxes leaves room for.
    const std::uint32_t limit = count < 64 ? count : 64;
    for (std::uint32_t i = 0; i < limit; ++i) {
        const std::uint32_t at = boxes + 16 * i;
        std::uint32_t properties = 0;
        std::int16_t xMin = 0, ySurface = 0, zMin = 0, xLength = 0, zLength = 0;
        if (!bus.Read32(at + 12, &properties) || !ReadS16(bus, at, xMin) || !ReadS16(bus, at + 2, ySurface) ||
            !ReadS16(bus, at + 4, zMin) || !ReadS16(bus, at + 6, xLength) || !ReadS16(bus, at + 8, zLength)) {
            // One unreadable box discards those already collected, so callers never get a partial
            // list.
            return {};
        }
        // Skipped boxes take no place in the output, so bodies stay contiguous and count may be
        // below limit.
        if (xLength <= 0 || zLength <= 0) continue;
        auto& body = out.bodies[out.count++];
        body.minX = xMin;
        body.minZ = zMin;
        // The sum is formed as int: 32000 + 2000 gives 34000, which 16 bits could not hold.
        body.maxX = static_cast<float>(xMin + xLength);
        body.maxZ = static_cast<float>(zMin + zLength);
        body.surfaceY = ySurface;
        body.properties = properties;
    }
    return out;
}

}  // namespace TavroNativeGame
