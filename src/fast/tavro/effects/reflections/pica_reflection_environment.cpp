#include "fast/tavro/effects/reflections/pica_reflection_environment.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {

std::uint64_t ProfileSignature(const ReflectionEnvironmentProfile& profile) {
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (const auto* colour : {&profile.sky, &profile.horizon, &profile.ground}) {
        for (float x : *colour) {
            const auto q = static_cast<std::uint32_t>(std::lroundf(std::clamp(x, 0.0f, 4.0f) * 4096.0f));
            h = (h ^ q) * kPrime;
        }
    }
    return (h ^ static_cast<std::uint64_t>(profile.valid)) * kPrime;
}

void PicaReflectionEnvironmentAccumulator::Observe(std::uint64_t, std::string_view, std::span<const std::uint8_t>,
                                                   bool, std::uint64_t) {}

ReflectionEnvironmentProfile PicaReflectionEnvironmentAccumulator::Resolve(std::uint64_t) const {
    ReflectionEnvironmentProfile profile;
    profile.signature = ProfileSignature(profile);
    return profile;
}

}  // namespace Fast::Tavro
