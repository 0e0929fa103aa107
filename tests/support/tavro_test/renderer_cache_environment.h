#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tavro_test/temp_dir.h"

namespace tavro_test {

// Keeps the renderer cache directory of a test program (CORVANE_RENDERER_CACHE_DIR: pipeline caches, the
// DLSS record) in a private temporary folder instead of the user's own, with the run's shared SPIR-V
// store inside (see shared_spirv_store.h), and removes it at the end. A test that needs a folder of its
// own sets the variable itself. Child processes started meanwhile inherit the folder.
class RendererCacheEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<TempDir> folder_;
};

// Registers the environment for the whole program: `[[maybe_unused]] static auto* const kCaches =
// tavro_test::AddRendererCacheEnvironment();` in one of its files.
::testing::Environment* AddRendererCacheEnvironment();

}  // namespace tavro_test
