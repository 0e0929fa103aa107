#include "tavro_native/audio/native_a32_dsp_hle.h"

#include <cstdio>

namespace TavroNativeGame {

std::vector<NativeA32DspPhysicalRegion> BuildNativeA32DspPhysicalRegions(const NativeA32ProcessImageManifest&) {
    return {};
}

bool NativeA32DspHle::ProcessFrame(NativeA32Memory&, std::vector<std::int16_t>& samples, std::string*) {
    if (!warned_) {
        warned_ = true;
        std::fprintf(stderr, "DSP audio emulation is not available in this build\n");
    }
    samples.insert(samples.end(), kFrameSamples * 2, 0);
    return true;
}

}  // namespace TavroNativeGame
