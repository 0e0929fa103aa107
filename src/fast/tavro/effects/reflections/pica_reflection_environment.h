#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace Fast::Tavro {

// Sky, horizon and ground colours of the image-based reflection fallback for one frame.
struct ReflectionEnvironmentProfile {
    std::array<float, 3> ambient{0.0f, 0.0f, 0.0f};
    std::array<float, 3> sky{0.0225f, 0.03f, 0.045f};
    std::array<float, 3> horizon{0.03f, 0.04f, 0.06f};
    std::array<float, 3> ground{0.012f, 0.016f, 0.024f};
    std::uint64_t signature = 0;
    std::uint32_t sample_count = 0;
    bool valid = false;
};

// Quantised colours and the valid flag; the reflection pass rebuilds its cube only when this changes.
std::uint64_t ProfileSignature(const ReflectionEnvironmentProfile& profile);

// Averages the lighting colours of a frame's lit draws. Not filled in yet: observations are dropped and
// every frame resolves to the default profile (not valid).
class PicaReflectionEnvironmentAccumulator {
public:
    void Observe(std::uint64_t frame, std::string_view fragmentSource, std::span<const std::uint8_t> fragmentUniforms,
                 bool lit, std::uint64_t sourceKey);
    ReflectionEnvironmentProfile Resolve(std::uint64_t frame) const;
};

}  // namespace Fast::Tavro
