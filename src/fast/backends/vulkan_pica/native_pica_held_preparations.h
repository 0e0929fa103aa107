#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "fast/backends/vulkan_pica/gfx_vulkan_pica_programs.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge.h"

namespace Fast::Renderer3ds {

// The programs and owned pipelines the frames of a held effect will draw with, made on the preparation
// queue while the frames still run without the effect. Render thread only.
class NativePicaHeldPreparations {
public:
    // Keeps a program that is still being made; one already made is not kept.
    void Add(const std::shared_ptr<NativePicaProgramPreparation>& preparation);
    // Keeps an owned pipeline the bridge is making.
    void AddPipeline(NriPicaPipelineId id);
    // Whether everything kept is made, forgetting what is; with `wait` the rest is made first (run here
    // while still queued, else waited for).
    bool Ready(bool wait, Tavro::NriPicaPipelineBridge& bridge);
    std::size_t Pending() const { return programs_.size() + pipelines_.size(); }

private:
    std::vector<std::shared_ptr<NativePicaProgramPreparation>> programs_;
    std::vector<NriPicaPipelineId> pipelines_;
};

}  // namespace Fast::Renderer3ds
