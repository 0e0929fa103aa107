/*
 * Turns the fog and ambient colours of lit draws into sky, horizon and ground colours for
 * reflections. Observe finds out from the shader source which terms a draw uses, reads those from
 * its uniform bytes and adds them to sums that belong to one frame. Resolve averages the sums,
 * blends them into a profile and remembers it for frames without samples. Observe a frame's draws
 * before resolving it, since observing another frame number clears the sums.
 */
#include "fast/tavro/effects/reflections/pica_reflection_environment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace Fast::Tavro {

namespace {

// Byte offsets in the std140 fragment uniform block of the generated PICA shaders.
constexpr std::size_t kFogColorOffset = 128;
constexpr std::size_t kFogBlockBytes = 144;
constexpr std::size_t kAmbientLightOffset = 1568;
constexpr std::size_t kAmbientLightStride = 16;
constexpr std::size_t kGlobalAmbientOffset = 2080;
constexpr std::size_t kAmbientBlockBytes = 2096;
constexpr float kMaxComponent = 4.0f;

using Colour = std::array<float, 3>;

// Three floats clamped to [0, 4]; nothing when any is not finite.
std::optional<Colour> ReadColour(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // Copied bytewise because the block gives no alignment promise for floats. The caller must
    // have checked that 12 bytes exist at the offset.
    Colour colour;
    std::memcpy(colour.data(), bytes.data() + offset, sizeof(colour));
    for (float& c : colour) {
        // Tested before the clamp, which would let NaN through and poison the frame's sums.
        if (!std::isfinite(c)) {
            return std::nullopt;
        }
        c = std::clamp(c, 0.0f, kMaxComponent);
    }
    return colour;
}

// Keeps the built-in colours and valid = false, but still carries a real signature so it can be
// compared with resolved profiles.
ReflectionEnvironmentProfile DefaultProfile() {
    ReflectionEnvironmentProfile profile;
    profile.signature = ProfileSignature(profile);
    return profile;
}

}  // namespace

std::uint64_t ProfileSignature(const ReflectionEnvironmentProfile& profile) {
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (const auto* colour : {&profile.sky, &profile.horizon, &profile.ground}) {
        for (float x : *colour) {
            // Steps of 1/4096 hide tiny changes: 0.03 becomes 122.88 and rounds to 123. Ambient
            // and sample count are not hashed, so they don't alter the signature.
            const auto q = static_cast<std::uint32_t>(std::lroundf(std::clamp(x, 0.0f, 4.0f) * 4096.0f));
            h = (h ^ q) * kPrime;
        }
    }
    return (h ^ static_cast<std::uint64_t>(profile.valid)) * kPrime;
}

PicaReflectionEnvironmentAccumulator::SourceTerms PicaReflectionEnvironmentAccumulator::AnalyzeSource(
    std::string_view source) {
    SourceTerms terms;
    // The shortest name searched for, "fog_factor", has 10 characters, so a shorter source cannot
    // match.
    if (source.size() < 10) {
        return terms;
    }
    terms.uses_fog = source.find("fog_factor") != std::string_view::npos;
    terms.uses_global_ambient = source.find("lighting_global_ambient") != std::string_view::npos;
    if (terms.uses_global_ambient) {
        std::string needle = "fragment_uniforms.lighting_ambient[0]";
        // Position of the digit before the closing bracket, overwritten below to search for lights
        // 0 to 7 with one string.
        const std::size_t digit = needle.size() - 2;
        for (int i = 0; i < 8; ++i) {
            needle[digit] = static_cast<char>('0' + i);
            if (source.find(needle) != std::string_view::npos) {
                terms.ambient_light_mask = static_cast<std::uint8_t>(terms.ambient_light_mask | (1u << i));
            }
        }
    }
    return terms;
}

