#pragma once

// The yardstick of the picture benchmark: a minimal renderer in plain Vulkan on the same software
// device that draws the picture fixture's scene (its triangles and texture, with depth) into a 400x240
// target, scales it into a 1280x720 swap chain and presents, frame after frame, without vertical sync.

#include <filesystem>
#include <string>

namespace picture_bench {

struct BaselineRun {
    int warmupFrames = 60;
    int frames = 300;
};

struct BaselineFigures {
    double frameMilliseconds = 0.0;  // wall time per presented frame after the warm-up
    double setupMilliseconds = 0.0;  // window, device, pipelines and the warm-up frames
};

// Opens its own window on the current X display. False with `message` when the scene file cannot be
// read or Vulkan fails.
bool RunPictureBaseline(const std::filesystem::path& sceneFile, const BaselineRun& run, BaselineFigures* figures,
                        std::string* message);

}  // namespace picture_bench
