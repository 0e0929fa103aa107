#pragma once

// Per-scene environment profiles. This build has none: the runtime reads no profile file and never
// publishes a lighting, so the renderer keeps its default environment.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "tavro_native/scene/pica_environment_lighting.h"

namespace TavroNativeGame {

// The time-of-day input of one observation.
struct SceneEnvironmentTime {
    std::uint8_t mode = 0;       // 1 follows the title's day clock, 0 fixed lighting
    std::uint16_t clock = 0x8000;  // one day over 65,536 steps; 0x8000 without a clock
    std::uint8_t marker = 0;
    std::uint32_t sceneInstance = 0;  // the scene's play-state address, 0 when unknown
    std::optional<std::uint8_t> group;
    std::uint64_t roomKey = 0;
};

struct ScenePlayerPlacement {
    std::array<float, 3> position{};
    float yaw = 0.0f;  // degrees, 0 faces +Z and 90 faces +X
};

class SceneEnvironmentRuntime {
public:
    using Publisher = std::function<void(const Fast::Renderer3ds::PicaEnvironmentLighting&)>;

    SceneEnvironmentRuntime(std::filesystem::path folder, Publisher publish, std::filesystem::path fallbackFolder)
        : folder_(std::move(folder)), publish_(std::move(publish)), fallbackFolder_(std::move(fallbackFolder)) {}

    void ObserveScene(std::optional<std::uint16_t> /*scene*/, const SceneEnvironmentTime& /*time*/,
                      const std::optional<ScenePlayerPlacement>& /*placement*/) {}
    void PollProfileFiles() {}
    void PublishLightGizmo(const std::optional<std::array<float, 3>>& /*position*/, bool /*selected*/) {}

    const std::filesystem::path& Folder() const { return folder_; }
    const std::filesystem::path& FallbackFolder() const { return fallbackFolder_; }

private:
    std::filesystem::path folder_;
    Publisher publish_;
    std::filesystem::path fallbackFolder_;
};

}  // namespace TavroNativeGame
