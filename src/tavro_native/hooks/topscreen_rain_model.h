#pragma once

// The 3D rain model: decides from one sample of guest state whether rain falls in the scene and how
// many drops the title emits, plans up to four surface queries per game frame over a toroidal cache of
// 40-unit cells around the camera, and moves or drops each particle the title emits. It reads no guest
// memory, owns fixed storage and never throws.

#include <array>
#include <cstdint>
#include <span>

namespace TavroNativeGame {

struct TopScreenRainConfig {
    std::uint8_t enabled = 0;
    std::uint16_t densityPercent = 100;  // 25 to 300 in steps of 25
};

// One sample of guest state.
struct TopScreenRainInput {
    std::uint32_t playState = 0;
    std::uint32_t collisionKey = 0;
    std::uint32_t frameKey = 0;
    std::uint8_t valid = 0;  // 1 when the sample was read completely
    std::uint8_t nativeCount = 0;
    std::uint8_t gateLow = 0;
    std::uint8_t gateHigh = 0;
    std::uint8_t suppress = 0;
    float gateFactor = 0.0f;
    std::int32_t capacityA = 0;
    bool hasCapacityA = false;
    std::int32_t capacityB = 0;
    bool hasCapacityB = false;
    std::array<float, 3> cameraEye{};
    std::array<float, 3> cameraFocus{};
    float playerHeight = 0.0f;
    bool nearSplash = false;
};

struct TopScreenRainEvaluation {
    bool sceneValid = false;
    bool rain3d = false;
    bool hookNeeded = false;
    std::uint8_t count = 0;
    float spreadScale = 1.0f;
};

struct TopScreenRainSurface {
    bool floorHit = false;
    float floorHeight = 0.0f;
    std::array<std::int16_t, 3> floorNormal{};
    bool secondHit = false;
    float secondHeight = 0.0f;
};

// Position, then the 3x3 basis by columns (m00, m10, m20, m01, m11, m21, m02, m12, m22).
struct TopScreenRainInstance {
    std::array<float, 3> position{};
    std::array<float, 9> basis{};
};

struct TopScreenRainCell {
    std::int8_t tagX = 0;
    std::int8_t tagZ = 0;
    std::int16_t surfaceHeight = 0;
    std::int16_t queryHeight = 0;
    std::int8_t slopeX = 0;
    std::int8_t slopeZ = 0;
    std::uint8_t state = 0;  // 0 empty, 1 surface known, 2 probed without a usable surface
    std::uint8_t generation = 0;
};

struct TopScreenRainQuery {
    std::int32_t cellX = 0;
    std::int32_t cellZ = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

TopScreenRainEvaluation EvaluateTopScreenRain(const TopScreenRainConfig& config, const TopScreenRainInput& input);

// One xorshift32 step (13, 17, 5).
std::uint32_t TopScreenRainXorshift32(std::uint32_t state);

class TopScreenRainRuntime {
public:
    static constexpr int kGrid = 24;
    static constexpr float kCellSize = 40.0f;

    void SetConfig(TopScreenRainConfig value);
    void Reset();
    const TopScreenRainCell* FindCell(int cellX, int cellZ) const;
    bool PrepareQueries(const TopScreenRainInput& input);
    std::span<const TopScreenRainQuery> PendingQueries() const;
    bool CompleteQuery(const TopScreenRainSurface& surface);
    bool Ready(const TopScreenRainInput& input) const;
    bool TransformStreak(const TopScreenRainInput& input, TopScreenRainInstance& instance) const;
    bool TransformSplash(const TopScreenRainInput& input, TopScreenRainInstance& instance,
                         std::uint32_t& randomState) const;

    // The slot a cell lives in and the tag it carries there.
    static int SlotOf(int cellX, int cellZ);
    static std::int8_t TagOf(int cell);
    static int CellOf(float coordinate);

    TopScreenRainConfig config;
    std::uint32_t playStateKey = 0;
    std::uint32_t collisionKey = 0;
    std::uint32_t frameKey = 0xFFFFFFFF;
    std::uint8_t generation = 0;
    std::int16_t queryHeight = 0;
    std::array<TopScreenRainCell, kGrid * kGrid> cells{};
    std::array<TopScreenRainQuery, 4> queries{};
    std::uint8_t writeIndex = 0;
    std::uint8_t readIndex = 0;
};

}  // namespace TavroNativeGame
