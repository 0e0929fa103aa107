#pragma once

#include <filesystem>

#include "tavro_test/temp_dir.h"

namespace tavro_test {

// The variable the test run sets to its one SPIR-V store folder (an absolute path).
inline constexpr const char* kSharedSpirvStoreVariable = "TAVRO_TEST_SPIRV_STORE";

// Makes rendererCacheDirectory/spirv-v2 a link to the run's store, so a GLSL text one test process
// compiled is read back by the others; pipeline caches and records in the folder stay private. The
// store's entries are written by rename and checked when read, so processes may share it. Returns false
// and leaves the folder alone when the variable is unset or empty; throws when the link cannot be made.
bool ShareSpirvStore(const std::filesystem::path& rendererCacheDirectory);

// A private renderer cache folder, removed on destruction, whose SPIR-V store is the run's shared one
// (a private one without the variable). For compilers of tests that count no compilations.
class SharedSpirvCacheDir {
public:
    SharedSpirvCacheDir() { ShareSpirvStore(dir_.Path()); }

    const std::filesystem::path& Path() const { return dir_.Path(); }

private:
    TempDir dir_;
};

}  // namespace tavro_test