void PicaReflectionEnvironmentAccumulator::Observe(std::uint64_t frame, std::string_view source,
                                                   std::span<const std::uint8_t> uniforms, bool lit,
                                                   std::uint64_t sourceKey) {
    // Frame 0 is the "nothing observed" state of frame_, so it never collects samples.
    if (!lit || frame == 0) {
        return;
    }
    SourceTerms terms;
    if (sourceKey != 0) {
        // A known key returns the stored terms without looking at the source, so one key must
        // always stand for the same text.
        auto found = source_terms_.find(sourceKey);
        if (found == source_terms_.end()) {
            found = source_terms_.emplace(sourceKey, AnalyzeSource(source)).first;
        }
        terms = found->second;
    } else {
        terms = AnalyzeSource(source);
    }
    // Any different number starts over, including an earlier one. Sums of two frames are never
    // mixed.
    if (frame != frame_) {
        frame_ = frame;
        fog_sum_ = {};
        fog_samples_ = 0;
        global_ambient_sum_ = {};
        total_ambient_sum_ = {};
        ambient_samples_ = 0;
    }
    if (terms.uses_fog && uniforms.size() >= kFogBlockBytes) {
        if (const std::optional<Colour> fog = ReadColour(uniforms, kFogColorOffset)) {
            for (int c = 0; c < 3; ++c) {
                fog_sum_[c] += (*fog)[c];
            }
            ++fog_samples_;
        }
    }
    if (terms.uses_global_ambient && uniforms.size() >= kAmbientBlockBytes) {
        if (const std::optional<Colour> global = ReadColour(uniforms, kGlobalAmbientOffset)) {
            // Global ambient plus the lights this source reads. Each colour is clamped on its own,
            // so the total may exceed 4.
            std::array<double, 3> total = {(*global)[0], (*global)[1], (*global)[2]};
            for (int i = 0; i < 8; ++i) {
                if ((terms.ambient_light_mask & (1u << i)) == 0) {
                    continue;
                }
                // A light with a non-finite colour is left out, while the draw still counts as a
                // sample.
                if (const std::optional<Colour> light = ReadColour(uniforms, kAmbientLightOffset + kAmbientLightStride * i)) {
                    for (int c = 0; c < 3; ++c) {
                        total[c] += (*light)[c];
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                global_ambient_sum_[c] += (*global)[c];
                total_ambient_sum_[c] += total[c];
            }
            ++ambient_samples_;
        }
    }
}

ReflectionEnvironmentProfile PicaReflectionEnvironmentAccumulator::Resolve(std::uint64_t frame) const {
    if (frame == frame_ && frame != 0 && fog_samples_ + ambient_samples_ > 0) {
        const double nf = fog_samples_;
        const double na = ambient_samples_;
        std::array<double, 3> fog{};
        std::array<double, 3> global{};
        for (int c = 0; c < 3; ++c) {
            fog[c] = fog_samples_ > 0 ? fog_sum_[c] / nf : 0.0;
            // Fog and global ambient stand in for each other when one is missing. With fog 0.4
            // alone, global becomes 0.1, which gives horizon 0.4, sky 0.325 and ground 0.105.
            global[c] = ambient_samples_ > 0 ? global_ambient_sum_[c] / na : 0.25 * fog[c];
            if (fog_samples_ == 0) {
                fog[c] = global[c];
            }
        }
        ReflectionEnvironmentProfile profile;
        for (int c = 0; c < 3; ++c) {
            // Uses measured ambient only, so it stays 0 when global was merely estimated from fog.
            profile.ambient[c] = ambient_samples_ > 0 ? static_cast<float>(total_ambient_sum_[c] / na) : 0.0f;
            profile.horizon[c] = static_cast<float>(fog[c]);
            profile.sky[c] = static_cast<float>(0.75 * fog[c] + 0.25 * global[c]);
            profile.ground[c] = static_cast<float>(0.65 * global[c] + 0.1 * fog[c]);
        }
        // A draw that supplied both fog and ambient counts twice.
        profile.sample_count = fog_samples_ + ambient_samples_;
        profile.valid = true;
        profile.signature = ProfileSignature(profile);
        // This const method writes mutable members, so calls on one object from several threads
        // need outside locking.
        last_profile_ = profile;
        has_last_profile_ = true;
        return profile;
    }
    // The remembered profile keeps its signature, so a frame without samples causes no change
    // there.
    if (has_last_profile_) {
        return last_profile_;
    }
    return DefaultProfile();
}

// Also drops the cached source terms and the remembered profile, so Resolve returns the default
// until new samples arrive.
void PicaReflectionEnvironmentAccumulator::Reset() { *this = PicaReflectionEnvironmentAccumulator{}; }

}  // namespace Fast::Tavro
