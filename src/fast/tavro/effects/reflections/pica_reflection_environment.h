#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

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

// Averages the fog and ambient colours that a frame's lit draws use, read from their fragment uniform
// blocks, and resolves them into the frame's reflection environment.
class PicaReflectionEnvironmentAccumulator {
public:
    struct SourceTerms {
        bool uses_fog = false;
        bool uses_global_ambient = false;
        std::uint8_t ambient_light_mask = 0;  // bit i: the source reads ambient light i
    };

    static SourceTerms AnalyzeSource(std::string_view fragmentSource);

    // `sourceKey` 0 analyses the source without caching it.
    void Observe(std::uint64_t frame, std::string_view fragmentSource, std::span<const std::uint8_t> fragmentUniforms,
                 bool lit, std::uint64_t sourceKey);
    // The frame's profile when it saw lit draws, else the last resolved one, else the default.
    ReflectionEnvironmentProfile Resolve(std::uint64_t frame) const;
    void Reset();

    std::size_t CachedSourceCount() const { return source_terms_.size(); }

private:
    std::unordered_map<std::uint64_t, SourceTerms> source_terms_;
    std::uint64_t frame_ = 0;
    std::array<double, 3> fog_sum_{};
    std::uint32_t fog_samples_ = 0;
    std::array<double, 3> global_ambient_sum_{};
    std::array<double, 3> total_ambient_sum_{};
    std::uint32_t ambient_samples_ = 0;
    // Resolving remembers its result, so that a frame without lit draws keeps the previous environment.
    mutable ReflectionEnvironmentProfile last_profile_{};
    mutable bool has_last_profile_ = false;
};

}  // namespace Fast::Tavro
