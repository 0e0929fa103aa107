#pragma once

// One SPIR-V cache folder for every test of the process: a suite's tests share one process, and
// compiling the grass shaders again for each of them was most of each test's time. Its SPIR-V store is
// the test run's shared one, so other processes read back what this one compiled. Removed when the
// process ends.

#include <filesystem>

#include "tavro_test/shared_spirv_store.h"

namespace grass_test {

inline const std::filesystem::path& SharedShaderCacheFolder() {
    static const tavro_test::SharedSpirvCacheDir folder;
    return folder.Path();
}

}  // namespace grass_test
