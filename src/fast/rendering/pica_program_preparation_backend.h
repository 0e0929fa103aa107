#pragma once

#include <cstdint>
#include <span>

#include "tavro_native/pica/records/pass_shader_artifact.h"
#include "tavro_native/pica/records/pica_vertex_artifact.h"

namespace Fast::Renderer3ds {

// Progress of the native program preparation. A caller without a preparation backend uses
// {0, 0, true, true}.
struct PicaPreparationStatus {
    std::uint64_t total_programs = 0;
    std::uint64_t prepared_programs = 0;  // never above the total
    bool programs_ready = false;          // the prepared count has reached the total
    bool upscaler_ready = false;          // no recorded upscaler feature is still waiting to be created
};

// Start-up preparation of the title's native PICA programs and its render-pass shaders. Obtained from
// a rendering API by dynamic cast; a failed cast means the feature is absent.
class PicaProgramPreparationBackend {
public:
    virtual ~PicaProgramPreparationBackend();

    virtual void PrepareNativePicaPrograms(std::span<const PicaVertexArtifact> programs) = 0;
    virtual bool UsesAlwaysAvailablePrograms() const = 0;
    virtual void RegisterTitlePassPrograms(std::span<const Fast::Renderer::PassShaderArtifact> programs) = 0;
    // Polled every frame by the main thread while preparation workers may still run: implementations
    // read the counts atomically or under their queue's lock.
    virtual PicaPreparationStatus PreparationStatus() const = 0;
};

}  // namespace Fast::Renderer3ds
