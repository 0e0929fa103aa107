#include "tavro_test/renderer_cache_environment.h"

#include <stdlib.h>

#include <exception>
#include <filesystem>
#include <system_error>

#include "tavro_test/shared_spirv_store.h"

namespace tavro_test {

void RendererCacheEnvironment::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vk_renderer_cache.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a private renderer cache folder";
        return;
    }
    folder_ = pattern;
    setenv("CORVANE_RENDERER_CACHE_DIR", folder_.c_str(), 1);
    try {
        ShareSpirvStore(folder_);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
}

void RendererCacheEnvironment::TearDown() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

::testing::Environment* AddRendererCacheEnvironment() {
    return ::testing::AddGlobalTestEnvironment(new RendererCacheEnvironment);
}

}  // namespace tavro_test
