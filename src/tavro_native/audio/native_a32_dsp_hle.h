#pragma once

// The guest's DSP audio. This build has no DSP emulation: every frame the guest asks for is silence,
// so a title that starts DSP audio runs on without sound.

#include <cstdint>
#include <string>
#include <vector>

namespace TavroNativeGame {

class NativeA32Memory;
struct NativeA32ProcessImageManifest;

struct NativeA32DspPhysicalRegion {
    std::uint32_t physical_base = 0;
    std::uint32_t virtual_base = 0;
    std::uint64_t size = 0;
};

// The guest regions the DSP reads; none in this build.
std::vector<NativeA32DspPhysicalRegion> BuildNativeA32DspPhysicalRegions(const NativeA32ProcessImageManifest& manifest);

class NativeA32DspHle {
public:
    static constexpr std::size_t kFrameSamples = 160;  // stereo samples per frame, at 32728 Hz

    explicit NativeA32DspHle(std::vector<NativeA32DspPhysicalRegion> regions) : regions_(std::move(regions)) {}

    const std::vector<NativeA32DspPhysicalRegion>& PhysicalRegions() const { return regions_; }

    // Appends one frame of interleaved stereo samples. Here always silence and true; the first call
    // says once on standard error that there is no DSP emulation.
    bool ProcessFrame(NativeA32Memory& memory, std::vector<std::int16_t>& samples, std::string* error);

private:
    std::vector<NativeA32DspPhysicalRegion> regions_;
    bool warned_ = false;
};

}  // namespace TavroNativeGame
