#pragma once

// One SPIR-V cache folder for every test of the process: a suite's tests share one process, and
// compiling the grass shaders again for each of them was most of each test's time. Removed when the
// process ends.

#include <filesystem>

#include "tavro_test/temp_dir.h"

namespace grass_test {

inline const std::filesystem::path& SharedShaderCacheFolder() {
    static const tavro_test::TempDir folder;
    return folder.Path();
}

}  // namespace grass_test
