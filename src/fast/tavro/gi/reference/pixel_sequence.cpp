/*
 * Supplies each pixel's section rotation and radial jitter, either the fixed values from the
 * settings or values from an ordered pattern of strata. Rotation uses the pixel's stratum
 * directly, while jitter first sends it through a lattice multiplier so that the two do not simply
 * repeat each other. The double and float variants follow the same steps and differ in rounding.
 */
#include "fast/tavro/gi/reference/pixel_sequence.h"

#include "fast/tavro/gi/diffuse_gi_sequences.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// Every other mode, blue noise included, gets the settings' fixed values from the functions below.
bool Ordered(const GatherSettings& settings) { return settings.rotationSequence.mode == 1; }

bool PerPixelJitter(const GatherSettings& settings) {
    return Ordered(settings) && settings.perPixelRadialJitter != 0;
}

// The stratum the lattice sends pixel (x, y) to; the product is taken in 64 bits so that large
// counts do not wrap.
std::uint32_t JitterStratum(const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t count = StratumCount(settings.rotationSequence);
    const std::uint64_t product = static_cast<std::uint64_t>(StratumIndex(settings.rotationSequence, x, y)) *
                                  LatticeMultiplier(count);
    // The modulus keeps the stratum below the count; a count of 0 is replaced by 1 to avoid
    // dividing by zero.
    return static_cast<std::uint32_t>(product % (count == 0 ? 1u : count));
}

}  // namespace

double PixelRotation(const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    if (!Ordered(settings)) return settings.rotation;
    // Half a step is added to land in the middle of the stratum: stratum 3 of 16 gives 3.5 / 16 =
    // 0.21875.
    return (StratumIndex(settings.rotationSequence, x, y) + 0.5) / StratumCount(settings.rotationSequence);
}

float PixelRotationF32(const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    if (!Ordered(settings)) return static_cast<float>(settings.rotation);
    // Multiplying by a rounded reciprocal can differ in the last bit from a direct division, so
    // the two forms are not interchangeable.
    const float reciprocal = 1.0f / static_cast<float>(StratumCount(settings.rotationSequence));
    return (static_cast<float>(StratumIndex(settings.rotationSequence, x, y)) + 0.5f) * reciprocal;
}

double PixelRadialJitter(const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    if (!PerPixelJitter(settings)) return settings.radialJitter;
    return (JitterStratum(settings, x, y) + 0.5) / StratumCount(settings.rotationSequence);
}

float PixelRadialJitterF32(const GatherSettings& settings, std::uint32_t x, std::uint32_t y) {
    if (!PerPixelJitter(settings)) return static_cast<float>(settings.radialJitter);
    const float reciprocal = 1.0f / static_cast<float>(StratumCount(settings.rotationSequence));
    return (static_cast<float>(JitterStratum(settings, x, y)) + 0.5f) * reciprocal;
}

}  // namespace Fast::Renderer::DiffuseGi
