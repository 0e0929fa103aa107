/*
 * Gives the tests a temporary renderer cache folder, published through an environment variable,
 * until TearDown releases it.
 */
#include "tavro_test/renderer_cache_environment.h"

#include <stdlib.h>

#include <exception>

#include "tavro_test/shared_spirv_store.h"

namespace tavro_test {

void RendererCacheEnvironment::SetUp() {
    try {
        folder_ = std::make_unique<TempDir>();
        setenv("CORVANE_RENDERER_CACHE_DIR", folder_->Path().c_str(), 1);
        ShareSpirvStore(folder_->Path());
    } catch (const std::exception& error) {
        // Reports an exception as a test failure instead of letting it escape.
        ADD_FAILURE() << "private renderer cache folder: " << error.what();
    }
}

void RendererCacheEnvironment::TearDown() { folder_.reset(); }

::testing::Environment* AddRendererCacheEnvironment() {
    // GoogleTest takes ownership and deletes the environment.
    return ::testing::AddGlobalTestEnvironment(new RendererCacheEnvironment);
}

}  // namespace tavro_test
