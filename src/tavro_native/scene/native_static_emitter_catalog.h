#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace TavroNativeGame {

// One hand-placed light of a room.
struct NativeStaticEmitter {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float colour[3] = {0.0f, 0.0f, 0.0f};  // 0..1
    float radius = 0.0f;
    float gain = 0.0f;
    std::uint8_t category = 0;  // 0 fire-lava, 1 window-lamp, 2 light-shaft, 3 magic-glow, 4 lamp, 5 doorway
    std::uint64_t surfaces[2] = {0, 0};  // texture content hashes driving the emitter, 0 for none
};

// The scene-lights catalog: static emitters keyed by the exact room content they were placed for.
// Immutable once loaded; a failure never leaves a partial catalog.
struct NativeStaticEmitterCatalog {
    using Key = std::tuple<std::uint16_t, std::int32_t, std::uint64_t>;  // scene, room, fingerprint

    std::map<Key, std::vector<NativeStaticEmitter>> rooms;
    std::uint64_t emitterCount = 0;

    static std::shared_ptr<const NativeStaticEmitterCatalog> Parse(std::string_view text, std::string* error);
    static std::shared_ptr<const NativeStaticEmitterCatalog> LoadFile(const std::filesystem::path& file,
                                                                      std::string* error);
    // The catalog named by "CORVANE_SCENE_LIGHT_CATALOG", with one line on standard error when named.
    static std::shared_ptr<const NativeStaticEmitterCatalog> FromEnvironment();

    std::span<const NativeStaticEmitter> Room(std::uint16_t scene, std::int32_t room, std::uint64_t fingerprint) const;
};

}  // namespace TavroNativeGame
