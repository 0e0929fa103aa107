#pragma once

// The folder the picture benchmarks run the program in.

#include <filesystem>

#include "tavro_test/temp_dir.h"
#include "tavro_test/virtual_display.h"
#include "tavro_test/vulkan_test_context.h"

namespace picture_bench {

// The folder of a benchmark's runs, current while it lives (a run's configuration file and launch marker
// go to the current folder), on the private X server and the GPU test environment.
class FixtureRunFolder {
public:
    FixtureRunFolder() : previous_(std::filesystem::current_path()) {
        tavro_test::PrepareGpuTestEnvironment();
        static tavro_test::VirtualDisplay display;
        std::filesystem::current_path(folder_.Path());
    }
    ~FixtureRunFolder() { std::filesystem::current_path(previous_); }
    FixtureRunFolder(const FixtureRunFolder&) = delete;
    FixtureRunFolder& operator=(const FixtureRunFolder&) = delete;
    const std::filesystem::path& Path() const { return folder_.Path(); }

private:
    std::filesystem::path previous_;
    tavro_test::TempDir folder_;
};

}  // namespace picture_bench
