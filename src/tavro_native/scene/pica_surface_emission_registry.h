#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

struct PicaTevProgram;
struct NativeBlendState;

// The process-wide registry of emissive surfaces followed by texture content hash. Scene light
// capture is not part of this build: the registry follows no surface and keeps nothing.
class PicaSurfaceEmissionRegistry {
public:
    static PicaSurfaceEmissionRegistry& Instance();

    void BeginFrame();
    bool Follows(std::uint64_t hash) const;
    void Observe(std::uint64_t hash, float strength);
};

// The emission strength of a draw; without light capture always 1.0, the neutral strength.
float PicaUnitSurfaceEmission(const PicaTevProgram& program, const float (&constants)[6][4],
                              const float (&bufferColour)[4], const NativeBlendState& blend);

}  // namespace Fast::Renderer3ds
